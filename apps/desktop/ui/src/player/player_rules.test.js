// The take player's pure rules: clock texts, labels, marker lookups and lanes,
// and the zoom and motion preview.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { motionState, panRect, pictureStyle, previewStyle, strongestZoom, windowWeight, zoomRect } from './motion_preview.js';
import { clockMs, clockSeconds, describeMarker, keyLabel, kindLabel, markerLanes, nearestMarker, stepMarker } from './take_text.js';

test('clock forms round to tenths before splitting minutes', () => {
  for (const [ms, text] of [
    [0, '0:00.0'],
    [-5, '0:00.0'],
    [65300, '1:05.3'],
    [59960, '1:00.0'],
    [3599950, '60:00.0'],
  ])
    assert.equal(clockMs(ms), text, String(ms));
  assert.equal(clockSeconds(Number.NaN), '0:00.0');
  assert.equal(clockSeconds(-1), '0:00.0');
});

test('key and kind labels, and marker descriptions', () => {
  assert.equal(keyLabel('cmd+shift+k'), 'Cmd+Shift+K');
  assert.equal(keyLabel('ctrl-escape'), 'Ctrl Esc');
  assert.equal(keyLabel('  '), 'Key');
  for (const [event, kind, description] of [
    [{ kind: 'double', time_ms: 1200 }, 'Double-click', 'Double-click at 1.2 s'],
    [{ kind: 'drag_end', time_ms: 500 }, 'Drag', 'Drag ends at 0.5 s'],
    [{ kind: '', time_ms: 3200 }, 'Click', 'Click at 3.2 s'],
    [{ kind: 'key', key: '', time_ms: 0 }, 'Key', 'Key at 0.0 s'],
    [{ kind: 'key', key: 'cmd+s', time_ms: 100 }, 'Key Cmd+S', 'Key Cmd+S at 0.1 s'],
    [{ kind: 'scroll_up', time_ms: 100 }, 'scroll_up', 'scroll up at 0.1 s'],
    [{ kind: '__', time_ms: 100 }, '__', 'Click at 0.1 s'],
  ]) {
    assert.equal(kindLabel(event), kind);
    assert.equal(describeMarker(event), description);
  }
});

test('nearest, previous and next markers', () => {
  const m = [
    { id: 'b', time_ms: 1000 },
    { id: 'a', time_ms: 1000 },
    { id: 'c', time_ms: 3000 },
  ];
  // Equal distance: the earlier time, then the smaller id.
  assert.equal(nearestMarker(m, 2000).id, 'a');
  assert.equal(nearestMarker([], 0), null);
  assert.equal(stepMarker(m, 1000, 1, 'a').id, 'b');
  assert.equal(stepMarker(m, 1000, 1, 'b').id, 'c');
  assert.equal(stepMarker(m, 1000, -1, null), null);
  assert.equal(stepMarker(m, 2000, -1, null).id, 'b');
  assert.equal(stepMarker(m, 2000, 1, null).id, 'c');
  assert.equal(stepMarker(m, 3500, 1, null), null);
});

test('markers closer than 12 pixels stack in lanes', () => {
  const m = [
    { id: 'a', time_ms: 1000 },
    { id: 'b', time_ms: 1050 },
    { id: 'c', time_ms: 5000 },
  ];
  const { lanes, count } = markerLanes(m, 10000, 1000);
  assert.deepEqual([lanes.get('a'), lanes.get('b'), lanes.get('c')], [0, 1, 0]);
  assert.equal(count, 2);
  assert.equal(markerLanes(m, 0, 1000).count, 1);
});

test('a click zoom peaks at its click and is clamped to the picture', () => {
  const click = { id: 'c1', time_ms: 2000, x: 1919, y: 540, zoom: { magnitude: 1, duration_ms: 800, easing: 'ease-in-out' } };
  assert.equal(strongestZoom([click], 2000).amount, 1);
  assert.equal(strongestZoom([click], 1600), null);
  assert.equal(strongestZoom([click], 2400), null);
  assert.equal(strongestZoom([{ ...click, zoom: { ...click.zoom, easing: 'linear' } }], 1800).amount, 0.5);
  assert.deepEqual(zoomRect(1920, 1080, 1919, 540, 1), { x: 960, y: 270, w: 960, h: 540 });
  // The flat form counts too, and the stronger of two zooms wins.
  const flat = { id: 'c2', time_ms: 2100, x: 10, y: 10, zoom_applied: true, magnitude: 0.4, duration_ms: 800 };
  assert.equal(strongestZoom([flat, click], 2000).id, 'c1');
  assert.equal(strongestZoom([{ id: 'n', time_ms: 2000, zoom: null }], 2000), null);
});

test('the picture style scales and moves towards the zoom, and nothing for the whole picture', () => {
  assert.equal(pictureStyle({ x: 0, y: 0, w: 1920, h: 1080 }, 1920, 1080), null);
  assert.deepEqual(pictureStyle({ x: 960, y: 270, w: 960, h: 540 }, 1920, 1080), {
    transformOrigin: '0 0',
    transform: 'scale(2, 2) translate(-50%, -25%)',
  });
  const click = { id: 'c1', time_ms: 2000, x: 960, y: 540, zoom: { magnitude: 1, duration_ms: 800 } };
  assert.equal(previewStyle([click], null, 1, 1, 2000), null);
  assert.match(previewStyle([click], { shiftX: 0, shiftY: 0 }, 1920, 1080, 2000).transform, /^scale\(2, 2\)/);
});

test('motion instances: windows, pans, speed ramps, fades and overlays', () => {
  assert.equal(windowWeight(1000, 'linear', 1000, 0, 1000), 1);
  assert.equal(windowWeight(2001, 'linear', 1000, 0, 1000), 0);
  assert.equal(windowWeight(999, 'linear', 1000, 0, 1000), 0);
  assert.equal(windowWeight(750, 'linear', 1000, 1000, 0), 0.5);
  const events = [{ id: 'm1', x: 100, y: 200 }];
  const s = motionState(
    [
      { preset: 'pan', at_ms: 0, params: { dx: 0.1, dy: 0, hold_ms: 100 } },
      { preset: 'speed-ramp', at_ms: 0, params: { rate: 0, hold_ms: 100 } },
      { preset: 'transition', at_ms: 0, params: { hold_ms: 100 } },
      { preset: 'callout', at_ms: 0, marker_id: 'gone', params: { hold_ms: 100 } },
      { preset: 'bubble-move', at_ms: 0, marker_id: 'm1', params: { hold_ms: 100, shape: '' } },
      { preset: 'headline', at_ms: 0, params: { hold_ms: 100, enabled: false } },
    ],
    events,
    1920,
    1080,
    50,
  );
  assert.deepEqual([s.shiftX, s.shiftY, s.rate, s.fade], [192, 0, 0.5, 1]);
  assert.deepEqual(s.overlays.map((o) => [o.kind, o.text, o.x, o.y, o.w, o.h]), [
    ['callout', 'Callout', 960, 540, 220, 72],
    ['bubble-move', 'round', 100, 200, 64, 64],
  ]);
  // A pan narrows the view and moves its centre by the shift, within the picture.
  assert.deepEqual(panRect({ x: 480, y: 270, w: 960, h: 540 }, 1920, 1080, 96, 0), { x: 600, y: 284, w: 912, h: 512 });
  assert.deepEqual(panRect(null, 1920, 1080, 192, 0), { x: 192, y: 54, w: 1728, h: 972 });
});
