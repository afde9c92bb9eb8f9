import assert from 'node:assert/strict';
import { test } from 'node:test';
import { newestTake, usableBuildError } from './navigation.js';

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
