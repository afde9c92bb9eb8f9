import assert from 'node:assert/strict';
import { test } from 'node:test';
import { errorToast, frameKeyView, mayLeave, mayReview, menuGroups, recordChoice, settingsToggle, takeRecordingOf } from './frame_model.js';
import { navigation, patch } from './stores.js';

test('a recording project keeps its view; the review may open over Quick; Settings toggles back to Studio', () => {
  for (const [frame, next, leave] of [
    [{ view: 'project', projectRecording: true }, 'library', false],
    [{ view: 'project', projectRecording: true }, 'project', true],
    [{ view: 'project', projectRecording: false }, 'library', true],
  ])
    assert.equal(mayLeave(frame, next), leave, JSON.stringify([frame, next]));
  assert.equal(mayReview({ view: 'quick', projectRecording: true }), true);
  assert.equal(mayReview({ view: 'project', projectRecording: true }), false);
  assert.deepEqual([settingsToggle('settings'), settingsToggle('library')], ['studio', 'settings']);
  assert.deepEqual(['recording', 'already recording', 'stopped', 'paused'].map(takeRecordingOf), [true, true, false, false]);
});

test('Record refuses beside a project recording unless a take runs, and records where the view allows', () => {
  for (const [frame, choice] of [
    [{ view: 'studio', takeRecording: false, projectRecording: true }, 'refuse'],
    [{ view: 'studio', takeRecording: true, projectRecording: true }, 'studio'],
    [{ view: 'studio', takeRecording: false, projectRecording: false }, 'studio'],
    [{ view: 'library', takeRecording: false, projectRecording: false }, 'quick'],
  ])
    assert.equal(recordChoice(frame), choice, JSON.stringify(frame));
});

test('frame keys follow the stored bindings; an editor binding equal to the library one is the library', () => {
  const key = (k, mods = {}) => ({ key: k, ctrlKey: true, shiftKey: true, ...mods });
  assert.equal(frameKeyView(key('Y'), {}), 'library');
  assert.equal(frameKeyView(key('E'), {}), 'editor');
  assert.equal(frameKeyView(key('E', { shiftKey: false }), {}), null);
  assert.equal(frameKeyView(key('L'), { library: 'CommandOrControl+Shift+L' }), 'library');
  assert.equal(frameKeyView(key('Y'), { library: 'CommandOrControl+Shift+L' }), null);
  assert.equal(frameKeyView(key('L'), { library: 'CommandOrControl+Shift+L', editor: 'CommandOrControl+Shift+L' }), 'library');
});

test('errors: nothing for an empty text; in the Live view a stream error gets its short sentence first', () => {
  assert.deepEqual(errorToast('', 'live'), []);
  assert.deepEqual(errorToast('disk full', 'studio'), ['disk full']);
  const refused = 'connect to rtmp://ingest.example.test:1935 failed: Connection refused';
  const [short, full] = errorToast(refused, 'live');
  assert.notEqual(short, refused);
  assert.equal(full, refused);
  assert.deepEqual(errorToast(refused, 'studio'), [refused]);
});

test('the menu marks the current screen, the open review, and disables Record while live unless a take runs', () => {
  const calls = [];
  const act = {
    showView: (v) => calls.push(['view', v]),
    showReview: () => calls.push(['review']),
    record: () => calls.push(['record']),
    toggleGoLive: () => calls.push(['live']),
    pausePrompter: () => calls.push(['pause']),
  };
  const menu = { displays: [{ id: 'display' }], presets: [], layout: [], camera: [], openPrompter: () => {} };
  const label = (action) => `<${action}>`;
  const groups = menuGroups(menu, { view: 'quick', reviewTake: '/t/a.mp4', takeRecording: false, projectRecording: false, live: true }, label, act);
  assert.deepEqual(
    groups.map((g) => g.label),
    ['Displays', 'Screens', 'Record', 'Presets', 'Layout', 'Camera', 'Prompter'],
  );
  const screens = groups[1].entries;
  assert.deepEqual(
    screens.filter((e) => e.current).map((e) => e.id),
    ['quick', 'review'],
  );
  const [record, live] = groups[2].entries;
  assert.deepEqual([record.label, record.disabled, live.label, live.shortcut], ['Record', true, 'Stop live', '<goLive>']);
  screens.find((e) => e.id === 'review').run();
  screens.find((e) => e.id === 'library').run();
  record.run();
  groups[6].entries[1].run();
  assert.deepEqual(calls, [['review'], ['view', 'library'], ['record'], ['pause']]);
  const recording = menuGroups(menu, { view: 'studio', reviewTake: null, takeRecording: true, projectRecording: true, live: true }, label, act);
  assert.deepEqual([recording[2].entries[0].label, recording[2].entries[0].disabled], ['Stop', false]);
});

test('a store patch with unchanged values tells nobody', () => {
  let told = 0;
  const stop = navigation.watch(() => told++);
  const before = navigation.get();
  patch(navigation, { view: before.view });
  assert.equal(told, 0);
  patch(navigation, { reviewTake: '/t/b.mp4' });
  assert.equal(told, 1);
  assert.equal(navigation.get().reviewTake, '/t/b.mp4');
  stop();
});
