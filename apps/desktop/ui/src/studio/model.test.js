import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  clockText,
  headerLine,
  layoutChip,
  outputDimensions,
  outputScale,
  presetSourceKey,
  readPicture,
  readPresetCapture,
} from './model.js';

test('a stored picture reads into the studio: frame rates fold to 30 or 60, unknown sizes keep the default', () => {
  const cases = [
    [{ fps: 50 }, 60],
    [{ fps: 45 }, 60],
    [{ fps: 44 }, 30],
    [{ fps: 0 }, 30],
    [{}, 30],
  ];
  for (const [picture, fps] of cases) assert.equal(readPicture(picture, { fps: 30 }).patch.fps, fps, JSON.stringify(picture));
  assert.equal(readPicture({ output_long_edge: 1600 }, {}).patch.outputSize, undefined);
  assert.equal(readPicture({ output_long_edge: 2560 }, {}).patch.outputSize, '1440p');

  const { patch, pair } = readPicture(
    { scene: 'screen', layout: 'pip', camera_index: 0, codec: 'hevc', microphone_ids: [3], show_cursor: false, camera_overlay: true },
    {},
  );
  assert.deepEqual(pair, { scene: 'screen', layout: 'pip' });
  assert.equal(patch.cameraOn, false);
  assert.equal(patch.selectedCamera, 0);
  assert.equal(patch.codec, 'hevc');
  assert.deepEqual(patch.microphoneIds, [3]);
  assert.equal(patch.showCursor, false);
  assert.equal(patch.liveBubbleOnScreen, true);
  // Neither a strange scene nor a strange layout is taken, and no pair is noted.
  const odd = readPicture({ scene: 'desk', layout: 'mosaic', codec: 'vp9' }, {});
  assert.equal(odd.pair, null);
  assert.equal('scene' in odd.patch || 'layout' in odd.patch || 'codec' in odd.patch, false);
  assert.deepEqual(readPicture(null, {}).patch.microphoneIds, []);
});

test('output dimensions stay inside the canvas and the long edge, even on both sides', () => {
  const cases = [
    [2560, 1440, 1280 * 1.5, { width: 1920, height: 1080 }, 75],
    [1279, 721, 1280, { width: 1278, height: 720 }, 100],
    [1600, 1000, 1280, { width: 1280, height: 800 }, 80],
    [1080, 1920, 1280, { width: 720, height: 1280 }, 67],
  ];
  for (const [w, h, edge, out, scale] of cases) {
    const got = outputDimensions(w, h, edge);
    assert.deepEqual(got, out, `${w}x${h} at ${edge}`);
    assert.equal(outputScale(got, { width: w, height: h }), scale, `${w}x${h} at ${edge}`);
  }
  assert.equal(outputScale({ width: 2, height: 2 }, { width: 0, height: 0 }), 100);
});

test('layout chips: what is disabled, why, and which one is current', () => {
  const chip = (id, scene, layout, extra = {}) => layoutChip(id, { scene, layout, busy: false, live: false, ...extra });
  // Only the screen: camera layouts are off but can wait for a camera scene; Full is current.
  assert.deepEqual(
    (({ disabled, tooltip, current, canPend }) => ({ disabled, tooltip, current, canPend }))(chip('grid', 'screen', 'pip')),
    { disabled: true, tooltip: 'Pick Camera or Both to use these.', current: false, canPend: true },
  );
  assert.equal(chip('full', 'screen', 'pip').current, true);
  assert.equal(chip('smart', 'screen', 'smart').current, true);
  // The camera scene refuses the layouts that need a screen.
  assert.equal(chip('three_way', 'camera', 'full_camera').tooltip, 'Picture in picture and Three way need a screen. Pick Both.');
  assert.equal(chip('three_way', 'camera', 'full_camera').disabled, true);
  assert.equal(chip('side_by_side', 'camera', 'full_camera').disabled, false);
  // Live wins every tooltip; a running take disables without pending.
  assert.equal(chip('grid', 'screen', 'pip', { live: true }).tooltip, 'Stop the live stream before changing the layout.');
  assert.equal(chip('grid', 'screen', 'pip', { busy: true }).canPend, false);
  const pip = chip('pip', 'screen_and_camera', 'pip');
  assert.equal(pip.ariaLabel, 'Picture in picture. Screen fills the frame. The camera sits in a corner.');
  assert.equal(pip.disabled, false);
});

test('the header line names the shown layout; the clock reads hours, minutes and seconds', () => {
  assert.equal(headerLine('screen', 'pip', 'h264'), 'Screen · Full · H.264 · MP4');
  assert.equal(headerLine('screen_and_camera', 'custom', 'hevc'), 'Screen + camera · Custom · HEVC · MP4');
  assert.equal(headerLine('camera', 'mosaic', 'h264'), 'Camera · mosaic · H.264 · MP4');
  for (const [s, text] of [[0, '00:00:00'], [61, '00:01:01'], [3600 * 12 + 5, '12:00:05'], [-3, '00:00:00']]) assert.equal(clockText(s), text);
});

test('an applied preset: its source key, output size and frame rate', () => {
  const keys = [
    [{ sourceKind: 'display', sourceId: 7, displays: [2, 3] }, 'display:2'],
    [{ sourceKind: 'display', sourceId: 3, displays: [2, 3] }, 'display:3'],
    [{ sourceKind: 'display', sourceId: 7, displays: [] }, 'display:7'],
    [{ sourceKind: 'window', sourceId: 41, displays: [2] }, 'window:41'],
    [{ sourceKind: 'window', displays: [5] }, 'display:5'],
    [{}, 'display:any'],
  ];
  for (const [preset, key] of keys) assert.equal(presetSourceKey(preset), key, JSON.stringify(preset));
  const sizes = [[2000, '1080p'], [3840, '4k'], [2560, '1440p'], [1280, '720p'], [undefined, '1080p']];
  for (const [longEdge, size] of sizes) assert.equal(readPresetCapture({ longEdge }, { layout: 'pip' }).patch.outputSize, size);
  assert.equal(readPresetCapture({ fps: 50 }, { layout: 'pip' }).patch.fps, 30);
  assert.equal(readPresetCapture({ fps: 60 }, { layout: 'pip' }).patch.fps, 60);
  const read = readPresetCapture({ scene: 'camera', layout: 'grid', microphoneIds: [], systemAudio: false }, { layout: 'pip' });
  assert.equal(read.layoutChanged, true);
  assert.equal(read.patch.cameraOn, true);
  assert.equal(read.patch.microphoneOn, false);
  assert.equal(read.patch.systemAudio, false);
  assert.equal(readPresetCapture({ layout: 'pip' }, { layout: 'pip' }).layoutChanged, false);
});
