import assert from 'node:assert/strict';
import { test } from 'node:test';
import { hasSeparateTracks, keptUnder, lengthRequest, movedBubble, resizedBubble, spanBox, toggled, transcriptNote } from './timeline_model.js';
import { bubbleBox } from './timeline_rules.js';

const stage = { left: 100, top: 50, width: 400, height: 225 };
const frame = { width: 1920, height: 1080 };

test('a dragged bubble follows the pointer with its centre and stays on the stage', () => {
  const box = { width: 25, height: 25 };
  for (const [px, py, want] of [
    [300, 162.5, { x: 0.5, y: 0.5 }],
    [0, 0, { x: 0, y: 0 }],
    [9999, 9999, { x: 1, y: 1 }],
  ]) {
    const got = movedBubble(px, py, stage, box);
    assert.ok(Math.abs(got.x - want.x) < 1e-9 && Math.abs(got.y - want.y) < 1e-9, JSON.stringify([px, py, got]));
  }
});

test('a resized bubble keeps its size in range, and its top-left corner while it fits from there', () => {
  const segment = { x: 0.5, y: 0.5, size: 0.22, shape: 'square' };
  const anchor = bubbleBox(segment, frame.width, frame.height);
  for (const [px, size, fits] of [
    [100 + 400 * (anchor.left / 100 + 0.3), 0.3, true],
    [100, 0.12, true],
    [9999, 0.6, false],
  ]) {
    const got = resizedBubble(px, stage, anchor, segment, frame);
    assert.ok(Math.abs(got.size - size) < 1e-9, `${px}: ${got.size}`);
    const after = bubbleBox({ ...segment, ...got }, frame.width, frame.height);
    if (fits) assert.ok(Math.abs(after.left - anchor.left) < 1e-6 && Math.abs(after.top - anchor.top) < 1e-6, JSON.stringify([got, after, anchor]));
    else assert.ok(after.top + after.height <= 100 + 1e-9 && after.left + after.width <= 100 + 1e-9, JSON.stringify(after));
  }
});

test('selection: toggling, and only markers of the filtered kind stay selected', () => {
  assert.deepEqual(toggled(['a'], 'b'), ['a', 'b']);
  assert.deepEqual(toggled(['a', 'b'], 'a'), ['b']);
  const events = [
    { id: 'a', kind: 'single' },
    { id: 'b', kind: 'double' },
    { id: 'k', kind: 'key' },
  ];
  assert.deepEqual(keptUnder(['a', 'b', 'gone'], events, 'double'), ['b']);
  assert.deepEqual(keptUnder(['a', 'b', 'gone'], events, 'all'), ['a', 'b']);
});

test('a zoom length for the selection skips key markers and needs a number', () => {
  const events = [
    { id: 'a', kind: 'single' },
    { id: 'k', kind: 'key' },
  ];
  assert.deepEqual(lengthRequest(['a', 'k'], events, '1200'), { ids: ['a'], length: 1200 });
  assert.deepEqual(lengthRequest(['k'], events, '1200'), { error: 'a key marker cannot zoom.' });
  for (const length of ['', '  ', 'long'])
    assert.deepEqual(lengthRequest(['a'], events, length), { error: 'Zoom length has to be a number.' }, JSON.stringify(length));
});

test('tracks, transcript note and span boxes', () => {
  assert.equal(hasSeparateTracks([{ kind: 'screen' }, { kind: 'camera' }]), true);
  assert.equal(hasSeparateTracks([{ kind: 'display' }]), false);
  assert.equal(hasSeparateTracks(undefined), false);
  assert.equal(transcriptNote({ state: 'missing', reason: 'no model.' }), 'Transcript missing: no model. No dialogue was invented.');
  assert.equal(transcriptNote({ state: 'ready', reason: 'ok.', cues: [{}] }), 'Transcript ready: ok.');
  assert.deepEqual(spanBox(15000, 30000, 60000), { left: 25, width: 50 });
  assert.deepEqual(spanBox(0, 100, 60000), { left: 0, width: 4 });
});
