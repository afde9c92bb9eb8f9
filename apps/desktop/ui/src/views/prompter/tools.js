// The studio's prompter and mix controls: the current project's script and
// look, edited in the page and stored 800 ms after the last change (or at
// once by "Save script" and before a preset is saved), and its audio mix.
// An edit generation keeps a slow answer to an older save from marking
// newer edits as stored.
import { catalogSnapshot, studioCatalog } from '../../api/catalog.js';
import { createStore } from '../../lib/store.js';
import { currentProject, prompterPayload, readPrompter } from './prompter_model.js';

export const PROMPTER_SAVE_MS = 800;

const editValues = (script) => {
  const { paused: _paused, ...values } = readPrompter(script);
  return values;
};

export class PrompterTools {
  constructor(report) {
    this.report = report;
    this.store = createStore({ snapshot: null, values: editValues(null) });
    this.loadedId = null;
    this.dirty = false;
    this.generation = 0;
    this.pending = null;
    this.timer = null;
  }

  get values() {
    return this.store.get().values;
  }

  get projectId() {
    return currentProject(this.store.get().snapshot)?.id ?? '';
  }

  async load() {
    let snapshot;
    try {
      snapshot = await catalogSnapshot();
    } catch (e) {
      this.report(e);
      return;
    }
    const project = currentProject(snapshot);
    const id = project?.id ?? '';
    const changed = id !== this.loadedId;
    if (changed) {
      this.sendPendingNow();
      this.loadedId = id;
      this.dirty = false;
    }
    const next = { ...this.store.get(), snapshot };
    if (changed || !this.dirty) next.values = editValues(project?.prompter);
    this.store.set(next);
  }

  edit(field, value) {
    this.dirty = true;
    this.generation += 1;
    this.store.set({ ...this.store.get(), values: { ...this.values, [field]: value } });
    const projectId = this.projectId;
    if (!projectId) return;
    clearTimeout(this.timer);
    const pending = { ...prompterPayload(projectId, this.values), gen: this.generation };
    this.pending = pending;
    this.timer = setTimeout(() => {
      if (this.pending !== pending) return;
      this.pending = null;
      this.send(pending);
    }, PROMPTER_SAVE_MS);
  }

  send(payload) {
    return studioCatalog('set_prompter', payload).then(
      () => {
        if (this.generation === payload.gen) this.dirty = false;
      },
      (e) => this.report(e),
    );
  }

  // A save still waiting goes now, to the project it was typed for.
  sendPendingNow() {
    clearTimeout(this.timer);
    const pending = this.pending;
    this.pending = null;
    if (pending) this.send(pending);
  }

  // Stores unsaved edits before a preset takes the studio in; its failure is the caller's.
  async flush() {
    const projectId = this.projectId;
    if (!this.dirty || !projectId) return;
    clearTimeout(this.timer);
    this.pending = null;
    const gen = this.generation;
    await studioCatalog('set_prompter', { ...prompterPayload(projectId, this.values), gen });
    if (this.generation === gen) this.dirty = false;
  }

  async saveScript() {
    try {
      await studioCatalog('set_prompter', prompterPayload(this.projectId, this.values));
      this.dirty = false;
      await this.load();
    } catch (e) {
      this.report(e);
    }
  }

  // An applied preset's script replaces unsaved edits, and none of them is saved.
  presetLoaded() {
    this.dirty = false;
    clearTimeout(this.timer);
    this.pending = null;
    this.generation += 1;
    return this.load();
  }

  async setMix(change) {
    const project = currentProject(this.store.get().snapshot);
    if (!project) return;
    const mix = project.mix ?? {};
    const level = (v) => (typeof v === 'number' ? v : 1);
    const payload = {
      projectId: project.id,
      mic: level(mix.mic),
      micMute: mix.mic_mute === true,
      system: level(mix.system),
      systemMute: mix.system_mute === true,
      camera: level(mix.camera),
      cameraMute: mix.camera_mute === true,
      ...change,
    };
    try {
      await studioCatalog('set_mix', payload);
      await this.load();
    } catch (e) {
      this.report(e);
    }
  }

  dispose() {
    this.sendPendingNow();
  }
}
