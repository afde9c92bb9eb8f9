import assert from 'node:assert/strict';
import { test } from 'node:test';
import { kitToEdit, newKit, nextWarning, permissionButton, permissionStateText } from './settings_model.js';

test('a new kit is a copy under a free id made from its name', () => {
  const corvanta = { id: 'corvanta', name: 'Corvanta', primary: '#000' };
  const cases = [
    [corvanta, [corvanta], 'corvanta-copy', 'Corvanta copy'],
    [corvanta, [corvanta, { id: 'corvanta-copy' }], 'corvanta-copy-2', 'Corvanta copy'],
    [corvanta, [corvanta, { id: 'corvanta-copy' }, { id: 'corvanta-copy-2' }], 'corvanta-copy-3', 'Corvanta copy'],
    [{ id: 'corvanta-copy', name: 'Corvanta copy' }, [corvanta, { id: 'corvanta-copy' }], 'corvanta-copy-copy', 'Corvanta copy copy'],
    [{ id: 'x', name: '  ' }, [], 'new-kit', 'New kit'],
    [{ id: 'x', name: '!!!' }, [], 'copy', '!!! copy'],
    [{ id: 'x', name: ' Día Uno ' }, [], 'd-a-uno-copy', ' Día Uno  copy'],
  ];
  for (const [kit, kits, id, name] of cases) {
    const made = newKit(kit, kits);
    assert.deepEqual([made.id, made.name], [id, name], kit.name);
  }
  assert.equal(newKit(corvanta, [corvanta]).primary, '#000');
});

test('after a snapshot the same kit is edited again from its stored copy, else the first', () => {
  const kits = [{ id: 'a', name: 'A' }, { id: 'b', name: 'B' }];
  assert.deepEqual(kitToEdit(kits, { id: 'b', name: 'edited' }), { id: 'b', name: 'B' });
  assert.deepEqual(kitToEdit(kits, { id: 'gone' }), { id: 'a', name: 'A' });
  assert.deepEqual(kitToEdit(kits, null), { id: 'a', name: 'A' });
  const editing = { id: 'b', name: 'kept' };
  assert.equal(kitToEdit([], editing), editing);
  assert.notEqual(kitToEdit(kits, null), kits[0]);
});

test('permission rows: the state text and the button they offer', () => {
  const rows = [
    [{ state: 'granted', action: 'allow' }, null, 'granted'],
    [{ state: 'unsupported' }, null, 'unsupported'],
    [{ state: 'denied' }, 'privacy', 'Denied'],
    [{ state: 'restricted', action: 'allow' }, 'allow', 'Restricted'],
    [{ state: 'not_determined' }, 'allow', 'Not determined'],
    [{ state: 'not_determined', action: 'privacy' }, 'privacy', 'Not determined'],
  ];
  for (const [row, button, text] of rows) {
    assert.equal(permissionButton(row), button, JSON.stringify(row));
    assert.equal(permissionStateText(row.state), text);
  }
});

test('a lasting storage warning is shown once, and again only after it went away', () => {
  let memory = null;
  const shown = [];
  for (const warning of ['Missing.', ' Missing. ', 'Missing.', '', null, 'Missing.', 'Other.']) {
    const next = nextWarning(warning, memory);
    memory = next.remembered;
    if (next.show) shown.push(memory);
  }
  assert.deepEqual(shown, ['Missing.', 'Missing.', 'Other.']);
});
