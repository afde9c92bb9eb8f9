// The studio of the page: what a take captures (scene, layout, cameras,
// audio, cursor, output and format), the recording transport, and the
// sources, camera bubble, live preview and presets that hang on it. One
// Studio lives as long as the page; every change goes to the back end at
// once and the page shows what it sent.
import {
  captureSupport,
  listCameras,
  listMicrophones,
  pinCamera,
  selectedCamera,
  setCamera,
  setCameraEnabled,
  setCapture,
  setOutputSettings,
  startRecording,
  stopRecording,
  studioPicture,
  switchScene,
  syncCameraOverlay,
} from '../api/capture.js';
import { restartPreviewNow } from '../api/preview.js';
import { BubbleControl } from './bubble.js';
import { StudioCore, changed, whileTrue } from './core.js';
import { SENTENCES, edgeOf, isScene, needsCamera, needsScreen, readPicture } from './model.js';
import { PresetControl } from './presets.js';
import { PreviewControl } from './preview.js';
import { SourceControl } from './sources.js';

function initialStudio() {
  return {
    scene: 'screen',
    cameraOn: false,
    layout: 'pip',
    rememberedLayout: 'pip',
    pendingLayout: null,
    selectedCamera: null,
    codec: 'h264',
    outputSize: '1080p',
    fps: 30,
    highQuality: false,
    microphoneOn: false,
    microphoneIds: [],
    systemAudio: true,
    showCursor: true,
    hideSelf: true,
    liveBubbleOnScreen: true,
    excludedApps: [],
    pictureLoaded: false,
    recordingSeconds: 0,
    hevc: true,
    projectCapture: true,
    wayland: false,
    cameras: [],
    microphones: [],
    presetLoad: 0,
  };
}

export class Studio {
  // `frame`: {report, status, setTakeRecording, reloadLibrary, bumpCatalog, stopStream}.
  constructor(frame) {
    this.frame = frame;
    this.core = new StudioCore(
      {
        studio: initialStudio(),
        frame: { view: 'studio', recording: false, projectRecording: false, live: false },
      },
      { report: frame.report, status: frame.status },
    );
    this.store = this.core.store;
    this.serial = Promise.resolve();
    this.initialPair = null;
    this.sources = new SourceControl(this);
    this.bubble = new BubbleControl(this);
    this.preview = new PreviewControl(this);
    this.presets = new PresetControl(this);
    this.flushPrompter = null;
    this.installReactions();
  }

  get s() {
    return this.core.state.studio;
  }

  get f() {
    return this.core.state.frame;
  }

  // A take or a project recording runs.
  get busy() {
    return this.f.recording || this.f.projectRecording;
  }

  set(patch) {
    this.core.update('studio', patch);
  }

  // The frame's flags: the current view, the recordings and the live stream.
  setFrame(patch) {
    this.core.update('frame', patch);
  }

  // Scene changes, camera switches and camera picks run one after the other.
  inOrder(fn) {
    const run = this.serial.then(fn, fn);
    this.serial = run.then(
      () => {},
      () => {},
    );
    return run;
  }

  installReactions() {
    const core = this.core;
    core.react((before, after) => {
      if (!after.studio.pictureLoaded || !changed(before, after, 'studio', 'outputSize', 'fps', 'highQuality')) return;
      const s = after.studio;
      setOutputSettings(edgeOf(s.outputSize), s.fps, s.highQuality).catch(() => {});
    });
    core.react((before, after) => {
      if (!before.frame.recording && after.frame.recording) this.set({ recordingSeconds: 0 });
    });
    whileTrue(core, (st) => st.frame.recording, 1000, () => this.set({ recordingSeconds: this.s.recordingSeconds + 1 }));
    // The live bubble on screen follows the studio while anything records.
    whileTrue(
      core,
      (st) => st.frame.recording || st.frame.projectRecording,
      80,
      () => syncCameraOverlay().catch(() => {}),
    );
  }

  start() {
    this.readPicture();
    this.frame.reloadLibrary?.();
    captureSupport().then(
      (support) => {
        const patch = {
          hevc: support?.hevc === true,
          projectCapture: support?.project === true,
          wayland: support?.wayland === true,
        };
        if (!this.s.pictureLoaded && typeof support?.hide_self === 'boolean') patch.hideSelf = support.hide_self;
        if (!patch.hevc) patch.codec = 'h264';
        this.set(patch);
      },
      () => {},
    );
    listCameras().then(
      (cameras) => {
        const list = Array.isArray(cameras) ? cameras : [];
        this.set({ cameras: list });
        this.cameraRecheck(list);
      },
      () => {
        this.set({ cameras: [] });
        this.cameraRecheck([]);
      },
    );
    listMicrophones().then(
      (mics) => this.set({ microphones: Array.isArray(mics) ? mics : [] }),
      () => this.set({ microphones: [] }),
    );
    this.sources.start();
    this.bubble.start();
    this.preview.start();
    this.presets.start();
  }

  stop() {
    this.core.stop();
  }

  async readPicture() {
    try {
      const { patch, pair } = readPicture(await studioPicture(), this.s);
      this.initialPair = pair;
      this.set(patch);
    } catch {
      // The page keeps its own start values.
    }
    this.set({ pictureLoaded: true });
    const { scene, layout } = this.initialPair ?? this.s;
    if (needsCamera(layout)) this.set({ rememberedLayout: layout });
    if (scene === 'screen' && needsCamera(layout)) {
      try {
        await setCapture({ layout: 'full', persist: false, restart: false });
        this.set({ layout: 'full' });
      } catch {
        // The stored layout stays.
      }
    }
  }

  // The selected camera, or the first one pinned when none is chosen yet.
  async cameraRecheck(list) {
    try {
      let index = await selectedCamera();
      if (index === null || index === undefined) {
        const cameras = list ?? (await listCameras());
        const first = Array.isArray(cameras) ? cameras[0] : null;
        if (!first) return;
        index = await pinCamera(first.index);
      }
      if (typeof index === 'number') this.set({ selectedCamera: index });
    } catch (e) {
      this.core.report(e);
    }
  }

  // set_capture with the fields, then the camera re-check; a failure is the caller's.
  async captureChange(fields) {
    await setCapture(fields);
    await this.cameraRecheck();
  }

  sceneChange(scene) {
    return this.inOrder(async () => {
      if (this.busy) {
        this.core.report(SENTENCES.sceneWhileRecording);
        return false;
      }
      if (this.f.live) {
        this.core.report(SENTENCES.sceneWhileLive);
        return false;
      }
      try {
        const { layout, rememberedLayout } = this.s;
        if (scene === 'screen' && needsCamera(layout)) {
          this.set({ rememberedLayout: layout });
          await this.captureChange({ layout: 'full', persist: false, restart: false });
          this.set({ layout: 'full' });
        } else if (scene !== 'screen' && rememberedLayout && layout === 'full') {
          await this.captureChange({ layout: rememberedLayout, persist: false, restart: false });
          this.set({ layout: rememberedLayout });
        }
        const now = await switchScene(scene);
        const inForce = isScene(now) ? now : scene;
        this.set({ scene: inForce, cameraOn: inForce !== 'screen' });
        return true;
      } catch (e) {
        this.core.report(e);
        return false;
      }
    });
  }

  // A Scene chip: any layout waiting for a camera scene is dropped first.
  pickScene(scene) {
    this.set({ pendingLayout: null });
    return this.sceneChange(scene);
  }

  // Clicking the place of a camera layout while only the screen records.
  togglePending(layout) {
    if (this.busy || this.f.live) return;
    this.set({ pendingLayout: this.s.pendingLayout === layout ? null : layout });
  }

  async switchPending(target) {
    const layout = this.s.pendingLayout;
    if (!layout) return;
    this.set({ pendingLayout: null });
    const keep = target !== 'screen' && !(target === 'camera' && needsScreen(layout));
    if (keep) this.set({ rememberedLayout: layout });
    const ok = await this.sceneChange(target);
    if (!ok || !keep) return;
    try {
      await this.captureChange({ layout });
      this.set({ layout });
    } catch (e) {
      this.core.report(e);
    }
  }

  async pickLayout(layout) {
    try {
      await this.captureChange({ layout });
      this.set({ layout });
    } catch (e) {
      this.core.report(e);
    }
  }

  cameraSwitch() {
    return this.inOrder(async () => {
      if (this.busy) {
        this.core.report(SENTENCES.cameraWhileRecording);
        return;
      }
      const on = !this.s.cameraOn;
      try {
        const { layout, rememberedLayout } = this.s;
        if (!on && needsCamera(layout)) {
          this.set({ rememberedLayout: layout });
          await this.captureChange({ layout: 'full', persist: false, restart: false });
          this.set({ layout: 'full' });
        } else if (on && layout === 'full' && rememberedLayout) {
          await this.captureChange({ layout: rememberedLayout, persist: false, restart: false });
          this.set({ layout: rememberedLayout });
        }
        const scene = await setCameraEnabled(on);
        this.set({ cameraOn: on, ...(isScene(scene) ? { scene } : {}) });
        if (!this.s.wayland) await restartPreviewNow();
      } catch (e) {
        this.core.report(e);
      }
    });
  }

  cameraPick(index) {
    return this.inOrder(async () => {
      if (this.busy) {
        this.core.report(SENTENCES.cameraWhileRecording);
        return;
      }
      try {
        const { layout, rememberedLayout } = this.s;
        if (layout === 'full' && rememberedLayout) {
          await this.captureChange({ layout: rememberedLayout, persist: false, restart: false });
          this.set({ layout: rememberedLayout });
        }
        const scene = await setCamera(index);
        this.set({ selectedCamera: index, cameraOn: true, ...(isScene(scene) ? { scene } : {}) });
        this.preview.cameraPicked();
        if (!this.s.wayland) await restartPreviewNow();
      } catch (e) {
        this.core.report(e);
      }
    });
  }

  async toggleCursor() {
    if (this.busy) {
      this.core.report(SENTENCES.cursorWhileRecording);
      return;
    }
    const old = this.s.showCursor;
    this.set({ showCursor: !old });
    try {
      await setCapture({ showCursor: !old });
    } catch (e) {
      this.set({ showCursor: old });
      this.core.report(e);
    }
  }

  toggleHideSelf() {
    const next = !this.s.hideSelf;
    this.set({ hideSelf: next });
    setCapture({ hideSelf: next }).catch(() => {});
  }

  async toggleLiveBubble() {
    if (this.busy) return;
    const old = this.s.liveBubbleOnScreen;
    this.set({ liveBubbleOnScreen: !old });
    try {
      await setCapture({ cameraOverlay: !old, restart: false });
    } catch (e) {
      this.set({ liveBubbleOnScreen: old });
      this.core.report(e);
    }
  }

  async pickCodec(codec) {
    this.set({ codec });
    try {
      await this.captureChange({ codec });
    } catch (e) {
      this.core.report(e);
    }
  }

  setOutput(patch) {
    this.set(patch);
  }

  // A take: `layout` for a take in one layout, or null.
  async startTake(layout = null) {
    const s = this.s;
    try {
      const answer = await startRecording({
        quick: this.f.view === 'quick' && layout === null,
        layout,
        longEdge: edgeOf(s.outputSize),
        fps: s.fps,
        highQuality: s.highQuality,
      });
      const recording = answer === 'recording' || answer === 'already recording';
      this.frame.setTakeRecording(recording);
      this.setFrame({ recording });
      if (answer === 'recording') this.set({ recordingSeconds: 0 });
      return recording;
    } catch (e) {
      this.core.report(e);
      return false;
    }
  }

  async stopTake() {
    try {
      await stopRecording();
      this.frame.setTakeRecording(false);
      this.setFrame({ recording: false });
      this.frame.reloadLibrary?.();
      return true;
    } catch (e) {
      this.core.report(e);
      return false;
    }
  }

  // The transport's button: stop a running take, else start one.
  recordOrStop() {
    return this.f.recording ? this.stopTake() : this.startTake(null);
  }
}
