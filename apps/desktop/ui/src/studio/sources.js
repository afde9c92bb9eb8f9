// What a take captures: the display or window, system audio, the
// microphones and the applications kept out of the capture. The listing is
// read again whenever it may have changed, and an answer to an older
// reading is dropped.
import { studioCatalog } from '../api/catalog.js';
import {
  listSources,
  openScreenRecordingSettings,
  requestScreenCaptureAccess,
  screenCaptureAccess,
  setCapture,
  setDisplayName,
  setSource,
  setSourcePin,
  setWindowName,
  windowThumbnail,
} from '../api/capture.js';
import { savedPreviewSource } from '../api/preview.js';
import { processRestart } from '../api/services.js';
import { errorText } from '../bridge.js';
import { whileTrue } from './core.js';
import {
  AUTO_KEY,
  SOURCE_SENTENCES,
  isDisplay,
  isWindow,
  listingErrorKind,
  readListing,
  sourceKey,
} from './sources_model.js';

export const RETRY_MS = 2000;
export const THUMB_MS = 8000;

export class SourceControl {
  constructor(studio) {
    this.studio = studio;
    this.core = studio.core;
    this.request = 0;
    this.firstRead = false;
    this.thumbs = new Map();
    this.thumbGeneration = 0;
    this.core.addGroup('sources', {
      list: [],
      selectedKey: AUTO_KEY,
      autoDisplayId: null,
      autoLabel: 'Auto',
      error: null,
      hidePrivate: true,
      hideFinder: false,
      filter: '',
      displaysOpen: true,
      windowsOpen: false,
      hideOpen: true,
    });
    // While the listing fails, it is asked again every 2 s.
    whileTrue(this.core, (st) => st.sources.error !== null, RETRY_MS, () => this.reread());
  }

  get s() {
    return this.core.state.sources;
  }

  set(patch) {
    this.core.update('sources', patch);
  }

  start() {
    this.reread();
    const onFocus = () => this.reread();
    window.addEventListener('focus', onFocus);
    this.core.onStop(() => window.removeEventListener('focus', onFocus));
  }

  async reread(includePrivate) {
    this.thumbs.clear();
    this.thumbGeneration += 1;
    this.request += 1;
    const mine = this.request;
    const stale = () => mine !== this.request;
    const priv = includePrivate ?? !this.s.hidePrivate;
    let access = null;
    try {
      access = await screenCaptureAccess();
      if (stale()) return;
      if (access?.granted === false) {
        this.set({ list: [], error: { kind: 'permission', text: SOURCE_SENTENCES.permissionOff } });
        return;
      }
      const listing = readListing(await listSources(priv));
      if (stale()) return;
      this.set({
        list: listing.sources,
        autoDisplayId: listing.autoDisplayId,
        error: null,
        ...(listing.auto ? { autoLabel: listing.auto } : {}),
      });
      if (!this.firstRead) {
        this.firstRead = true;
        await this.restoreSaved(priv);
      }
    } catch (e) {
      if (stale()) return;
      this.set({ list: [], error: { kind: listingErrorKind(access?.granted), text: errorText(e) } });
    }
  }

  // The source the preview showed last time, once per page.
  async restoreSaved(includePrivate) {
    let key = AUTO_KEY;
    try {
      key = await savedPreviewSource(includePrivate);
    } catch {
      key = AUTO_KEY;
    }
    if (typeof key !== 'string' || key === AUTO_KEY) return;
    const source = this.s.list.find((s) => sourceKey(s) === key);
    if (!source) return;
    try {
      await setSource(isWindow(source) ? 'window' : 'display', source.id);
      this.set({ selectedKey: sourceKey(source) });
    } catch {
      // The automatic display stays.
    }
  }

  refused() {
    if (!this.studio.busy) return false;
    this.core.report(SOURCE_SENTENCES.sourceWhileRecording);
    return true;
  }

  async pick(source) {
    if (this.refused()) return;
    try {
      if (isDisplay(source)) {
        await studioCatalog('set_preset_displays', { displays: [source.id], bubble: source.id });
        await setSource('display', source.id);
      } else {
        await setSource('window', source.id);
      }
      this.set({ selectedKey: sourceKey(source) });
    } catch (e) {
      this.core.report(e);
    }
  }

  async pickAuto() {
    if (this.refused()) return;
    try {
      await studioCatalog('set_preset_displays', { displays: [], bubble: null });
      await setSource('any', 0);
      this.set({ selectedKey: AUTO_KEY });
    } catch (e) {
      this.core.report(e);
    }
  }

  // The first visible window that matches the filter.
  pickFirstWindow(visible) {
    const first = visible.find(isWindow);
    this.set({ windowsOpen: true });
    if (first) this.pick(first);
  }

  async pin(source) {
    try {
      await setSourcePin(isWindow(source) ? 'window' : 'display', source.id, !source.pinned);
    } catch (e) {
      this.core.report(e);
    }
    this.reread();
  }

  async rename(source, name) {
    try {
      if (isWindow(source)) {
        await setWindowName(source.id, name);
        await this.reread();
      } else {
        await setDisplayName(source.id, name);
        await this.reread();
        this.studio.frame.bumpCatalog?.();
      }
    } catch (e) {
      this.core.report(e);
    }
  }

  // A cached window picture younger than 8 s, or null.
  cachedThumbnail(id) {
    const hit = this.thumbs.get(id);
    return hit && Date.now() - hit.time < THUMB_MS ? hit.image : null;
  }

  // Answers the picture, or null when the sources were read again meanwhile.
  async thumbnail(id) {
    const generation = this.thumbGeneration;
    const image = await windowThumbnail(id);
    if (generation !== this.thumbGeneration) return null;
    this.thumbs.set(id, { image, time: Date.now() });
    return image;
  }

  async allowScreenRecording() {
    try {
      await requestScreenCaptureAccess();
    } catch (e) {
      this.core.report(e);
    }
    this.reread();
  }

  openSettings() {
    openScreenRecordingSettings().catch((e) => this.core.report(e));
  }

  quitAndReopen() {
    processRestart().catch((e) => this.core.report(e));
  }

  toggleHidePrivate() {
    const hidePrivate = !this.s.hidePrivate;
    this.set({ hidePrivate });
    this.reread(!hidePrivate);
  }

  toggleHideFinder() {
    this.set({ hideFinder: !this.s.hideFinder });
  }

  async toggleSystemAudio() {
    if (this.studio.busy) {
      this.core.report(SOURCE_SENTENCES.audioWhileRecording);
      return;
    }
    const old = this.studio.s.systemAudio;
    this.studio.set({ systemAudio: !old });
    try {
      await setCapture({ systemAudio: !old });
    } catch (e) {
      this.studio.set({ systemAudio: old });
      this.core.report(e);
    }
  }

  async toggleMicrophone(id) {
    if (this.studio.busy) {
      this.core.report(SOURCE_SENTENCES.micsWhileRecording);
      return;
    }
    const { microphoneIds: oldIds, microphoneOn: oldOn } = this.studio.s;
    const ids = oldIds.includes(id) ? oldIds.filter((m) => m !== id) : [...oldIds, id];
    this.studio.set({ microphoneIds: ids, microphoneOn: ids.length > 0 });
    try {
      await setCapture({ microphoneIds: ids });
    } catch (e) {
      this.studio.set({ microphoneIds: oldIds, microphoneOn: oldOn });
      this.core.report(e);
    }
  }

  async toggleHiddenApp(name) {
    if (this.studio.busy) {
      this.core.report(SOURCE_SENTENCES.hideWhileRecording);
      return;
    }
    if (this.studio.f.live) {
      this.core.report(SOURCE_SENTENCES.hideWhileLive);
      return;
    }
    const old = this.studio.s.excludedApps;
    const lower = name.toLowerCase();
    const next = old.some((a) => a.toLowerCase() === lower)
      ? old.filter((a) => a.toLowerCase() !== lower)
      : [...old, name];
    this.studio.set({ excludedApps: next });
    try {
      await setCapture({ excludeApps: next });
    } catch (e) {
      this.studio.set({ excludedApps: old });
      this.core.report(e);
    }
  }
}
