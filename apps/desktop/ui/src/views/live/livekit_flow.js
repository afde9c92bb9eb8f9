// The LiveKit ingress panel of Go Live: creates, reuses, forgets and deletes
// the ingress the program keeps, lists the project's ingresses and shows the
// current one's state. It lives as long as the page; it fills the Go Live
// form's endpoint and bearer token through `deps.form`.

import { createStore } from '../../lib/store.js';

export const INGRESS_NAME = 'corvanta';
export const INSTALL_SENTENCE =
  'Install the LiveKit CLI (lk) and set LIVEKIT_URL, LIVEKIT_API_KEY, and LIVEKIT_API_SECRET. Nothing was published.';
const NAMES_MISSING_TOOL = 'Install the LiveKit CLI (lk)';

const text = (e) => (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e ?? ''));

// One formatter for every row (a new one per call is heavy), made on first use.
let ingressFormat;

// Local date and time: short month, day, hour and two-digit minute.
export function ingressTime(ms) {
  const n = Number(ms) || 0;
  if (!n) return '';
  ingressFormat ??= new Intl.DateTimeFormat(undefined, { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
  const d = new Date(n);
  // The formatter throws on an invalid date, where toLocaleString said so.
  return Number.isNaN(d.getTime()) ? 'Invalid Date' : ingressFormat.format(d);
}

// The style of an ingress state: error, publishing, buffering, inactive or plain.
export function ingressStateLook(state) {
  const s = String(state ?? '').toUpperCase();
  if (s.includes('ERROR') || s.includes('FAIL')) return 'is-error';
  if (s.includes('PUBLISH')) return 'is-publishing';
  if (s.includes('BUFFER')) return 'is-buffering';
  if (s.includes('INACTIVE')) return 'is-inactive';
  return '';
}

export const transcodingText = (on) => (on === true ? 'Transcoding on' : 'Transcoding off');

// The status button's text: the state and the transcoding as last reported.
export function ingressStatusText(status, transcoding) {
  if (!status && (transcoding === null || transcoding === undefined)) return 'Refresh status';
  return status ? `${status} · ${transcodingText(transcoding)}` : transcodingText(transcoding);
}

export class IngressFlow {
  // deps: {api, report(text), toast(text), form: {fill(url, key), clearProbeTarget()}}
  constructor(deps) {
    this.deps = deps;
    this.store = createStore({
      room: INGRESS_NAME,
      transcode: false,
      busy: false,
      saved: false,
      current: '',
      savedName: '',
      savedCreated: 0,
      confirmDelete: false,
      status: '',
      statusTranscoding: null,
      ingresses: [],
      listError: '',
      showInstall: false,
    });
    this.statusRequest = 0;
  }

  get state() {
    return this.store.get();
  }

  watch(fn) {
    return this.store.watch(fn);
  }

  set(patch) {
    const before = this.state.current;
    this.store.set({ ...this.state, ...patch });
    if (this.state.current !== before) this.refreshStatus(this.state.current);
  }

  async start() {
    try {
      this.applySaved(await this.deps.api.livekitIngressSaved());
    } catch {
      // Without a saved ingress the panel starts empty.
    }
  }

  applySaved(answer) {
    const id = String(answer?.ingress_id ?? '');
    this.set({
      current: id,
      saved: id !== '',
      savedName: String(answer?.name ?? ''),
      savedCreated: Number(answer?.created_ms) || 0,
    });
  }

  setRoom(room) {
    this.set({ room });
  }

  setTranscode(on) {
    this.set({ transcode: Boolean(on) });
  }

  setConfirmDelete(on) {
    this.set({ confirmDelete: Boolean(on) });
  }

  // Create, reuse and delete: the install note follows the error, which the view reports.
  failed(error) {
    const t = text(error);
    this.set({ showInstall: t.includes(NAMES_MISSING_TOOL) });
    this.deps.report(t);
  }

  async create() {
    if (this.state.busy) return;
    this.set({ busy: true });
    try {
      const answer = await this.deps.api.createLivekitIngress({
        name: INGRESS_NAME,
        room: this.state.room.trim() || INGRESS_NAME,
        enableTranscoding: this.state.transcode,
      });
      this.set({ showInstall: false, saved: this.state.saved || answer?.saved === true });
      this.deps.form.fill(String(answer?.url ?? ''), String(answer?.stream_key ?? ''));
      if (answer?.saved === true && answer?.ingress_id) {
        this.set({ current: String(answer.ingress_id), savedName: INGRESS_NAME });
        this.deps.api.livekitIngressSaved().then(
          (saved) => this.applySaved(saved),
          () => {},
        );
      }
      if (answer?.save_error) this.deps.report(String(answer.save_error));
      this.deps.form.clearProbeTarget();
      this.refreshList();
    } catch (error) {
      this.failed(error);
    } finally {
      this.set({ busy: false });
    }
  }

  async reuse() {
    if (this.state.busy) return;
    this.set({ busy: true });
    try {
      const answer = await this.deps.api.reuseLivekitIngress();
      this.set({ showInstall: false });
      this.deps.form.fill(String(answer?.url ?? ''), String(answer?.stream_key ?? ''));
      this.deps.form.clearProbeTarget();
    } catch (error) {
      this.failed(error);
    } finally {
      this.set({ busy: false });
    }
  }

  forgotten() {
    return { saved: false, current: '', savedName: '', savedCreated: 0, confirmDelete: false };
  }

  async forget() {
    try {
      await this.deps.api.forgetSavedLivekitIngress();
      this.set(this.forgotten());
    } catch (error) {
      this.deps.report(text(error));
    }
  }

  async deleteCurrent() {
    if (this.state.busy) return;
    this.set({ busy: true });
    try {
      await this.deps.api.deleteLivekitIngress(this.state.current);
      this.set({ showInstall: false, ...this.forgotten() });
      this.refreshList();
    } catch (error) {
      this.failed(error);
    } finally {
      this.set({ busy: false });
    }
  }

  // Only the latest request changes the status; older answers are dropped.
  async refreshStatus(id = this.state.current) {
    const request = ++this.statusRequest;
    if (!id) {
      this.set({ status: '', statusTranscoding: null });
      return;
    }
    try {
      const answer = await this.deps.api.livekitIngressStatus(id);
      if (request !== this.statusRequest) return;
      const t = answer?.transcoding;
      this.set({ status: String(answer?.status ?? ''), statusTranscoding: t === true || t === false ? t : null });
      if (answer?.error) this.deps.toast(String(answer.error));
    } catch {
      if (request !== this.statusRequest) return;
      this.set({ status: '', statusTranscoding: null });
      this.deps.toast('Status unavailable');
    }
  }

  async refreshList() {
    try {
      const rows = await this.deps.api.listLivekitIngresses();
      this.set({ ingresses: Array.isArray(rows) ? rows : [], listError: '' });
    } catch (error) {
      const t = text(error);
      this.set({ ingresses: [], listError: t, showInstall: t.includes(NAMES_MISSING_TOOL) });
    }
  }

  // After going live on a LiveKit endpoint.
  afterLive() {
    this.refreshStatus(this.state.current);
    this.refreshList();
  }

  async openDocs() {
    try {
      await this.deps.api.openLivekitCliDocs();
    } catch (error) {
      this.deps.report(text(error));
    }
  }
}
