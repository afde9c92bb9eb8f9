// Go Live: the destination form, the saved destinations and their tests, the
// stream's start and stop with its clock and statistics, and the share
// fields. One flow lives as long as the page (the live flag, the statistics
// poll and the form outlive the view); the view reads `state` and calls the
// operations.
//
// `deps` carries everything outside the page's logic: the commands (api), the
// frame's error reporter, plain error toasts, the local storage, the clock
// and timers, the clipboard, `context()` with what other views own (the
// recording flags, the studio's output settings, the selected take), and
// `moveLegacy()`, the page's one move of its former list (a move of the
// flow's own when missing).
import { SHORTCUT_ACTIONS, matchesAccelerator } from '../../lib/shortcuts.js';
import { createStore } from '../../lib/store.js';
import {
  composeStreamAddress,
  isRtmpAddress,
  isStreamAddress,
  liveClockText,
  probeSummary,
  splitStreamAddress,
  streamDisplayAddress,
  streamProtocolLabel,
  streamServerAddress,
  testPassed,
} from '../../lib/stream_text.js';
import { IngressFlow } from './livekit_flow.js';

export const INITIAL_STATS = Object.freeze({ reconnecting: false, retries: 0, bitrateKbps: 0, droppedFrames: 0 });
export const SAVE_REFUSED = 'Enter an rtmp://, rtmps://, or https:// address before saving a destination.';
export const HTTPS_NEEDED = 'Enter an https:// address.';
export const STREAM_STOPPED = 'The stream stopped';
export const DEFAULT_SHARE_BASE = 'https://share.corvanta.app';
const STALE_MS = 1440 * 60 * 1000;
const OUTPUT_LONG_EDGE = { '720p': 1280, '1080p': 1920, '1440p': 2560, '4k': 3840 };
export const DEFAULT_STUDIO = Object.freeze({ scene: 'screen', outputSize: '1080p', fps: 30, highQuality: false });

export const WHIP_PROVIDERS = [
  {
    id: 'cloudflare',
    label: 'Cloudflare Stream',
    template: 'https://customer-<code>.cloudflarestream.com/<broadcast-secret>/webRTC/publish',
    hint: 'The broadcast secret is in the URL. Leave the bearer token blank unless Cloudflare gave you one.',
  },
  {
    id: 'livekit',
    label: 'LiveKit',
    template: null,
    hint: 'Paste the WHIP URL from your LiveKit ingress. A project hostname ending in /rtc/whip is not an ingress.',
  },
  {
    id: 'dolby',
    label: 'Dolby',
    template: 'https://director.millicast.com/api/whip/<stream-name>',
    hint: 'Put the publish token in the bearer token field.',
  },
];
export const CUSTOM_HINT = 'Cloudflare Stream, LiveKit, and Dolby use an endpoint URL and a bearer token.';

const text = (e) => (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e ?? ''));

export const outputLongEdge = (size) => OUTPUT_LONG_EDGE[size] ?? 1920;

// Whether a text reads as a web address with scheme http or https and a host.
export function isWebAddress(value) {
  try {
    const url = new URL(String(value ?? '').trim());
    return (url.protocol === 'http:' || url.protocol === 'https:') && url.hostname !== '';
  } catch {
    return false;
  }
}

// What a paste into the destination field becomes: {protocol, address, key}
// (key undefined: unchanged), or null for an ordinary paste.
export function pastedDestination(pasted) {
  const t = String(pasted ?? '').trim();
  const split = splitStreamAddress(t);
  if (split) return { protocol: 'rtmp', address: split.url, key: split.key };
  if (/^https?:\/\//i.test(t)) return { protocol: 'whip', address: t, key: undefined };
  if (/^rtmps?:\/\//i.test(t)) return { protocol: 'rtmp', address: t, key: undefined };
  return null;
}

// The destinations of the page's former list, named as they are moved: the
// trimmed name or "Destination", made unique (without regard to case, also
// against the names already `saved`) by " 2", " 3"... Entries without a name
// or an address are skipped, and so are addresses that cannot be saved and
// addresses already saved or moved; the address is sent in its server form.
// Run again over what an interrupted move left, it moves only the rest.
export function legacyMoves(list, saved = []) {
  if (!Array.isArray(list)) return [];
  const taken = new Set(saved.map((d) => String(d?.name ?? '').toLowerCase()));
  const held = new Set(saved.map((d) => d?.url));
  const moves = [];
  for (const entry of list) {
    const name = typeof entry?.name === 'string' ? entry.name : '';
    const url = typeof entry?.url === 'string' ? entry.url : '';
    if (!name || !url) continue;
    const server = streamServerAddress(url);
    if (!savableServerAddress(server) || held.has(server)) continue;
    const base = name.trim() || 'Destination';
    let unique = base;
    for (let n = 2; taken.has(unique.toLowerCase()); n += 1) unique = `${base} ${n}`;
    taken.add(unique.toLowerCase());
    held.add(server);
    moves.push({ name: unique, url: server });
  }
  return moves;
}

// Moves the former list to the program and then drops it from local storage.
// The key goes only once every entry is saved, so a move that fails or is cut
// short by a reload leaves it for the next page start, which moves the rest.
export async function moveLegacyDestinations({ api, storage }) {
  const legacy = storage.readLegacy(storage.keys.streamPresets);
  if (legacy === null) return;
  const saved = await api.listStreamPresets();
  for (const { name, url } of legacyMoves(legacy, Array.isArray(saved) ? saved : [])) await api.saveStreamPreset(name, url);
  storage.removeKey(storage.keys.streamPresets);
}

// The move, started by whoever asks first and shared by every later caller
// (the page holds one for its lifetime, so it runs once per page start).
export function legacyMover(deps) {
  let moving = null;
  return () => {
    moving ??= moveLegacyDestinations(deps);
    return moving;
  };
}

export function savableServerAddress(url) {
  return /^(rtmps?|https?):\/\//.test(url) && url !== 'rtmp://' && url !== 'rtmps://';
}

// "2 passed, 1 failed. Desk RTMP passed, ..." after a batch of tests.
export function batchNoteText(results) {
  const passed = results.filter((r) => r.passed).length;
  const items = results.map((r) => `${r.name} ${streamProtocolLabel(r.url)} ${r.passed ? 'passed' : 'failed'}`);
  return `${passed} passed, ${results.length - passed} failed. ${items.join(', ')}`;
}

export const failedDestinations = (list) => list.filter((d) => d.lastTest && !testPassed(d.lastTest));

export const staleDestinations = (list, nowMs) =>
  list.filter((d) => !(Number(d.lastTestUnixMs) > 0) || nowMs - Number(d.lastTestUnixMs) > STALE_MS);

// What the footer's live line shows and copies: the address without its key.
export const liveAddress = (address) => streamServerAddress(address) || streamDisplayAddress(address);

export class GoLiveFlow {
  constructor(deps) {
    this.deps = deps;
    const { storage } = deps;
    this.moveLegacy = deps.moveLegacy ?? legacyMover(deps);
    this.store = createStore({
      protocol: 'rtmp',
      address: '',
      key: '',
      provider: '',
      undo: null,
      keyVisible: false,
      keyStatus: 'missing',
      destinations: [],
      presetName: '',
      autoTest: storage.readFlag(storage.keys.autoTest),
      retestStale: storage.readFlag(storage.keys.retestStale),
      staleDone: false,
      batchNote: null,
      lastTest: null,
      probe: null,
      probeDetail: null,
      detailOpen: false,
      probeTarget: null,
      live: false,
      stats: INITIAL_STATS,
      liveSeconds: 0,
      baseUrl: '',
      token: '',
      email: '',
      watchLink: '',
    });
    this.liveTimer = null;
    this.liveRun = 0;
    this.starting = false;
    this.ingress = new IngressFlow({
      api: deps.api,
      report: (t) => this.report(t),
      toast: (t) => deps.toast(t),
      form: {
        fill: (address, key) => this.set({ address, key }),
        clearProbeTarget: () => this.set({ probeTarget: null }),
      },
    });
  }

  get state() {
    return this.store.get();
  }

  watch(fn) {
    return this.store.watch(fn);
  }

  set(patch) {
    this.store.set({ ...this.state, ...patch });
    this.considerStaleRetest();
  }

  report(message) {
    const t = text(message);
    if (t) this.deps.report(t);
  }

  composed() {
    return composeStreamAddress(this.state.address, this.state.key);
  }

  // Page start, once: the switches are written back, then the key status,
  // the destinations (moving the former page-side list) and the saved ingress.
  async start() {
    const { storage, api } = this.deps;
    storage.writeFlag(storage.keys.autoTest, this.state.autoTest);
    storage.writeFlag(storage.keys.retestStale, this.state.retestStale);
    api.streamKeyStatus().then(
      (status) => this.set({ keyStatus: ['available', 'unusable'].includes(status) ? status : 'missing' }),
      () => this.set({ keyStatus: 'missing' }),
    );
    this.ingress.start();
    await this.loadDestinations();
  }

  async loadDestinations() {
    try {
      await this.moveLegacy();
    } catch {
      // The former list stays where it was, for the next page start.
    }
    try {
      const list = await this.deps.api.listStreamPresets();
      if (Array.isArray(list)) this.set({ destinations: list });
    } catch {
      // The list stays empty.
    }
  }

  // ----- the form

  setProtocol(protocol) {
    const trimmed = this.state.address.trim();
    const other = protocol === 'rtmp' ? 'http' : 'rtmp';
    this.set({
      undo: null,
      protocol,
      address: trimmed.startsWith(other) ? '' : this.state.address,
      probeTarget: null,
    });
  }

  typeAddress(address) {
    this.set({ address, probeTarget: null });
  }

  // Answers whether the paste was taken (the field's own paste is then suppressed).
  paste(pasted) {
    const next = pastedDestination(pasted);
    if (!next) return false;
    const { protocol, address, key } = this.state;
    const patch = { protocol: next.protocol, address: next.address, probeTarget: null };
    if (next.key !== undefined) patch.key = next.key;
    if (next.protocol !== protocol) patch.undo = { protocol, address, key };
    this.set(patch);
    return true;
  }

  undo() {
    const snapshot = this.state.undo;
    if (!snapshot) return false;
    this.set({ ...snapshot, undo: null, probeTarget: null });
    return true;
  }

  leaveView() {
    if (this.state.undo) this.set({ undo: null });
  }

  chooseProvider(id) {
    const provider = WHIP_PROVIDERS.find((p) => p.id === id);
    const was = this.state.provider;
    if (!provider) {
      this.set({ provider: '' });
      return;
    }
    this.set(provider.template ? { provider: id, address: provider.template, probeTarget: null } : { provider: id, probeTarget: null });
    if (id === 'livekit' && was !== 'livekit') this.ingress.refreshList();
  }

  setKey(key) {
    this.set({ key, probeTarget: null });
  }

  toggleKeyVisible() {
    this.set({ keyVisible: !this.state.keyVisible });
  }

  chooseDestination(preset) {
    this.set({
      address: String(preset.url ?? ''),
      protocol: streamProtocolLabel(preset.url) === 'WHIP' ? 'whip' : 'rtmp',
      probeTarget: null,
    });
  }

  setPresetName(presetName) {
    this.set({ presetName });
  }

  setAutoTest(on) {
    this.deps.storage.writeFlag(this.deps.storage.keys.autoTest, on);
    this.set({ autoTest: Boolean(on) });
  }

  setRetestStale(on) {
    this.deps.storage.writeFlag(this.deps.storage.keys.retestStale, on);
    this.set({ retestStale: Boolean(on) });
  }

  toggleDetail() {
    this.set({ detailOpen: !this.state.detailOpen });
  }

  async save() {
    const url = streamServerAddress(this.state.address);
    if (!savableServerAddress(url)) {
      this.report(SAVE_REFUSED);
      return;
    }
    const name = this.state.presetName.trim() || streamDisplayAddress(url);
    try {
      const list = await this.deps.api.saveStreamPreset(name, url);
      this.set({ destinations: Array.isArray(list) ? list : this.state.destinations, presetName: '' });
    } catch (error) {
      this.report(error);
    }
  }

  // ----- tests

  shownProbe(outcome, elapsed, target) {
    const probe = probeSummary(outcome, elapsed, this.deps.now());
    return {
      probe: probe.summary,
      probeDetail: { status: probe.status, elapsedMs: probe.elapsedMs, at: probe.at },
      detailOpen: false,
      probeTarget: target,
    };
  }

  async remember(url, result) {
    try {
      const list = await this.deps.api.rememberStreamTest(url, result);
      if (Array.isArray(list)) this.set({ destinations: list });
    } catch (error) {
      this.report(error);
    }
  }

  async testOne() {
    const target = this.composed();
    this.set({ lastTest: null, probe: null, probeDetail: null, probeTarget: null, detailOpen: false });
    const began = this.deps.now();
    let outcome;
    let failed = false;
    try {
      outcome = text(await this.deps.api.testStream(target));
    } catch (error) {
      outcome = text(error);
      failed = true;
    }
    const elapsed = Math.round(this.deps.now() - began);
    // The form changed meanwhile: this answer belongs to another address.
    if (this.composed() !== target) return;
    this.set({ ...this.shownProbe(outcome, elapsed, target), lastTest: outcome });
    if (failed) this.report(outcome);
    await this.remember(target, outcome);
  }

  // Tests destinations one after another, recording each outcome; `quiet`
  // keeps the error that ends the batch to itself.
  async runBatch(list, quiet) {
    const results = [];
    try {
      for (const d of list) {
        let outcome;
        try {
          outcome = text(await this.deps.api.testStream(d.url));
        } catch (error) {
          outcome = text(error);
        }
        const after = await this.deps.api.rememberStreamTest(d.url, outcome);
        if (Array.isArray(after)) this.set({ destinations: after });
        results.push({ name: d.name, url: d.url, passed: testPassed(outcome) });
      }
      const listed = await this.deps.api.listStreamPresets();
      this.set({ destinations: Array.isArray(listed) ? listed : this.state.destinations, batchNote: batchNoteText(results) });
    } catch (error) {
      if (!quiet) this.report(error);
    }
  }

  testAll() {
    return this.runBatch([...this.state.destinations], false);
  }

  retestFailed() {
    return this.runBatch(failedDestinations(this.state.destinations), true);
  }

  considerStaleRetest() {
    const { retestStale, staleDone, live, destinations } = this.state;
    if (!retestStale || staleDone || live || destinations.length === 0) return;
    const stale = staleDestinations(destinations, this.deps.now());
    if (stale.length === 0) return;
    this.set({ staleDone: true });
    this.runBatch(stale, true);
  }

  // ----- going live

  // The studio's scene and output settings, as the studio view holds them.
  studio() {
    return { ...DEFAULT_STUDIO, ...(this.deps.context().studio ?? {}) };
  }

  canStart() {
    const ctx = this.deps.context();
    return !this.state.live && !ctx.takeRecording && !ctx.projectRecording && isStreamAddress(this.state.address);
  }

  toggleGoLive() {
    return this.state.live ? this.stop() : this.goLive();
  }

  async goLive() {
    if (this.starting || !this.canStart()) return;
    this.starting = true;
    try {
      const target = this.composed();
      if (this.state.autoTest && isRtmpAddress(target)) {
        const began = this.deps.now();
        try {
          const outcome = text(await this.deps.api.testStream(target));
          this.set({ ...this.shownProbe(outcome, Math.round(this.deps.now() - began), target), lastTest: outcome });
          await this.remember(target, outcome);
        } catch (error) {
          const outcome = text(error);
          this.set(this.shownProbe(outcome, Math.round(this.deps.now() - began), target));
          await this.remember(target, outcome);
          this.report(outcome);
          return;
        }
      }
      const studio = this.studio();
      try {
        await this.deps.api.startStream({
          url: target,
          longEdge: outputLongEdge(studio.outputSize),
          fps: studio.fps,
          highQuality: studio.highQuality,
        });
      } catch (error) {
        this.report(error);
        return;
      }
      this.setLive(true);
      if (this.state.protocol === 'whip' && this.state.provider === 'livekit' && /^https?:\/\//i.test(target))
        this.ingress.afterLive();
    } finally {
      this.starting = false;
    }
  }

  async stop() {
    if (!this.state.live) return;
    try {
      await this.deps.api.stopStream();
      this.setLive(false);
    } catch (error) {
      this.report(error);
    }
  }

  // The statistics poll and the clock run while live, whichever view is shown.
  setLive(on) {
    if (on === this.state.live) return;
    this.liveRun += 1;
    if (this.liveTimer !== null) {
      this.deps.clearInterval(this.liveTimer);
      this.liveTimer = null;
    }
    if (!on) {
      this.set({ live: false, stats: INITIAL_STATS, liveSeconds: 0 });
      return;
    }
    this.set({ live: true, stats: INITIAL_STATS, liveSeconds: 0 });
    const run = this.liveRun;
    const poll = () =>
      this.deps.api.streamStats().then(
        (stats) => {
          if (run === this.liveRun && stats && typeof stats === 'object') this.set({ stats: { ...INITIAL_STATS, ...stats } });
        },
        () => {},
      );
    poll();
    this.liveTimer = this.deps.setInterval(() => {
      this.set({ liveSeconds: this.state.liveSeconds + 1 });
      poll();
    }, 1000);
  }

  onStreamState(payload) {
    const p = String(payload ?? '');
    if (p === 'stopped') {
      this.setLive(false);
    } else if (p.startsWith('failed:')) {
      this.setLive(false);
      this.report(p.slice('failed:'.length).trim() || STREAM_STOPPED);
    }
  }

  // ----- sharing

  onDesktopAuth(payload) {
    if (typeof payload === 'string' && payload !== '') this.set({ token: payload });
  }

  setShareField(field, value) {
    if (field === 'baseUrl' || field === 'token' || field === 'email') this.set({ [field]: value });
  }

  async signIn() {
    const base = this.state.baseUrl.trim();
    if (!isWebAddress(base)) {
      this.report(HTTPS_NEEDED);
      return;
    }
    try {
      await this.deps.api.beginDesktopAuth(base);
    } catch (error) {
      this.report(error);
    }
  }

  async share() {
    const path = this.deps.context().selectedTake;
    if (!this.state.token.trim() || !path) return;
    let base = this.state.baseUrl.trim();
    if (!base) {
      base = DEFAULT_SHARE_BASE;
      this.set({ baseUrl: base });
    }
    try {
      const link = await this.deps.api.shareLast({ baseUrl: base, token: this.state.token, email: this.state.email, path });
      this.set({ watchLink: text(link) });
    } catch (error) {
      this.report(error);
    }
  }

  async copy(value) {
    try {
      await this.deps.copyText(value);
    } catch (error) {
      this.report(error);
    }
  }

  dispose() {
    this.liveRun += 1;
    if (this.liveTimer !== null) this.deps.clearInterval(this.liveTimer);
    this.liveTimer = null;
  }
}

// The go-live chord, anywhere in the page: Ctrl+Shift+L and nothing else
// held, not a repeat. Super+Shift+L is another key, which another action may hold.
export function isGoLiveChord(event) {
  return matchesAccelerator(event, SHORTCUT_ACTIONS.goLive.accelerator);
}

// The studio's live note: "Live · address · clock", the reconnect and the statistics.
export function liveNoteText({ address, liveSeconds, stats }) {
  const parts = [`Live · ${streamDisplayAddress(address)} · ${liveClockText(liveSeconds)}`];
  if (stats.reconnecting) parts.push(` · Reconnecting · retry ${stats.retries}`);
  parts.push(` · ${stats.bitrateKbps} kbps · ${stats.droppedFrames} dropped`);
  return parts.join('');
}
