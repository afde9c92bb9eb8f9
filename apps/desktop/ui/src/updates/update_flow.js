// The update flow of the main page: the feed the page knows, the presenter's
// preferences, and the download and install of a signed update through the
// shell's updater. One flow lives as long as the page; its views (the banner
// and the updates panel) read `state` and call the operations.
//
// `deps` carries everything outside the page's logic, so the flow runs the
// same against the real program and in tests: the commands and services
// (api), the toasts, the clock and the timers.
import {
  ALREADY_CHECKING,
  DEFAULT_PREFS,
  NO_NEWER_BUILD,
  UNREACHABLE,
  autoCheckDue,
  diagnosticsText,
  formatSize,
  laterFeed,
  mergePrefs,
  mismatchError,
  normalizeVersion,
  progressPercent,
  statusLine,
  versionsMatch,
  withSignatureWording,
} from './update_text.js';
import { createStore } from '../lib/store.js';

export const AUTO_CHECK_DELAY_MS = 8000;

const text = (e) => (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e));

export class UpdateFlow {
  constructor(deps) {
    this.deps = deps;
    this.store = createStore({
      version: '',
      feed: null,
      phase: 'idle',
      progress: '',
      downloadSize: '',
      error: '',
      prefs: { ...DEFAULT_PREFS },
      prefsLoaded: false,
      notesOpen: false,
      copied: false,
      settingsRequest: 0,
    });
    this.busy = false;
    this.pending = null; // {rid, version, bytesRid}
    this.downloaded = false;
    this.autoTimer = null;
    this.autoInputs = '';
  }

  get state() {
    return this.store.get();
  }

  watch(fn) {
    return this.store.watch(fn);
  }

  set(patch) {
    this.store.set({ ...this.state, ...patch });
    this.decideAutoCheck();
  }

  setError(message) {
    const t = String(message ?? '');
    this.set({ error: t });
    if (t.trim()) this.deps.toast('error', t);
  }

  clearError() {
    this.set({ error: '' });
  }

  async start() {
    const { api } = this.deps;
    try {
      this.set({ version: String((await api.appVersion()) ?? '') });
    } catch {
      this.set({ version: '' });
    }
    let prefs = this.state.prefs;
    try {
      prefs = mergePrefs(await api.updatePrefs());
    } catch {
      // The defaults stand.
    }
    this.set({ prefs, prefsLoaded: true });
    try {
      const status = await api.updateStatus();
      if (status) this.set({ feed: laterFeed(this.state.feed, status) });
    } catch {
      // No feed yet.
    }
  }

  // The menu's "Check for updates": a check the presenter sees, and the Settings view.
  onCheckUpdateEvent() {
    this.set({ settingsRequest: this.state.settingsRequest + 1 });
    return this.checkNow(true, true);
  }

  // One automatic check 8 s after its inputs say it is due; a change of the
  // inputs decides again and drops a timer that has not fired.
  decideAutoCheck() {
    const { prefsLoaded, prefs, feed } = this.state;
    const inputs = `${prefsLoaded}|${prefs.autoCheck}|${feed?.checkedAt ?? ''}`;
    if (inputs === this.autoInputs) return;
    this.autoInputs = inputs;
    if (this.autoTimer !== null) {
      this.deps.clearTimer(this.autoTimer);
      this.autoTimer = null;
    }
    if (!autoCheckDue({ prefsLoaded, autoCheck: prefs.autoCheck, checkedAt: feed?.checkedAt }, this.deps.now())) return;
    this.autoTimer = this.deps.setTimer(() => {
      this.autoTimer = null;
      this.checkNow(false, false);
    }, AUTO_CHECK_DELAY_MS);
  }

  stop() {
    if (this.autoTimer !== null) this.deps.clearTimer(this.autoTimer);
    this.autoTimer = null;
    this.store.unwatchAll();
  }

  async release() {
    const p = this.pending;
    this.pending = null;
    this.downloaded = false;
    if (!p) return;
    const { api } = this.deps;
    if (p.bytesRid != null) await api.closeResource(p.bytesRid).catch(() => {});
    await api.closeResource(p.rid).catch(() => {});
  }

  async checkNow(manual, announce) {
    const { api, toast } = this.deps;
    if (this.busy) {
      this.setError(ALREADY_CHECKING);
      if (announce) toast('status', ALREADY_CHECKING);
      return;
    }
    this.busy = true;
    this.set({ phase: 'checking', error: '' });
    if (announce) toast('status', 'Checking…');
    let outcome = '';
    let answered = false;
    try {
      if (manual && this.state.prefs.dismissedVersion) {
        const prefs = { ...this.state.prefs, dismissedVersion: '' };
        this.set({ prefs });
        await api.setUpdatePrefs(prefs).catch(() => {});
      }
      let feed;
      try {
        feed = await api.updateFeed();
        answered = true;
        this.set({ feed });
      } catch (e) {
        outcome = text(e);
        this.setError(outcome);
      }
      if (answered) {
        if (feed.status === 'unavailable') {
          outcome = UNREACHABLE;
          this.clearError();
        }
        if (feed.status === 'available' && this.pending && !versionsMatch(this.pending.version, feed.latest)) {
          await this.release();
          this.set({ progress: '', downloadSize: '' });
        }
        if ((feed.status === 'up-to-date' || feed.status === 'newer') && this.pending) {
          await this.release();
          this.set({ progress: '', downloadSize: '' });
        }
        if (feed.status === 'available' && this.state.prefs.autoDownload && !this.downloaded) {
          const ok = await this.download();
          if (!ok && !outcome) outcome = 'The update did not download.';
        }
      }
    } finally {
      this.busy = false;
      if (this.state.phase === 'checking') this.set({ phase: 'idle' });
    }
    if (!announce) return;
    if (outcome && !this.downloaded) toast('status', outcome);
    else if (answered)
      toast('status', statusLine(this.state.feed, this.state.version, this.downloaded ? 'ready' : 'idle'));
  }

  // Answers whether the update's bytes are in.
  async download() {
    const { api } = this.deps;
    if (this.pending && this.downloaded) {
      this.set({ phase: 'ready' });
      return true;
    }
    if (!this.pending) {
      let found;
      try {
        found = await api.updaterCheck();
      } catch (e) {
        this.setError(withSignatureWording(text(e)));
        this.set({ phase: 'idle' });
        return false;
      }
      if (!found) {
        this.setError(NO_NEWER_BUILD);
        this.set({ phase: 'idle' });
        return false;
      }
      this.pending = { rid: found.rid, version: String(found.version ?? ''), bytesRid: null };
    }
    this.set({ phase: 'downloading', progress: 'Downloading…' });
    let total = 0;
    let received = 0;
    const onMessage = (message) => {
      const data = message?.data ?? {};
      if (message?.event === 'Started') {
        total = Number(data.contentLength) || 0;
        if (total > 0) this.set({ downloadSize: formatSize(total), progress: 'Downloading 0%' });
      } else if (message?.event === 'Progress') {
        received += Number(data.chunkLength) || 0;
        if (total > 0) this.set({ progress: `Downloading ${progressPercent(received, total)}%` });
      } else if (message?.event === 'Finished') {
        this.set({ progress: 'Downloaded' });
      }
    };
    const pending = this.pending;
    let channel = null;
    try {
      channel = await api.openChannel(onMessage);
      pending.bytesRid = await api.updaterDownload(pending.rid, channel.name);
    } catch (e) {
      this.setError(withSignatureWording(text(e)));
      this.set({ phase: 'idle', progress: '' });
      if (this.pending === pending) await this.release();
      return false;
    } finally {
      if (channel) channel.close();
    }
    if (this.pending !== pending) return false;
    this.downloaded = true;
    this.set({ phase: 'ready', progress: '' });
    return true;
  }

  async restart() {
    const { api } = this.deps;
    if (this.busy) {
      this.setError(ALREADY_CHECKING);
      return;
    }
    this.busy = true;
    this.clearError();
    try {
      let target = this.state.feed?.latest ?? '';
      const refresh = async () => {
        try {
          const feed = await api.updateFeed();
          this.set({ feed });
          if (normalizeVersion(feed?.latest)) target = feed.latest;
        } catch {
          // The target stays.
        }
      };
      await refresh();
      if (this.pending && !versionsMatch(this.pending.version, target)) {
        await this.release();
        this.set({ progress: '', downloadSize: '' });
      }
      if (!(await this.download())) return;
      if (!versionsMatch(this.pending?.version, target)) {
        await refresh();
        if (!versionsMatch(this.pending?.version, target)) {
          const downloaded = this.pending?.version ?? '';
          await this.release();
          this.set({ progress: '', downloadSize: '', phase: 'idle' });
          this.setError(mismatchError(downloaded, target));
          return;
        }
      }
      if (!this.pending) {
        this.setError(NO_NEWER_BUILD);
        this.set({ phase: 'idle' });
        return;
      }
      this.set({ phase: 'restarting' });
      try {
        await api.updaterInstall(this.pending.rid, this.pending.bytesRid, true);
      } catch (e) {
        this.setError(withSignatureWording(text(e)));
        this.set({ phase: 'ready' });
        return;
      }
      try {
        await api.processRestart();
      } catch (e) {
        this.setError(text(e));
        this.set({ phase: 'ready' });
      }
    } finally {
      this.busy = false;
    }
  }

  later() {
    const latest = this.state.feed?.latest;
    if (latest) return this.savePrefs({ ...this.state.prefs, dismissedVersion: latest });
    return Promise.resolve();
  }

  async savePrefs(prefs) {
    this.set({ prefs });
    try {
      this.set({ prefs: mergePrefs(await this.deps.api.setUpdatePrefs(prefs)) });
    } catch (e) {
      this.setError(text(e));
    }
  }

  async copyDiagnostics() {
    const { feed, version, error } = this.state;
    try {
      await this.deps.copyText(
        diagnosticsText({ feed, version, error, platform: this.deps.platform, firstEndpoint: this.deps.firstEndpoint }),
      );
      this.set({ copied: true });
    } catch (e) {
      this.setError(text(e));
    }
  }

  // The quit and close roads: installs an update already downloaded, only
  // when the presenter allows it and it is still the latest release.
  async installReadyUpdate() {
    if (!this.state.prefs.autoInstall || !this.downloaded || !this.pending) return;
    if (!versionsMatch(this.pending.version, this.state.feed?.latest)) {
      await this.release();
      return;
    }
    try {
      await this.deps.api.updaterInstall(this.pending.rid, this.pending.bytesRid, false);
    } catch (e) {
      this.setError(withSignatureWording(text(e)));
    }
  }

  async onQuitInstall() {
    const { api } = this.deps;
    await api.ackQuit().catch(() => {});
    await this.installReadyUpdate();
    await api.finishQuit().catch(() => {});
  }

  setNotesOpen(open) {
    this.set({ notesOpen: Boolean(open) });
  }
}
