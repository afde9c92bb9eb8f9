// The project timeline panel's rules.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { bubbleBox, clicksText, contactNote, isDefaultPlacement, matchesKind, nextKindFilter, preferredTrack, recordFlags, segmentLabel, zoomLength } from './timeline_rules.js';

test('kind filters and their toggling', () => {
  const kinds = ['single', 'click', 'double', 'drag_end', 'key', ''];
  assert.deepEqual(kinds.map((kind) => matchesKind('single', { kind })), [true, true, false, false, false, false]);
  assert.deepEqual(kinds.map((kind) => matchesKind('drag', { kind })), [false, false, false, true, false, false]);
  assert.ok(kinds.every((kind) => matchesKind('all', { kind })));
  assert.equal(nextKindFilter('all', 'single'), 'single');
  assert.equal(nextKindFilter('single', 'single'), 'all');
  assert.deepEqual(zoomLength({ zoom_applied: true, duration_ms: 'x' }), { zoomed: true, duration: 800, easing: 'ease-in-out' });
  assert.deepEqual(zoomLength({ zoom: { duration_ms: 400, easing: 'linear' } }), { zoomed: true, duration: 400, easing: 'linear' });
});

test('the bubble box keeps its shape and stays in the frame', () => {
  // A tall bubble at the largest size fills the height and narrows to keep 9:16.
  const tall = bubbleBox({ x: 1, y: 1, size: 0.6, shape: 'portrait' }, 1920, 1080);
  assert.equal(tall.height, 100);
  assert.equal(tall.width, 31.64);
  assert.equal(tall.top, 0);
  const wide = bubbleBox({ x: 0.5, y: 0, size: 0.22, shape: 'widescreen' }, 1920, 1080);
  assert.deepEqual(wide, { left: 39, top: 0, width: 22, height: 22 });
  // A size out of range and a position that is not a number.
  const odd = bubbleBox({ x: 'n', y: -3, size: 5, shape: 'circle' }, 0, 0);
  assert.deepEqual([odd.width, odd.height, odd.left, odd.top], [56.24, 100, 43.76, 0]);
  assert.equal(recordFlags(wide, 'widescreen'), '--camera-region 3900,0,2200,2200 --camera-shape widescreen');
});

test('span labels, default placement, and the notes', () => {
  assert.equal(segmentLabel({ start_ms: 61000, end_ms: 3725000 }, 1), 'Camera 2  1:01-1:02:05');
  assert.equal(isDefaultPlacement({ x: 1, y: 0.99995, size: 0.22, shape: 'widescreen' }), true);
  assert.equal(isDefaultPlacement({ x: 0.99, y: 1, size: 0.22, shape: 'widescreen' }), false);
  assert.equal(contactNote('9:16', [{ reason: 'beat' }, { reason: 'beat' }, { reason: 'beat' }, { reason: 'start' }, {}]), '9:16 contact sheet, 3 beats');
  assert.equal(contactNote('1:1', [{ reason: 'beat' }]), '1:1 contact sheet, 1 beat');
  assert.deepEqual([0, 1, 2].map(clicksText), ['No clicks', '1 click', '2 clicks']);
  assert.equal(preferredTrack([{ kind: 'camera', path: '/c' }, { kind: 'display', path: '' }, { kind: 'video', path: '/v' }]).path, '/v');
});
