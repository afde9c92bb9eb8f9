import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  bubbleDisplay,
  bubbleDiff,
  bubblePlacement,
  cutoutBox,
  dragCoordinate,
  lookControls,
  lookOf,
  moveByKey,
  pictureWindow,
  sizeCap,
  swapCorner,
} from './bubble_model.js';

test('the display a bubble belongs to', () => {
  const cases = [
    ['display:3', 2, 3],
    ['display:any', 2, 2],
    ['display:0', 2, 2],
    ['window:7', null, 1],
    ['display:any', 0, 1],
  ];
  for (const [key, auto, id] of cases) assert.equal(bubbleDisplay(key, auto), id, `${key} ${auto}`);
});

test('the size cap follows the shape\'s height in the frame', () => {
  const frame = { width: 1600, height: 900 };
  assert.equal(sizeCap('widescreen', frame), 0.6);
  assert.equal(sizeCap('portrait', frame), 0.31640625);
  assert.equal(sizeCap('circle', frame), 0.5625);
  assert.equal(sizeCap('circle', { width: 4000, height: 300 }), 0.12);
  assert.equal(sizeCap('circle', { width: 0, height: 900 }), 0.6);
});

test('corners go round from the nearest one; keys and drags stay inside and snap', () => {
  const swaps = [
    [0.9, 0.1, { x: 0, y: 0 }],
    [0, 1, { x: 1, y: 1 }],
    [1, 1, { x: 1, y: 0 }],
    [0.5, 0.5, { x: 1, y: 0 }],
    [Number.NaN, 0, { x: 0, y: 0 }],
  ];
  for (const [x, y, next] of swaps) assert.deepEqual(swapCorner(x, y), next, `${x},${y}`);
  assert.equal(moveByKey(0.01, 'ArrowLeft', false), 0);
  assert.equal(moveByKey(0.95, 'ArrowDown', true), 1);
  assert.equal(moveByKey(0.5, 'ArrowRight', false), 0.52);
  // Width share 0.2 with margin 0.06: the room is 0.68.
  assert.equal(dragCoordinate(0.06 + 0.68 * 0.45, 0.2, 0.06), 0.5);
  assert.equal(dragCoordinate(0.06 + 0.68 * 0.3, 0.2, 0.06).toFixed(2), '0.30');
  assert.equal(dragCoordinate(5, 0.2, 0.06), 1);
  assert.equal(dragCoordinate(0.5, 1, 0), 0);
  const { left, top } = bubblePlacement(1, 0, { w: 0.2, h: 0.3 }, 0.06);
  assert.equal(left.toFixed(2), '74.00');
  assert.equal(top.toFixed(2), '6.00');
});

test('the cutout box keeps its height inside the frame', () => {
  const near = (a, b) => Math.abs(a - b) < 1e-9;
  const box = cutoutBox(0.34, 1, 1600, 900);
  assert.ok(near(box.w, 0.34) && near(box.h, (0.34 * 1600) / 900));
  const tall = cutoutBox(0.6, 3, 1600, 900);
  assert.ok(near(tall.h, 1) && near(tall.w, 900 / 1600));
  assert.ok(near(cutoutBox('x', undefined, 0, 0).w, 0.34));
});

test('the picture window cuts the shape\'s aspect, zooms, pans and stays inside the picture', () => {
  const look = (extra) => ({ crop: 1, scale: 1, pan_x: 0, pan_y: 0, ...extra });
  assert.deepEqual(pictureWindow(1280, 720, 'circle', look()), { left: 280, top: 0, width: 720, height: 720 });
  assert.deepEqual(pictureWindow(1280, 720, 'circle', look({ crop: 2 })), { left: 460, top: 180, width: 360, height: 360 });
  assert.deepEqual(pictureWindow(1280, 720, 'circle', look({ crop: 2, pan_x: 1, pan_y: -1 })), { left: 920, top: 0, width: 360, height: 360 });
  assert.deepEqual(pictureWindow(720, 1280, 'widescreen', look()), { left: 0, top: 437, width: 720, height: 405 });
  // Zoomed out past the picture: the window shrinks back inside it.
  assert.deepEqual(pictureWindow(1280, 720, 'circle', look({ crop: 0.5, scale: 0.5 })), { left: 280, top: 0, width: 720, height: 720 });
});

test('looks and their controls per shape; only changed fields are sent', () => {
  assert.equal(lookOf({}, 'rounded-square').radius, 0.22);
  assert.equal(lookOf({ square: { size: 0.4 } }, 'square').size, 0.4);
  assert.equal(lookOf({}, 'cutout').size, 0.34);
  assert.deepEqual(lookControls('circle').map((c) => c.label), ['Crop', 'Scale', 'Pan X', 'Pan Y']);
  assert.deepEqual(lookControls('rounded-square').map((c) => c.label), ['Crop', 'Scale', 'Corners']);
  assert.deepEqual(lookControls('cutout').map((c) => c.label), ['Feather', 'Opacity', 'Edge', 'Threshold', 'Scale']);
  const sent = { shape: 'circle', x: 1, y: 1, size: 0.22, mirror: false, border: false, hidden: false };
  assert.deepEqual(bubbleDiff({ ...sent, x: 0, hidden: true }, sent), { x: 0, hidden: true });
  assert.deepEqual(bubbleDiff(sent, sent), {});
});
