import assert from 'node:assert/strict';
import { test } from 'node:test';
import { colorInputValue, currentProject, fontChoices, fontFamily, prompterPayload, prompterPlacement, prompterStyle, readPrompter, scrollSeconds } from './prompter_model.js';

test('the scroll period: words at the reading speed, at least 8 s, halves going up', () => {
  const words = (n) => Array.from({ length: n }, (_, i) => `w${i}`).join(' ');
  const cases = [
    ['', 140, 8],
    [words(19), 140, 8],
    [words(280), 140, 120],
    [words(300), 100, 180],
    [words(300), 1, 18000],
    [words(300), 0, 18000],
    [words(21), 140, 9],
    [`  ${words(3)}\n\n  `, 0.5, 180],
  ];
  for (const [text, speed, seconds] of cases) assert.equal(scrollSeconds(text, speed), seconds, `${text.length} chars at ${speed}`);
});

test('a stored script reads with its defaults; the current project is found by id', () => {
  assert.deepEqual(readPrompter({ speed: 0, font_size: 0, align: '', color: '', margin: 0, mirror: 'yes', paused: true }), {
    text: '',
    speed: 140,
    fontSize: 48,
    font: '',
    align: 'center',
    color: '#ffffff',
    margin: 0,
    mirror: false,
    paused: true,
  });
  assert.equal(readPrompter(undefined).margin, 24);
  const snapshot = { currentProject: 'b', projectRecords: [{ id: 'a' }, { id: 'b', prompter: {} }] };
  assert.equal(currentProject(snapshot).id, 'b');
  assert.equal(currentProject({ ...snapshot, currentProject: 'gone' }), null);
  assert.equal(currentProject({ projectRecords: [{ id: '' }] }), null);
});

test('fonts, the colour field and the look variables', () => {
  const families = [['serif', 'Georgia, serif'], ['mono', 'ui-monospace, Menlo, monospace'], ['sans', 'Avenir Next, Segoe UI, sans-serif'], ['', 'inherit'], ['system', 'inherit'], ['Inter', 'Inter']];
  for (const [font, family] of families) assert.equal(fontFamily(font), family);
  const inter = fontChoices('Inter');
  assert.equal(inter.value, 'Inter');
  assert.deepEqual(inter.options.map((o) => o.label), ['System', 'Sans', 'Serif', 'Mono', 'Inter']);
  assert.equal(fontChoices('').value, 'system');
  assert.equal(fontChoices('serif').options.length, 4);
  for (const [stored, shown] of [['#A0b1C2', '#A0b1C2'], ['red', '#ffffff'], ['#fff', '#ffffff'], [undefined, '#ffffff']]) assert.equal(colorInputValue(stored), shown);
  const style = prompterStyle({ fontSize: 40, paused: true, mirror: true, align: '', font: 'mono', color: '', margin: 10 });
  assert.deepEqual(style, {
    '--prompter-seconds': '30',
    '--prompter-size': '40px',
    '--prompter-play': 'paused',
    '--prompter-mirror': '-1',
    '--prompter-align': 'center',
    '--prompter-font': 'ui-monospace, Menlo, monospace',
    '--prompter-color': '#ffffff',
    '--prompter-margin': '10px',
  });
  // "System" is stored as no font.
  assert.equal(prompterPayload('p', { ...readPrompter({}), font: 'system' }).font, '');
});

test('the prompter window opens across the top of the calling monitor, in logical units', () => {
  assert.deepEqual(prompterPlacement({ position: { x: 3840, y: 0 }, size: { width: 2560, height: 1440 }, scaleFactor: 2 }), {
    x: 1920,
    y: 48,
    width: 1280,
    height: 200,
  });
  assert.deepEqual(prompterPlacement(null), { x: 0, y: 48, width: 960, height: 200 });
  assert.deepEqual(prompterPlacement({ position: { x: 0, y: 100 }, size: { width: 800, height: 600 } }), { x: 0, y: 148, width: 800, height: 200 });
});
