import assert from 'node:assert/strict';
import { test } from 'node:test';
import { acceleratorLabel, isTextTarget, matchesAccelerator, sameAccelerator, shortcutLabel } from './shortcuts.js';

test('labels: Linux key words in one order, one letter upper-cased, stored bindings trimmed', () => {
  const cases = [
    ['library', {}, 'Ctrl+Shift+Y'],
    ['library', { library: '  Control+Alt+k ' }, 'Ctrl+Alt+K'],
    ['library', { library: '   ' }, 'Ctrl+Shift+Y'],
    ['fit', { fit: 'G' }, 'F'], // no binding name: always the default
    ['record', { record: 'Super+Option+Space' }, 'Super+Alt+Space'],
    ['record', { record: 'shift + cmdorctrl + l' }, 'Ctrl+Shift+L'],
    ['editor', { editor: 'Cmd+ArrowLeft' }, 'Super+Left'],
    ['editor', { editor: 'Ctrl+PageDown' }, 'Ctrl+Page Down'],
    ['editor', { editor: 'Cmd++E' }, 'Cmd++E'], // does not read: shown as stored
  ];
  for (const [action, bindings, label] of cases) assert.equal(shortcutLabel(action, bindings), label, action);
  assert.equal(acceleratorLabel(''), '');
});

test('accelerators are one key by what they mean', () => {
  const cases = [
    ['CommandOrControl+Shift+L', 'Ctrl+Shift+L', true],
    ['CommandOrControl+Shift+L', ' control + SHIFT + l', true],
    ['CmdOrCtrl+Shift+E', 'Shift+Ctrl+KeyE', true],
    ['CommandOrControl+Shift+E', 'Super+Shift+E', false],
    ['ArrowLeft', 'left', true],
    ['Ctrl+Page Up', 'CommandOrControl+PageUp', true],
    ['Ctrl+Hyper', 'Ctrl+Hyper', true], // unread: as text
    ['Ctrl+Hyper', 'Ctrl+hyper', false],
  ];
  for (const [a, b, same] of cases) assert.equal(sameAccelerator(a, b), same, `${a} ${b}`);
});

test('a key press matches its accelerator and nothing near it', () => {
  const press = (o) => ({ key: '', code: '', shiftKey: false, altKey: false, ctrlKey: false, metaKey: false, ...o });
  const chord = 'CommandOrControl+Shift+Y';
  const cases = [
    [press({ key: 'Y', ctrlKey: true, shiftKey: true }), chord, true],
    [press({ key: 'y', metaKey: true, shiftKey: true }), chord, false], // Meta is the Super key here
    [press({ key: 'Y', ctrlKey: true, shiftKey: true }), 'ctrl + shift + y', true],
    [press({ key: 'y', metaKey: true, shiftKey: true }), 'Super+Shift+Y', true],
    [press({ key: 'y', metaKey: true, ctrlKey: true, shiftKey: true }), 'Super+Shift+Y', false],
    [press({ key: 'Y', ctrlKey: true, shiftKey: true, altKey: true }), chord, false],
    [press({ key: 'Y', ctrlKey: true, shiftKey: true, repeat: true }), chord, false],
    [press({ key: 'Y', shiftKey: true }), chord, false],
    // Control means Control alone.
    [press({ key: 'k', ctrlKey: true }), 'Control+K', true],
    [press({ key: 'k', ctrlKey: true, metaKey: true }), 'Control+K', false],
    // A bare key wants no Control or Command.
    [press({ key: 'f' }), 'F', true],
    [press({ key: 'f', ctrlKey: true }), 'F', false],
    [press({ key: 'f', shiftKey: true }), 'F', false],
    // "KeyF" and the physical key code.
    [press({ key: 'f' }), 'KeyF', true],
    [press({ key: 'ф', code: 'KeyF' }), 'F', true],
    [press({ key: ' ', code: 'Space' }), 'Space', true],
    [press({ key: 'ArrowLeft', code: 'ArrowLeft' }), 'Left', true],
    [press({ key: '+', code: 'Equal', shiftKey: true }), 'Shift+Plus', true],
    [press({ key: '1', code: 'Digit1', ctrlKey: true }), 'Ctrl+1', true],
    [press({ key: 'f' }), '', false],
  ];
  for (const [event, accelerator, expected] of cases)
    assert.equal(matchesAccelerator(event, accelerator), expected, `${accelerator} ${JSON.stringify(event)}`);
});

test('presses typed into text fields are the field\'s', () => {
  for (const tag of ['INPUT', 'textarea', 'SELECT']) assert.equal(isTextTarget({ tagName: tag }), true);
  assert.equal(isTextTarget({ tagName: 'DIV', isContentEditable: true }), true);
  assert.equal(isTextTarget({ tagName: 'BUTTON' }), false);
  assert.equal(isTextTarget(null), false);
});
