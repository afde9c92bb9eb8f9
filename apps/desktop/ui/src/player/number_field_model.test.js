// Number fields commit when they are left: decimals, clamping and unreadable text.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { MAGNITUDE, ZOOM_DURATION, commitNumber, commitSecondsAsMs, fieldText, readDecimal } from './number_field_model.js';

test('decimals read as typed; half-typed or foreign text is unreadable', () => {
  for (const [text, value] of [
    ['0.5', 0.5],
    [' .5 ', 0.5],
    ['0,5', 0.5],
    ['5.', 5],
    ['-2', -2],
    ['0', 0],
    ['', null],
    ['.', null],
    ['-', null],
    ['1e3', null],
    ['0.5.1', null],
    ['abc', null],
  ])
    assert.equal(readDecimal(text), value, JSON.stringify(text));
});

test('a committed field is limited to its range, rounded when whole, and keeps its value when unreadable', () => {
  for (const [text, previous, range, value] of [
    ['0.5', 1, MAGNITUDE, 0.5],
    ['0.05', 1, MAGNITUDE, 0.05],
    ['0.01', 1, MAGNITUDE, 0.05],
    ['2', 0.5, MAGNITUDE, 1],
    ['50', 0.5, MAGNITUDE, 1],
    ['', 0.7, MAGNITUDE, 0.7],
    ['0.', 0.7, MAGNITUDE, 0.05],
    ['400.6', 800, ZOOM_DURATION, 401],
    ['12', 800, ZOOM_DURATION, 80],
    ['9000', 800, ZOOM_DURATION, 8000],
    ['x', 800, ZOOM_DURATION, 800],
  ])
    assert.equal(commitNumber(text, previous, range), value, `${text} in ${JSON.stringify(range)}`);
});

test('seconds fields commit whole milliseconds, not below zero', () => {
  for (const [text, previous, ms] of [
    ['2.5', 0, 2500],
    ['1.2345', 0, 1235],
    ['0', 4000, 0],
    ['-1', 4000, 0],
    ['', 4000, 4000],
    ['3.', 0, 3000],
  ])
    assert.equal(commitSecondsAsMs(text, previous), ms, text);
});

test('a field shows its draft while typing, else its value', () => {
  assert.equal(fieldText(null, 0.5), '0.5');
  assert.equal(fieldText('', 0.5), '');
  assert.equal(fieldText('0.', 1), '0.');
});
