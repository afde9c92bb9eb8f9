import assert from 'node:assert/strict';
import { test } from 'node:test';
import { countOf } from './plural.js';

test('a count says its noun in the singular for exactly one', () => {
  const cases = [
    [[0, 'take'], '0 takes'],
    [[1, 'take'], '1 take'],
    [[2, 'take'], '2 takes'],
    [[1, 'window', 'windows'], '1 window'],
    [[3, 'match', 'matches'], '3 matches'],
  ];
  for (const [args, text] of cases) assert.equal(countOf(...args), text, JSON.stringify(args));
});
