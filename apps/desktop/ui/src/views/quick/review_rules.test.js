// The review panel's clip rules.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { CLIP_ORDER, CLIP_PAST_END, clipProblem, clipsOfRecord, isWebAddress } from './review_rules.js';

test('a record without clips gives one clip over the trim, or to the end of the take', () => {
  assert.deepEqual(clipsOfRecord({ clips: [], trim_start_ms: 500, trim_end_ms: 0, duration_ms: 4000 }), [{ id: 'clip-1', start_ms: 500, end_ms: 4000 }]);
  assert.deepEqual(clipsOfRecord({ trim_start_ms: 0, trim_end_ms: 3000, duration_ms: 4000 }), [{ id: 'clip-1', start_ms: 0, end_ms: 3000 }]);
  assert.deepEqual(clipsOfRecord({ clips: [{ id: 'k', start_ms: 1, end_ms: 2, extra: 1 }] }), [{ id: 'k', start_ms: 1, end_ms: 2 }]);
});

test('clip ranges end after they start and within a known duration', () => {
  for (const [a, b, d, problem] of [
    [0, 1000, 4000, ''],
    [1000, 1000, 4000, CLIP_ORDER],
    [2000, 1000, 0, CLIP_ORDER],
    [0, 4001, 4000, CLIP_PAST_END],
    [0, 9000, 0, ''],
  ])
    assert.equal(clipProblem(a, b, d), problem, `${a}-${b}/${d}`);
  assert.deepEqual(['https://share.example', 'http://127.0.0.1:8080/x', 'ftp://a', 'https://', 'share.example'].map(isWebAddress), [true, true, false, false, false]);
});
