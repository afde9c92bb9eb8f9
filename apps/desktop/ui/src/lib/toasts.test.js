import assert from 'node:assert/strict';
import { test } from 'node:test';
import { addToast, onceReporter } from './toasts.js';

test('a toast needs a message of its own: blank and repeated texts add nothing', () => {
  let list = addToast([], 1, 'error', '  Disk full.  ');
  assert.deepEqual(list, [{ id: 1, kind: 'error', message: 'Disk full.' }]);
  assert.equal(addToast(list, 2, 'status', 'Disk full.'), null);
  assert.equal(addToast(list, 2, 'error', '   '), null);
  list = addToast(list, 2, 'status', 'Saved.', 'the whole story');
  assert.deepEqual(list[1], { id: 2, kind: 'status', message: 'Saved.', detail: 'the whole story' });
  assert.equal(addToast(list, 3, 'other', 'x')[2].kind, 'status');
});

test('the once-only reporter repeats nothing until it is reset', () => {
  const shown = [];
  const report = onceReporter((t) => shown.push(t));
  for (const t of ['a', 'a', 'b', 'b', '', 'b', 'a']) report(t);
  assert.deepEqual(shown, ['a', 'b', 'b', 'a']);
});
