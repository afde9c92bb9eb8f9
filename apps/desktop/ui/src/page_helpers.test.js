import assert from 'node:assert/strict';
import { test } from 'node:test';
import { convertFileSrc, errorText } from './bridge.js';
import { DEFAULT_REASON, failureReason } from './failure.js';

test('failure reason: message, else text, else the default', () => {
  const cases = [
    [new Error('  module missing  '), 'module missing'],
    [new Error('   '), 'Error:'], // an error without a message falls back to its text
    ['  plain text ', 'plain text'],
    ['   ', DEFAULT_REASON],
    [null, DEFAULT_REASON],
    [undefined, DEFAULT_REASON],
  ];
  for (const [failure, reason] of cases) assert.equal(failureReason(failure), reason);
});

test('asset address encodes the whole path, so no part of it is read as a path of the page', () => {
  assert.equal(convertFileSrc('/home/a b/take#1?.jpg'), 'asset://localhost/%2Fhome%2Fa%20b%2Ftake%231%3F.jpg');
});

test('a failed command shows its sentence unchanged', () => {
  assert.equal(errorText('Command nope_nope_x not found'), 'Command nope_nope_x not found');
  assert.equal(errorText(new Error('boom')), 'boom');
});
