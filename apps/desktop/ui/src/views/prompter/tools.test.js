// The prompter panel's saving against a scripted catalog: what is stored,
// for which project, and when edits count as stored.
import assert from 'node:assert/strict';
import { afterEach, beforeEach, test } from 'node:test';

let saved = [];
let snapshot = null;
let setPrompter = null;
globalThis.window = {
  __CORVANTA_IPC__: {
    async invoke(command, { action, payload }) {
      assert.equal(command, 'studio_catalog');
      if (action === 'get') return snapshot;
      if (action === 'set_prompter') return setPrompter(payload);
      throw `unexpected ${action}`;
    },
  },
};
const { PrompterTools, PROMPTER_SAVE_MS } = await import('./tools.js');

const project = (id, text) => ({ id, prompter: { text, speed: 140 } });
const wait = (ms) => new Promise((r) => setTimeout(r, ms));
let errors = [];
let tools = null;

beforeEach(() => {
  saved = [];
  errors = [];
  snapshot = { currentProject: 'a', projectRecords: [project('a', 'first'), project('b', 'second')] };
  setPrompter = (payload) => saved.push(payload);
  tools = new PrompterTools((e) => errors.push(e));
});
afterEach(() => tools.dispose());

test('typing and switching projects before the pause stores the text in the first project', async () => {
  await tools.load();
  assert.equal(tools.values.text, 'first');
  tools.edit('text', 'typed for a');
  snapshot = { ...snapshot, currentProject: 'b' };
  await tools.load();
  assert.deepEqual(saved.map((p) => [p.projectId, p.text]), [['a', 'typed for a']]);
  assert.equal(tools.values.text, 'second');
  await wait(PROMPTER_SAVE_MS + 100);
  assert.equal(saved.length, 1);
});

test('edits are stored once after the pause; a slow answer to an older save keeps newer edits unsaved', async () => {
  await tools.load();
  tools.edit('text', 'one');
  tools.edit('text', 'one two');
  let answer;
  setPrompter = (payload) => {
    saved.push(payload);
    return new Promise((r) => (answer = r));
  };
  await wait(PROMPTER_SAVE_MS + 100);
  assert.deepEqual(saved.map((p) => [p.text, p.gen]), [['one two', 2]]);
  tools.edit('speed', 90);
  answer();
  await wait(0);
  assert.equal(tools.dirty, true);
  // The catalog's refusal is shown and the edit stays unsaved.
  setPrompter = () => Promise.reject('the prompter speed must be at least 1 word per minute');
  tools.edit('speed', 0);
  await wait(PROMPTER_SAVE_MS + 100);
  assert.deepEqual(errors, ['the prompter speed must be at least 1 word per minute']);
  assert.equal(tools.dirty, true);
});

test('an applied preset replaces unsaved edits and none of them is saved; the flush stores them first', async () => {
  await tools.load();
  tools.edit('text', 'unsaved');
  snapshot = { ...snapshot, projectRecords: [project('a', 'from the preset'), project('b', 'second')] };
  await tools.presetLoaded();
  await wait(PROMPTER_SAVE_MS + 100);
  assert.deepEqual(saved, []);
  assert.equal(tools.values.text, 'from the preset');

  tools.edit('text', 'flushed');
  await tools.flush();
  assert.deepEqual(saved.map((p) => [p.projectId, p.text]), [['a', 'flushed']]);
  assert.equal(tools.dirty, false);
  await wait(PROMPTER_SAVE_MS + 100);
  assert.equal(saved.length, 1);
  await tools.flush();
  assert.equal(saved.length, 1);
});
