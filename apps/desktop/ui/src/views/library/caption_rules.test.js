import assert from 'node:assert/strict';
import { test } from 'node:test';
import { captionTime } from './caption_rules.js';

test('cue times read as m:ss.s', () => {
  for (const [ms, text] of [
    [0, '0:00.0'],
    [1800, '0:01.8'],
    [4249, '0:04.2'], // tenths are cut, not rounded
    [59999, '0:59.9'], // no carry into the next minute
    [60000, '1:00.0'],
    [754321, '12:34.3'],
    [3723004, '62:03.0'], // minutes go on past an hour
    [-5, '0:00.0'],
    [undefined, '0:00.0'],
    [Number.NaN, '0:00.0'],
  ])
    assert.equal(captionTime(ms), text, String(ms));
});
