// The studio's command sequences against a scripted back end: what is sent,
// in what order, and what the page shows after answers and failures.
import assert from 'node:assert/strict';
import { afterEach, beforeEach, test } from 'node:test';

const WATCHED = new Set([
  'set_capture',
  'switch_scene',
  'set_camera_enabled',
  'set_camera',
  'start_recording',
  'restart_preview_now',
  'pin_camera',
]);
let calls = [];
let answers = {};
globalThis.window = {
  __CORVANTA_IPC__: {
    async invoke(command, args) {
      if (WATCHED.has(command)) calls.push([command, args]);
      const answer = answers[command];
      if (typeof answer === 'function') return answer(args);
      if (answer instanceof Error) throw answer.message;
      return answer ?? null;
    },
    listen: async () => () => {},
  },
};
const { Studio } = await import('./studio.js');
const { headerLine } = await import('./model.js');

let errors = [];
const made = [];
// Every studio made by a test is stopped after it, also when the test failed.
afterEach(() => {
  for (const studio of made.splice(0)) studio.stop();
});
function makeStudio() {
  const studio = new Studio({
    report: (text) => errors.push(text),
    status: () => {},
    setTakeRecording: () => {},
    reloadLibrary: () => {},
    bumpCatalog: () => {},
  });
  made.push(studio);
  return studio;
}
const settle = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  calls = [];
  errors = [];
  answers = {
    switch_scene: ({ scene }) => scene,
    set_camera_enabled: ({ enabled }) => (enabled ? 'screen_and_camera' : 'screen'),
    selected_camera: 0,
  };
});

test('a stored screen scene with a camera layout starts on Full, and Both brings the layout back', async () => {
  answers.studio_picture = { scene: 'screen', layout: 'pip', fps: 30 };
  const studio = makeStudio();
  await studio.readPicture();
  assert.deepEqual(calls, [['set_capture', { layout: 'full', persist: false, restart: false }]]);
  assert.equal(studio.s.layout, 'full');
  assert.equal(headerLine(studio.s.scene, studio.s.layout, studio.s.codec), 'Screen · Full · H.264 · MP4');

  calls = [];
  assert.equal(await studio.pickScene('screen_and_camera'), true);
  assert.deepEqual(calls, [
    ['set_capture', { layout: 'pip', persist: false, restart: false }],
    ['switch_scene', { scene: 'screen_and_camera' }],
  ]);
  assert.deepEqual([studio.s.scene, studio.s.layout, studio.s.cameraOn], ['screen_and_camera', 'pip', true]);
});

test('a layout kept for a camera scene: Switch to Both sets the scene and then the layout once more', async () => {
  answers.studio_picture = { scene: 'screen', layout: 'full' };
  const studio = makeStudio();
  await studio.readPicture();
  studio.togglePending('grid');
  studio.togglePending('grid');
  assert.equal(studio.s.pendingLayout, null);
  studio.togglePending('grid');
  calls = [];
  await studio.switchPending('screen_and_camera');
  assert.deepEqual(calls, [
    ['set_capture', { layout: 'grid', persist: false, restart: false }],
    ['switch_scene', { scene: 'screen_and_camera' }],
    ['set_capture', { layout: 'grid' }],
  ]);
  assert.deepEqual([studio.s.scene, studio.s.layout, studio.s.pendingLayout], ['screen_and_camera', 'grid', null]);

  // To the camera scene a layout that needs a screen is not kept.
  await studio.pickScene('screen');
  studio.togglePending('pip');
  calls = [];
  await studio.switchPending('camera');
  assert.deepEqual(calls, [
    ['set_capture', { layout: 'grid', persist: false, restart: false }],
    ['switch_scene', { scene: 'camera' }],
  ]);
  assert.equal(studio.s.layout, 'grid');
});

test('nothing is sent while a take, a project recording or a stream runs', async () => {
  const studio = makeStudio();
  const refusals = [
    [{ recording: true }, () => studio.pickScene('camera'), 'Stop the recording before changing the scene.'],
    [{ projectRecording: true }, () => studio.cameraSwitch(), 'Stop the recording before changing the camera.'],
    [{ recording: true }, () => studio.cameraPick(1), 'Stop the recording before changing the camera.'],
    [{ recording: true }, () => studio.toggleCursor(), 'Stop the recording before changing the cursor.'],
    [{ live: true }, () => studio.pickScene('camera'), 'Stop the live stream before changing the scene.'],
  ];
  for (const [frame, act, sentence] of refusals) {
    studio.setFrame({ recording: false, projectRecording: false, live: false, ...frame });
    errors = [];
    await act();
    assert.deepEqual(errors, [sentence]);
  }
  assert.deepEqual(calls, []);
});

test('the camera switch sets a camera layout aside and brings it back', async () => {
  const studio = makeStudio();
  studio.set({ scene: 'screen_and_camera', cameraOn: true, layout: 'side_by_side' });
  await studio.cameraSwitch();
  assert.deepEqual(calls, [
    ['set_capture', { layout: 'full', persist: false, restart: false }],
    ['set_camera_enabled', { enabled: false }],
    ['restart_preview_now', {}],
  ]);
  assert.deepEqual([studio.s.scene, studio.s.layout, studio.s.cameraOn], ['screen', 'full', false]);
  calls = [];
  await studio.cameraSwitch();
  assert.deepEqual(calls.slice(0, 2), [
    ['set_capture', { layout: 'side_by_side', persist: false, restart: false }],
    ['set_camera_enabled', { enabled: true }],
  ]);
  assert.equal(studio.s.layout, 'side_by_side');
});

test('a failed change puts the old value back and shows the sentence; Hide Corvanta stays quiet', async () => {
  const studio = makeStudio();
  answers.set_capture = new Error('Stop the live stream before changing the cursor.');
  await studio.toggleCursor();
  assert.equal(studio.s.showCursor, true);
  await studio.toggleLiveBubble();
  assert.equal(studio.s.liveBubbleOnScreen, true);
  studio.toggleHideSelf();
  await settle();
  assert.equal(studio.s.hideSelf, false);
  assert.deepEqual(errors, ['Stop the live stream before changing the cursor.', 'Stop the live stream before changing the cursor.']);
});

test('a take starts with the output settings and stays idle when the back end refuses', async () => {
  const studio = makeStudio();
  studio.set({ outputSize: '720p', fps: 60, highQuality: true });
  answers.start_recording = new Error('unsupported: this operating system has no capture backend');
  assert.equal(await studio.recordOrStop(), false);
  assert.deepEqual(calls, [['start_recording', { quick: false, layout: null, longEdge: 1280, fps: 60, highQuality: true }]]);
  assert.equal(studio.f.recording, false);
  assert.deepEqual(errors, ['unsupported: this operating system has no capture backend']);

  calls = [];
  answers.start_recording = 'recording';
  studio.setFrame({ view: 'quick' });
  assert.equal(await studio.startTake(null), true);
  assert.equal(calls[0][1].quick, true);
  assert.equal(studio.f.recording, true);
  assert.equal(studio.s.recordingSeconds, 0);
});

test('a failed listing says why, and an answer to an older reading is dropped', async () => {
  const studio = makeStudio();
  const sources = studio.sources;
  const cases = [
    [{ granted: false }, null, 'permission', 'Screen Recording is off. CGPreflightScreenCaptureAccess returned false.'],
    [{ granted: null }, 'unsupported: no display', 'failed', 'unsupported: no display'],
    [{ granted: true }, 'portal closed', 'restart', 'portal closed'],
  ];
  for (const [access, failure, kind, text] of cases) {
    answers.screen_capture_access = access;
    answers.list_sources = failure ? new Error(failure) : [];
    await sources.reread();
    assert.deepEqual(sources.s.error, { kind, text });
    assert.deepEqual(sources.s.list, []);
  }

  // The slow first reading answers after a second one: only the second counts.
  answers.screen_capture_access = { granted: null };
  let release;
  answers.list_sources = () => new Promise((r) => (release = r));
  const slow = sources.reread();
  await settle();
  answers.list_sources = { sources: [{ id: 2, label: 'Main', kind: 'display' }], auto: 'Auto · Main', auto_display_id: 2 };
  answers.saved_preview_source = 'display:any';
  await sources.reread();
  release([{ id: 9, label: 'Old', kind: 'display' }]);
  await slow;
  assert.deepEqual([sources.s.error, sources.s.autoLabel, sources.s.autoDisplayId, sources.s.list.length], [null, 'Auto · Main', 2, 1]);
});

test('picking: a display names the preset displays first; the saved source comes back once', async () => {
  const sent = [];
  const studio = makeStudio();
  answers.studio_catalog = ({ action, payload }) => sent.push(['studio_catalog', action, payload]);
  answers.set_source = (args) => sent.push(['set_source', args]);
  answers.screen_capture_access = { granted: null };
  answers.list_sources = [{ id: 3, label: 'Side', kind: 'display' }, { id: 40, label: 'Mail', kind: 'window' }];
  answers.saved_preview_source = 'window:40';
  await studio.sources.reread();
  assert.deepEqual(sent, [['set_source', { kind: 'window', id: 40 }]]);
  assert.equal(studio.sources.s.selectedKey, 'window:40');
  sent.length = 0;
  await studio.sources.reread();
  assert.deepEqual(sent, []);

  await studio.sources.pick({ id: 3, label: 'Side', kind: 'display' });
  await studio.sources.pickAuto();
  assert.deepEqual(sent, [
    ['studio_catalog', 'set_preset_displays', { displays: [3], bubble: 3 }],
    ['set_source', { kind: 'display', id: 3 }],
    ['studio_catalog', 'set_preset_displays', { displays: [], bubble: null }],
    ['set_source', { kind: 'any', id: 0 }],
  ]);
  assert.equal(studio.sources.s.selectedKey, 'display:any');
  studio.setFrame({ recording: true });
  errors = [];
  await studio.sources.pick({ id: 3, label: 'Side', kind: 'display' });
  assert.deepEqual(errors, ['Stop the recording before changing the source.']);
});

test('remembered bubble positions follow the layout; without remembering the bubble stays put', async () => {
  for (const remember of [true, false]) {
    const stored = [];
    answers.remember_bubble_layouts = remember;
    answers.layout_bubble_slots = [];
    answers.camera_bubble = { display_id: 1, shape: 'circle', x: 1, y: 1, size: 0.22 };
    answers.store_layout_bubble = (args) => stored.push(args);
    const studio = makeStudio();
    studio.set({ scene: 'screen_and_camera', cameraOn: true, layout: 'pip' });
    const bubble = studio.bubble;
    await bubble.loadDisplay(1);
    const at = () => [bubble.b.x, bubble.b.y];
    bubble.move(0, 0);
    studio.set({ layout: 'grid' });
    bubble.move(0.5, 1);
    studio.set({ layout: 'pip' });
    const backInPip = at();
    studio.set({ layout: 'grid' });
    const backInGrid = at();
    if (remember) {
      assert.deepEqual([backInPip, backInGrid], [[0, 0], [0.5, 1]]);
      assert.deepEqual(stored.at(-1), { displayId: 1, layout: 'grid', x: 0.5, y: 1 });
    } else {
      assert.deepEqual([backInPip, backInGrid], [[0.5, 1], [0.5, 1]]);
      assert.deepEqual(stored, []);
    }
    }
});

test('a preset\'s bubble for another layout waits for that layout, whose place it then keeps', async () => {
  const stored = [];
  answers.remember_bubble_layouts = true;
  answers.layout_bubble_slots = [{ layout: 'grid', x: 0.2, y: 0.2 }];
  answers.camera_bubble = { display_id: 1, shape: 'circle', x: 1, y: 1, size: 0.22 };
  answers.store_layout_bubble = (args) => stored.push(args);
  const studio = makeStudio();
  studio.set({ scene: 'screen_and_camera', cameraOn: true, layout: 'pip' });
  const bubble = studio.bubble;
  bubble.set({ pendingPreset: { displayId: 1, layout: 'grid', x: 0, y: 1 } });
  await bubble.loadDisplay(1);
  assert.deepEqual([bubble.b.x, bubble.b.y], [1, 1]);
  assert.deepEqual(bubble.b.positions['1:grid'], { x: 0, y: 1 });
  stored.length = 0;
  studio.set({ layout: 'grid' });
  assert.equal(bubble.b.pendingPreset, null);
  assert.deepEqual(stored, [
    { displayId: 1, layout: 'pip', x: 1, y: 1 },
    { displayId: 1, layout: 'grid', x: 0, y: 1 },
  ]);
  assert.deepEqual(bubble.b.positions['1:grid'], { x: 0, y: 1 });
});

test('the controller poll goes out only once the last one has answered, and a busy one stays quiet', async () => {
  const polls = [];
  answers.sync_external_preview = () => new Promise((resolve, reject) => polls.push({ resolve, reject }));
  const studio = makeStudio();
  const preview = studio.preview;
  preview.followController();
  preview.followController();
  await settle();
  assert.equal(polls.length, 1, 'a tick while a poll waits sends nothing');
  polls[0].reject('preview control is busy');
  await settle();
  preview.followController();
  await settle();
  assert.equal(polls.length, 2, 'the tick after the answer polls again');
  preview.followController();
  polls[1].resolve('held');
  await settle();
  assert.equal(polls.length, 2);
  assert.equal(preview.p.held, true);
  assert.deepEqual(errors, []);
});
