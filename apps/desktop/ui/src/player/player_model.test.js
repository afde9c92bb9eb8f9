import assert from 'node:assert/strict';
import { test } from 'node:test';
import { clampSeek, committedZoom, copyEvents, frameShape, keyAction, pointerMs, reverseStep, trimTo, visibleMarkers, wantedRate } from './player_model.js';

const markers = [
  { id: 'c1', kind: 'click', time_ms: 1000 },
  { id: 'k1', kind: 'key', time_ms: 2000 },
  { id: 'c2', kind: 'click', time_ms: 3000 },
];
const at = (over) => ({ paused: true, shuttle: 0, visible: markers, timeMs: 2000, selectedId: null, bracketKeys: false, currentTime: 2, ...over });

test('keys: space toggles, J K L shuttle doubling up to 4 either way', () => {
  for (const [key, state, action] of [
    [' ', {}, { play: 1 }],
    [' ', { paused: false }, { pause: true }],
    [' ', { onButton: true }, null],
    ['K', { paused: false }, { pause: true }],
    ['l', {}, { play: 1 }],
    ['l', { shuttle: 2 }, { play: 4 }],
    ['L', { shuttle: 4 }, { play: 4 }],
    ['l', { shuttle: -2 }, { play: 1 }],
    ['j', {}, { reverse: 1 }],
    ['J', { shuttle: -2 }, { reverse: 4 }],
    ['j', { shuttle: 2 }, { reverse: 1 }],
    ['x', {}, null],
  ])
    assert.deepEqual(keyAction(key, at(state)), action, JSON.stringify([key, state]));
});

test('keys: arrows step markers, brackets only for hosts that ask, frames only while paused, Z once per press', () => {
  assert.deepEqual(keyAction('ArrowRight', at()), { marker: markers[2], step: false });
  assert.deepEqual(keyAction('ArrowLeft', at({ timeMs: 500 })), { marker: null, step: false });
  assert.equal(keyAction('[', at()), null);
  assert.deepEqual(keyAction('[', at({ bracketKeys: true })), { marker: markers[0], step: true });
  assert.equal(keyAction(',', at({ paused: false })), null);
  assert.ok(Math.abs(keyAction('.', at()).seek - (2 + 1 / 30)) < 1e-9);
  assert.ok(Math.abs(keyAction(',', at()).seek - (2 - 1 / 30)) < 1e-9);
  assert.deepEqual(keyAction('z', at()), { zoom: true });
  assert.deepEqual(keyAction('z', at({ repeat: true })), {});
  assert.equal(keyAction('Z', at({ shift: true })), null);
});

test('seeks, reverse steps and playback rates stay in range', () => {
  for (const [seconds, duration, want] of [
    [-3, 10, 0],
    [4, 10, 4],
    [12, 10, 10],
    [12, Number.NaN, 12],
    [12, 0, 12],
  ])
    assert.equal(clampSeek(seconds, duration), want, JSON.stringify([seconds, duration]));
  assert.equal(reverseStep(1, 2), 0.9);
  assert.equal(reverseStep(0.02, 1), 0);
  for (const [shuttle, motion, want] of [
    [0, 1, 1],
    [0, 0.1, 0.25],
    [2, 3, 4],
    [1.5, 0.5, 0.75],
  ])
    assert.equal(wantedRate(shuttle, motion), want);
});

test('trim handles never cross; no out point means the end', () => {
  const rect = { left: 100, width: 200 };
  assert.equal(pointerMs(50, rect, 10), 0);
  assert.equal(pointerMs(200, rect, 10), 5000);
  assert.equal(pointerMs(900, rect, 10), 10000);
  assert.equal(pointerMs(200, { left: 0, width: 0 }, 10), 0);
  for (const [which, atMs, inMs, outMs, want] of [
    ['in', 3000, 0, 0, [3000, 10000]],
    ['in', 8000, 1000, 6000, [6000, 6000]],
    ['out', 500, 1000, 6000, [1000, 1000]],
    ['out', 7000, null, 6000, [0, 7000]],
  ])
    assert.deepEqual(trimTo(which, atMs, inMs, outMs, 10), want, JSON.stringify([which, atMs, inMs, outMs]));
});

test('the zoom editor commits typed text as if the fields were left', () => {
  const editor = { magnitude: 0.5, duration: 800, easing: 'linear' };
  assert.deepEqual(committedZoom(editor, { magnitude: null, duration: null }), editor);
  assert.deepEqual(committedZoom(editor, { magnitude: '0,25', duration: '9000' }), { magnitude: 0.25, duration: 8000, easing: 'linear' });
  assert.deepEqual(committedZoom(editor, { magnitude: '0.', duration: 'x' }), { magnitude: 0.05, duration: 800, easing: 'linear' });
});

test('filters, undo snapshots and the frame shape', () => {
  assert.deepEqual(
    visibleMarkers(markers, { click: true, drag: true, key: false }).map((m) => m.id),
    ['c1', 'c2'],
  );
  const events = [{ id: 'a', zoom: { magnitude: 0.5 } }];
  const snapshot = copyEvents(events);
  events[0].zoom.magnitude = 0.9;
  assert.equal(snapshot[0].zoom.magnitude, 0.5);
  assert.deepEqual(frameShape({ w: 1920, h: 1080 }), { aspect: '1920 / 1080', ratio: String(1920 / 1080) });
  assert.deepEqual(frameShape({ w: 0, h: 0 }), { aspect: '16 / 9', ratio: String(16 / 9) });
});
