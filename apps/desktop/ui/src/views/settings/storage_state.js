// The recording folder and the cloud form, kept by the frame for the life of
// the page: the storage status is asked every 4 s, the first answer fills
// the form, and every change of the cloud form is saved 800 ms after the
// last one. The access key and the secret are never filled from the back
// end and never kept anywhere but in this form.
import {
  chooseStorageFolder,
  copyToCloud,
  revealRecordingFolder,
  setCloudStorage,
  setStorageFolder,
  storageStatus,
} from '../../api/storage.js';
import { publishTake } from '../../api/publish.js';
import { errorText } from '../../bridge.js';
import { createStore } from '../../lib/store.js';
import { nextWarning } from './settings_model.js';

export const STORAGE_POLL_MS = 4000;
export const CLOUD_SAVE_MS = 800;

const CLOUD_FIELDS = ['bucket', 'cloudEnabled', 'endpoint', 'armed', 'accessKey', 'region', 'secret'];

export class StorageState {
  // `frame`: {report, showError, setCameraOverlay, folderChanged}.
  constructor(frame) {
    this.frame = frame;
    this.store = createStore({
      folder: '',
      cloudEnabled: false,
      endpoint: '',
      bucket: '',
      region: 'auto',
      accessKey: '',
      secret: '',
      cloudDetail: '',
      resultNote: null,
      firstSeen: false,
      armed: false,
      primed: false,
    });
    this.warning = null;
    this.saveTimer = null;
    this.pollTimer = null;
    this.alive = false;
  }

  get s() {
    return this.store.get();
  }

  set(patch) {
    const before = this.s;
    const after = { ...before, ...patch };
    this.store.set(after);
    if (CLOUD_FIELDS.some((k) => before[k] !== after[k])) this.cloudChanged();
  }

  start() {
    this.alive = true;
    this.poll();
    this.pollTimer = setInterval(() => this.poll(), STORAGE_POLL_MS);
  }

  stop() {
    this.alive = false;
    clearInterval(this.pollTimer);
    clearTimeout(this.saveTimer);
  }

  // A lasting warning shows once, and again only after it went away.
  remember(warning) {
    const { remembered, show } = nextWarning(warning, this.warning);
    this.warning = remembered;
    if (show) this.frame.showError(remembered);
  }

  async poll() {
    let status;
    try {
      status = await storageStatus();
    } catch (e) {
      // A settings file that cannot be read names no folder: say so, once,
      // rather than show the form as if nothing were wrong.
      if (this.alive) this.remember(errorText(e));
      return;
    }
    if (!this.alive || !status) return;
    this.remember(status.warning);
    const patch = { cloudDetail: String(status.cloud_detail ?? '') };
    if (!this.s.firstSeen) {
      Object.assign(patch, {
        firstSeen: true,
        armed: true,
        folder: String(status.folder ?? ''),
        cloudEnabled: status.cloud_enabled === true,
        endpoint: String(status.endpoint ?? ''),
        bucket: String(status.bucket ?? ''),
        region: String(status.region ?? '') || 'auto',
      });
      if (typeof status.camera_overlay === 'boolean') this.frame.setCameraOverlay?.(status.camera_overlay);
    }
    this.set(patch);
  }

  cloudValues() {
    const s = this.s;
    return {
      cloudEnabled: s.cloudEnabled,
      endpoint: s.endpoint,
      bucket: s.bucket,
      region: s.region,
      accessKeyId: s.accessKey,
      secretAccessKey: s.secret,
    };
  }

  cloudChanged() {
    if (!this.s.armed) return;
    if (!this.s.primed) {
      this.store.set({ ...this.s, primed: true });
      return;
    }
    clearTimeout(this.saveTimer);
    this.saveTimer = setTimeout(() => {
      setCloudStorage(this.cloudValues()).catch((e) =>
        this.frame.showError(`Could not save cloud settings. ${errorText(e)}`),
      );
    }, CLOUD_SAVE_MS);
  }

  folderSaved(status) {
    this.remember(status?.warning);
    this.frame.folderChanged?.();
  }

  // Leaving the folder field saves it, changed or not.
  async leaveFolder() {
    try {
      this.folderSaved(await setStorageFolder(this.s.folder));
    } catch (e) {
      this.frame.showError(`Could not save the folder. ${errorText(e)}`);
    }
  }

  async saveFolder() {
    try {
      this.folderSaved(await setStorageFolder(this.s.folder));
    } catch (e) {
      this.frame.report(e);
    }
  }

  async chooseFolder() {
    try {
      const status = await chooseStorageFolder();
      this.set({ folder: String(status?.folder ?? '') });
      this.folderSaved(status);
    } catch (e) {
      this.frame.report(e);
    }
  }

  revealFolder() {
    revealRecordingFolder().catch((e) => this.frame.report(e));
  }

  async saveCloud() {
    try {
      const status = await setCloudStorage(this.cloudValues());
      this.set({ cloudDetail: String(status?.cloud_detail ?? ''), cloudEnabled: status?.cloud_enabled === true, secret: '' });
    } catch (e) {
      this.frame.report(e);
    }
  }

  async copyTake(path) {
    try {
      this.set({ resultNote: String(await copyToCloud(path)) });
    } catch (e) {
      this.frame.report(e);
    }
  }

  async publish(path, destination) {
    try {
      const outcome = await publishTake(path, destination, []);
      this.set({ resultNote: String(outcome?.detail ?? '') });
    } catch (e) {
      this.frame.report(e);
    }
  }
}
