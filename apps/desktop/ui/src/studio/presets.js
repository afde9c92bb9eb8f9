// Studio presets: up to five named snapshots of the whole set-up, loaded
// with a click, added, updated, renamed and deleted. Every answer is the
// catalog's list of presets and the active one.
import { setCameraBubble } from '../api/bubble.js';
import { catalogSnapshot } from '../api/catalog.js';
import { setCapture, setOutputSettings } from '../api/capture.js';
import { applyStudioPreset, deleteStudioPreset, renameStudioPreset, saveStudioPreset } from '../api/presets.js';
import { catalogRevision } from '../lib/catalog_revision.js';
import { bubbleDisplay, clampSize } from './bubble_model.js';
import { edgeOf, readPresetCapture } from './model.js';

export const PRESET_LIMIT = 5;
export const PRESET_SENTENCES = Object.freeze({
  limit: 'Five presets is the limit.',
  noActive: 'Choose a preset to update.',
});

const finite = (v) => typeof v === 'number' && Number.isFinite(v);

export class PresetControl {
  constructor(studio) {
    this.studio = studio;
    this.core = studio.core;
    this.core.addGroup('presets', { list: [], activeId: '', renamingId: null, deletePendingId: null });
  }

  get p() {
    return this.core.state.presets;
  }

  set(patch) {
    this.core.update('presets', patch);
  }

  start() {
    this.read();
    this.core.onStop(catalogRevision.watch(() => this.read()));
  }

  // Reads the presets again (at start and after every catalog change).
  read() {
    catalogSnapshot().then(
      (snapshot) => this.takeList(snapshot),
      () => {},
    );
  }

  takeList(snapshot) {
    this.set({
      list: Array.isArray(snapshot?.presets) ? snapshot.presets : [],
      activeId: typeof snapshot?.activePreset === 'string' ? snapshot.activePreset : '',
    });
  }

  // A preset answer: its list, then every catalog view reloads.
  takeAnswer(snapshot) {
    this.takeList(snapshot);
    this.studio.frame.bumpCatalog?.();
  }

  get active() {
    return this.p.list.find((p) => p.id === this.p.activeId) ?? null;
  }

  async flush() {
    if (this.studio.flushPrompter) await this.studio.flushPrompter();
  }

  async add() {
    if (this.p.list.length >= PRESET_LIMIT) {
      this.core.report(PRESET_SENTENCES.limit);
      return;
    }
    try {
      await this.flush();
      this.takeAnswer(await saveStudioPreset());
    } catch (e) {
      this.core.report(e);
    }
  }

  async update() {
    const active = this.active;
    if (!active) {
      this.core.report(PRESET_SENTENCES.noActive);
      return;
    }
    this.set({ deletePendingId: null });
    const s = this.studio.s;
    const b = this.core.state.bubble;
    try {
      await this.flush();
      await setOutputSettings(edgeOf(s.outputSize), s.fps, s.highQuality);
      await setCameraBubble({
        display_id: b.displayId,
        shape: b.shape,
        x: b.x,
        y: b.y,
        size: b.size,
        mirror: b.mirror,
        border: b.border,
        hidden: b.hidden,
      });
      if (!this.studio.busy) await setCapture({ layout: s.layout, codec: s.codec, restart: false });
      this.takeAnswer(await saveStudioPreset({ id: active.id, name: active.name }));
      this.core.status(`Updated ${active.name}`);
    } catch (e) {
      this.core.report(e);
    }
  }

  async load(id) {
    let answer;
    try {
      answer = await applyStudioPreset(id);
    } catch (e) {
      this.core.report(e);
      return;
    }
    this.takeAnswer(answer);
    this.studio.set({ presetLoad: this.studio.s.presetLoad + 1 });
    this.studio.sources.reread();
    const preset = answer?.preset;
    if (!preset || typeof preset !== 'object') return;
    const studioState = this.studio.s;
    const { patch, layoutChanged, sourceKey } = readPresetCapture(preset, studioState);
    const patches = { studio: patch, sources: { selectedKey: sourceKey } };
    const bubble = preset.bubble;
    if (bubble && typeof bubble.shape === 'string') {
      const b = this.core.state.bubble;
      const layout = layoutChanged ? patch.layout : studioState.layout;
      const display = bubbleDisplay(sourceKey, this.core.state.sources.autoDisplayId);
      const x = finite(bubble.x) ? bubble.x : 1;
      const y = finite(bubble.y) ? bubble.y : 1;
      const bubblePatch = {
        shape: bubble.shape,
        x,
        y,
        size: finite(bubble.size) ? clampSize(bubble.size) : 0.22,
        mirror: bubble.mirror === true,
        border: bubble.border === true,
        hidden: bubble.hidden === true,
      };
      if (layoutChanged || display !== b.displayId) bubblePatch.pendingPreset = { displayId: display, layout, x, y };
      patches.bubble = bubblePatch;
    }
    if (Array.isArray(preset.shapes)) {
      const looks = {};
      for (const entry of preset.shapes) if (entry?.shape && entry?.look) looks[entry.shape] = { ...entry.look, shape: entry.shape };
      patches.bubble = { ...(patches.bubble ?? {}), looks };
    }
    this.core.apply(patches);
    await this.studio.cameraRecheck();
  }

  startRename(id) {
    this.set({ renamingId: id });
  }

  async commitRename(id, name) {
    if (this.p.renamingId !== id) return;
    this.set({ renamingId: null });
    const trimmed = String(name ?? '').trim();
    if (!trimmed) return;
    try {
      this.takeAnswer(await renameStudioPreset(id, trimmed));
      this.core.status(`Renamed ${trimmed}`);
    } catch (e) {
      this.core.report(e);
    }
  }

  cancelRename() {
    this.set({ renamingId: null });
  }

  askDelete(id) {
    this.set({ deletePendingId: id });
  }

  cancelDelete() {
    this.set({ deletePendingId: null });
  }

  async confirmDelete() {
    const id = this.p.deletePendingId;
    if (!id) return;
    const name = this.p.list.find((p) => p.id === id)?.name ?? 'preset';
    this.set({ deletePendingId: null });
    try {
      this.takeAnswer(await deleteStudioPreset(id));
      this.core.status(`Deleted ${name}`);
    } catch (e) {
      this.core.report(e);
    }
  }
}
