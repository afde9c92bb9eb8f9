import assert from 'node:assert/strict';
import { test } from 'node:test';
import { acceleratorLabel, isTextTarget, matchesAccelerator, shortcutLabel } from './shortcuts.js';

test('labels: Linux key words for modifiers, one letter upper-cased, stored bindings trimmed', () => {
  const cases = [
    ['library', {}, 'Ctrl+Shift+Y'],
    ['library', { library: '  Control+Alt+k ' }, 'Ctrl+Alt+K'],
    ['library', { library: '   ' }, 'Ctrl+Shift+Y'],
    ['fit', { fit: 'G' }, 'F'], // no binding name: always the default
    ['record', { record: 'Super+Option+Space' }, 'Ctrl+Alt+Space'],
    ['editor', { editor: 'Cmd++E' }, 'Ctrl+E'], // empty parts dropped
  ];
  for (const [action, bindings, label] of cases) assert.equal(shortcutLabel(action, bindings), label, action);
  assert.equal(acceleratorLabel(''), '');
});

test('a key press matches its accelerator and nothing near it', () => {
  const press = (o) => ({ key: '', code: '', shiftKey: false, altKey: false, ctrlKey: false, metaKey: false, ...o });
  const chord = 'CommandOrControl+Shift+Y';
  const cases = [
    [press({ key: 'Y', ctrlKey: true, shiftKey: true }), chord, true],
    [press({ key: 'y', metaKey: true, shiftKey: true }), chord, true],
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
