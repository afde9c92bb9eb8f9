// The live preview: the next picture asked for many times a second (one ask
// open at a time), every state in which no picture comes, the fit of each
// source, the sentence that says whether the preview matches the recording,
// stills, and the words of an outside controller that may hold the preview.
import { requestScreenCaptureAccess } from '../api/capture.js';
import { copyText } from '../lib/clipboard.js';
import {
  cancelPreview,
  copyStillImage,
  previewFrame,
  previewGstCheck,
  previewToolsCheck,
  restartPreviewNow,
  revealStill,
  savePreviewStill,
  setPreviewMatch,
  setPreviewPresentation,
  syncExternalPreview,
  takeOverPreview,
} from '../api/preview.js';
import {
  FILL_ASPECTS,
  SOURCE_CROPS,
  SOURCE_FITS,
  STORAGE_KEYS,
  setSourceValue,
  sourceValue,
} from '../lib/storage.js';
import { changed } from './core.js';
import {
  CONTROLLER_POLL_MS,
  OPEN_TIMEOUT_MS,
  PREVIEW_POLL_MS,
  TIMED_OUT_LINE,
  aspectNumber,
  fillAspectNumber,
  gstNote,
  matchSentence,
  noteLines,
  readControllerTokens,
} from './preview_model.js';

const platformText = () =>
  typeof navigator === 'undefined' ? '' : `${navigator.platform ?? ''} ${navigator.userAgent ?? ''}`;
export const onLinux = () => /linux/i.test(platformText());

function perSource(key) {
  return {
    fit: sourceValue(STORAGE_KEYS.sourceFit, SOURCE_FITS, 'fit', key),
    crop: sourceValue(STORAGE_KEYS.sourceCrop, SOURCE_CROPS, 'center', key),
    fillAspect: sourceValue(STORAGE_KEYS.sourceFillAspect, FILL_ASPECTS, '16:9', key),
  };
}

const CLEARED = {
  toolsReady: false,
  toolsMissing: false,
  picture: null,
  sharedSource: null,
  note: null,
  cameraNote: null,
  waiting: false,
  shareNeeded: false,
  unavailable: false,
};

export class PreviewControl {
  constructor(studio) {
    this.studio = studio;
    this.core = studio.core;
    this.asking = false;
    this.following = false;
    this.cancelTimeout = null;
    this.sentMatch = null;
    this.core.addGroup('preview', {
      picture: null,
      pictureAspect: null,
      generation: 0,
      waiting: false,
      unavailable: false,
      shareNeeded: false,
      timedOut: false,
      held: false,
      note: null,
      cameraNote: null,
      sharedSource: null,
      retry: 0,
      toolsReady: false,
      toolsMissing: false,
      toolsLine: null,
      copied: false,
      cap: 960,
      still: null,
      match: { matches: false, sentence: 'Preview differs. No picture yet.', fix: null },
      ...perSource('display:any'),
    });
    this.installReactions();
  }

  get p() {
    return this.core.state.preview;
  }

  set(patch) {
    this.core.update('preview', patch);
  }

  get key() {
    return this.core.state.sources.selectedKey;
  }

  start() {
    this.ask();
    this.core.every(PREVIEW_POLL_MS, () => this.ask());
    this.core.every(CONTROLLER_POLL_MS, () => this.followController());
    if (onLinux()) this.checkTools();
    this.present(this.core.state);
    this.armTimeout();
  }

  installReactions() {
    const core = this.core;
    core.react((before, after) => {
      if (before.sources.selectedKey !== after.sources.selectedKey)
        this.set({ ...perSource(after.sources.selectedKey), pictureAspect: null });
      else if (before.studio.scene !== after.studio.scene) this.set({ pictureAspect: null });
    });
    core.react((before, after) => {
      const restartOn = (st) => [st.frame.view, st.studio.scene, st.studio.layout, st.studio.selectedCamera, st.sources.selectedKey];
      const a = restartOn(before);
      const b = restartOn(after);
      if (a.some((v, i) => v !== b[i])) this.ask();
    });
    core.react((before, after) => {
      if (changed(before, after, 'preview', 'fit', 'crop', 'fillAspect') || before.frame.view !== after.frame.view)
        this.present(after);
    });
    core.react((before, after) => {
      const inputs = (st) => [
        st.preview.picture,
        this.permissionDenied(st),
        st.preview.unavailable,
        st.preview.shareNeeded,
        st.preview.waiting,
        st.studio.selectedCamera,
        st.sources.selectedKey,
        st.studio.scene,
        st.preview.retry,
      ];
      const a = inputs(before);
      const b = inputs(after);
      if (a.some((v, i) => v !== b[i])) this.armTimeout();
    });
    core.react((before, after) => this.updateMatch(after));
  }

  // Screen Recording is off, and the scene needs the screen.
  permissionDenied(st = this.core.state) {
    return st.sources.error?.kind === 'permission' && st.studio.scene !== 'camera';
  }

  armTimeout() {
    this.cancelTimeout?.();
    this.cancelTimeout = null;
    if (this.p.timedOut) this.set({ timedOut: false });
    const p = this.p;
    if (p.picture || this.permissionDenied() || p.unavailable || p.shareNeeded || p.waiting) return;
    this.cancelTimeout = this.core.later(OPEN_TIMEOUT_MS, () => this.set({ timedOut: true }));
  }

  async ask() {
    if (this.asking) return;
    this.asking = true;
    try {
      const answer = await previewFrame(this.p.generation);
      this.take(answer);
    } catch {
      // The next tick asks again.
    } finally {
      this.asking = false;
    }
  }

  take(answer) {
    if (!answer) {
      this.set({ waiting: false });
      return;
    }
    const patch = { cameraNote: answer.cameraNote ?? null, sharedSource: answer.sharedSource ?? null };
    const first = noteLines(answer.note).first;
    const jpeg = typeof answer.jpeg === 'string' && answer.jpeg ? answer.jpeg : null;
    if (first === TIMED_OUT_LINE) {
      this.set({ ...patch, picture: null, waiting: false, unavailable: true, note: first });
      return;
    }
    if ((this.p.toolsReady || this.p.toolsMissing) && !jpeg) {
      this.set(patch);
      return;
    }
    if (answer.needsShare) {
      this.set({ ...patch, shareNeeded: true, picture: null, waiting: false, unavailable: false, note: answer.note ?? null });
      return;
    }
    patch.shareNeeded = false;
    if (answer.unavailable) {
      this.set({ ...patch, unavailable: true, waiting: false, note: answer.note || 'Preview stopped.', picture: null });
      return;
    }
    if (answer.waiting) {
      this.set({
        ...patch,
        waiting: true,
        unavailable: false,
        note: answer.note || 'Waiting for screen share permission.',
        picture: null,
      });
      return;
    }
    if (jpeg) {
      this.set({
        ...patch,
        toolsReady: false,
        toolsMissing: false,
        generation: answer.generation ?? this.p.generation,
        unavailable: false,
        waiting: false,
        note: null,
        picture: `data:image/jpeg;base64,${jpeg}`,
      });
      return;
    }
    this.set(patch);
  }

  // A poll waits for the one before it: each may wait on the control lock,
  // and polls sent on every tick would pile up before the other commands.
  async followController() {
    if (this.following) return;
    this.following = true;
    let text;
    try {
      text = await syncExternalPreview();
    } catch {
      // A busy control lock or a failed write: the next tick polls again.
      return;
    } finally {
      this.following = false;
    }
    if (typeof text !== 'string' || !text) return;
    const words = readControllerTokens(text);
    const studio = this.studio;
    if (words.screen) studio.set({ scene: 'screen', cameraOn: false, layout: 'full' });
    for (const clear of words.clears) {
      if (clear === 'stopped') this.set({ ...CLEARED });
      else this.set({ ...CLEARED, retry: this.p.retry + 1 });
    }
    for (const toast of words.toasts) this.core.status(toast);
    if (words.hidePrivate !== null) {
      studio.sources.set({ hidePrivate: words.hidePrivate });
      studio.sources.reread(!words.hidePrivate);
    }
    if (words.hideFinder !== null) studio.sources.set({ hideFinder: words.hideFinder });
    if (words.source) studio.sources.set({ selectedKey: words.source });
    if (words.fit) this.storeFit(words.fit, words.source ?? this.key);
    if (words.held !== null) this.set({ held: words.held });
  }

  storeFit(fit, key = this.key) {
    setSourceValue(STORAGE_KEYS.sourceFit, SOURCE_FITS, key, fit);
    if (key === this.key) this.set({ fit });
  }

  setCrop(crop) {
    setSourceValue(STORAGE_KEYS.sourceCrop, SOURCE_CROPS, this.key, crop);
    this.set({ crop });
  }

  setFillAspect(fillAspect) {
    setSourceValue(STORAGE_KEYS.sourceFillAspect, FILL_ASPECTS, this.key, fillAspect);
    this.set({ fillAspect });
  }

  toggleFit() {
    this.storeFit(this.p.fit === 'fit' ? 'fill' : 'fit');
  }

  present(st) {
    const p = st.preview;
    setPreviewPresentation(p.fit, st.frame.view === 'studio', p.crop, p.fillAspect).catch(() => {});
  }

  updateMatch(st) {
    const p = st.preview;
    const match = matchSentence({
      hasFrame: Boolean(p.picture) && !p.unavailable && !p.waiting,
      recording: st.frame.recording || st.frame.projectRecording,
      fit: st.frame.view === 'studio' ? p.fit : 'fit',
      scene: st.studio.scene,
      layout: st.studio.layout,
      pictureAspect: aspectNumber(p.pictureAspect),
      fillAspect: fillAspectNumber(p.fillAspect),
      composesCamera: !onLinux(),
    });
    const same = (a, b) => a && a.matches === b.matches && a.sentence === b.sentence && a.fix === b.fix;
    if (!same(p.match, match)) this.set({ match });
    if (this.sentMatch && this.sentMatch.matches === match.matches && this.sentMatch.sentence === match.sentence) return;
    this.sentMatch = match;
    setPreviewMatch(match.matches, match.sentence).catch(() => {});
  }

  pictureLoaded(width, height) {
    if (width > 0 && height > 0) this.set({ pictureAspect: `${width} / ${height}` });
  }

  // A new camera: the old picture and its time-out go, and the preview counts a retry.
  cameraPicked() {
    this.set({ picture: null, retry: this.p.retry + 1 });
  }

  cancel() {
    this.set({
      toolsReady: false,
      toolsMissing: false,
      waiting: false,
      picture: null,
      unavailable: true,
      note: 'Preview stopped.',
      held: false,
      sharedSource: null,
    });
    cancelPreview().catch((e) => this.core.report(e));
  }

  async allow() {
    this.set({ timedOut: false, retry: this.p.retry + 1 });
    try {
      await requestScreenCaptureAccess();
      await this.studio.sources.reread();
      await this.restart();
    } catch (e) {
      this.core.report(e);
    }
  }

  restart() {
    this.set({ ...CLEARED, timedOut: false, retry: this.p.retry + 1 });
    return restartPreviewNow().catch((e) => this.core.report(e));
  }

  checkTools() {
    previewToolsCheck().then(
      (answer) => {
        if (answer && typeof answer.line === 'string') this.set({ toolsLine: { line: answer.line, json: String(answer.json ?? '') } });
      },
      () => {},
    );
  }

  async checkAgain() {
    if (onLinux()) this.checkTools();
    try {
      const answer = await previewGstCheck();
      const { missing, note } = gstNote(answer, this.p.note);
      const patch = { waiting: false, picture: null, unavailable: true, note };
      if (missing) Object.assign(patch, { toolsMissing: true });
      else Object.assign(patch, { toolsReady: true, shareNeeded: false });
      this.set(patch);
    } catch (e) {
      this.core.report(e);
    }
  }

  async copyDiagnostics() {
    try {
      await copyText(this.p.toolsLine?.json ?? '');
      this.set({ copied: true });
      this.core.later(1500, () => this.set({ copied: false }));
    } catch (e) {
      this.core.report(e);
    }
  }

  async copyInstall(line) {
    try {
      await copyText(line);
    } catch (e) {
      this.core.report(e);
    }
  }

  async saveStill() {
    try {
      this.set({ still: await savePreviewStill() });
    } catch (e) {
      this.set({ still: null });
      this.core.report(e);
    }
  }

  copyStill() {
    copyStillImage(this.p.still).catch((e) => this.core.report(e));
  }

  copyStillPath() {
    copyText(this.p.still ?? '').catch((e) => this.core.report(e));
  }

  revealStill() {
    revealStill(this.p.still).catch((e) => this.core.report(e));
  }

  takeOver() {
    this.set({ held: false });
    takeOverPreview().catch((e) => this.core.report(e));
  }
}
