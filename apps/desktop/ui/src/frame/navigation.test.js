import assert from 'node:assert/strict';
import { test } from 'node:test';
import { newestTake, quickTakeScene, usableBuildError } from './navigation.js';

test('the review opens the newest take of the listing', () => {
  const rows = [
    { path: '/t/a.mp4', created_unix_ms: 5 },
    { path: '/t/b.mp4', created_unix_ms: 9 },
    { path: '/t/c.mp4' },
    { created_unix_ms: 99 },
  ];
  assert.equal(newestTake(rows), '/t/b.mp4');
  assert.equal(newestTake([]), null);
  assert.equal(newestTake(null), null);
});

test('a build error needs a file and a line', () => {
  const cases = [
    [{ file: ' src/a.jsx ', line: 3, message: 'bad' }, { file: 'src/a.jsx', line: 3, message: 'bad' }],
    [{ file: '  ', line: 3, message: 'bad' }, null],
    [{ file: 'a.jsx', line: 0, message: 'bad' }, null],
    [null, null],
  ];
  for (const [answer, banner] of cases) assert.deepEqual(usableBuildError(answer), banner);
});

test('a quick take leaves a camera-only scene for the screen; a take in a layout keeps the scene', () => {
  const cases = [
    [{ scene: 'camera', cameraOn: true }, null, 'screen_and_camera'],
    [{ scene: 'camera', cameraOn: false }, null, 'screen'],
    [{ scene: 'screen', cameraOn: false }, null, null],
    [{ scene: 'screen_and_camera', cameraOn: true }, null, null],
    [{ scene: 'camera', cameraOn: true }, 'side_by_side', null],
  ];
  for (const [studio, layout, want] of cases) assert.equal(quickTakeScene(studio, layout), want, JSON.stringify([studio, layout]));
});
