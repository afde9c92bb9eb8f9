import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  DEFAULT_SHARE_BASE,
  GoLiveFlow,
  batchNoteText,
  isGoLiveChord,
  legacyMoves,
  liveAddress,
  liveNoteText,
  pastedDestination,
} from './go_live_flow.js';

const RTMP_OK = (url) => `Connected to ${url}. Nothing was published.`;
const NOW = Date.UTC(2025, 0, 2, 12, 0);
const DAY = 86_400_000;

// Waits for a condition the flow reaches through its own promises.
async function waitUntil(done) {
  for (let turn = 0; !done(); turn += 1) {
    assert.ok(turn < 1000, 'the flow never got there');
    await new Promise((r) => setTimeout(r, 0));
  }
}

// A deferred answer the test settles when it wants.
function later() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// The program's saved destinations as the back end keeps them: a save
// changes the entry of that address or name, or adds one; a name and an
// address of two different entries are refused.
function fakeProgram(presets = []) {
  const program = { presets };
  program.save = (name, url) => {
    const byUrl = program.presets.find((p) => p.url === url);
    const byName = program.presets.find((p) => p.name.toLowerCase() === name.toLowerCase());
    if (byUrl && byName && byUrl !== byName) throw 'That name and address belong to two different destinations.';
    const target = byUrl ?? byName;
    if (target) {
      program.presets = program.presets.map((p) => (p === target ? { ...p, name, url } : p));
    } else {
      program.presets = [...program.presets, { id: String(program.presets.length + 1), name, url, lastTest: '', lastTestUnixMs: 0 }];
    }
    return program.presets;
  };
  return program;
}

// A flow over a fake program: `answers` replaces commands; every call is
// logged. Flows of one page share its `storage`, `program` and `moveLegacy`.
function makeFlow(answers = {}, { stored = {}, context = {}, storage = new Map(Object.entries(stored)), program = fakeProgram(), moveLegacy } = {}) {
  const calls = [];
  const reports = [];
  const toasts = [];
  const intervals = [];
  const fallback = {
    streamKeyStatus: () => 'missing',
    listStreamPresets: () => program.presets,
    saveStreamPreset: (name, url) => program.save(name, url),
    rememberStreamTest: (url, result) => {
      program.presets = program.presets.map((p) => (url.startsWith(p.url) ? { ...p, lastTest: result, lastTestUnixMs: NOW } : p));
      return program.presets;
    },
    testStream: (url) => RTMP_OK(url),
    startStream: () => 'started',
    stopStream: () => 'stopped',
    streamStats: () => ({ reconnecting: false, retries: 0, bitrateKbps: 2500, droppedFrames: 1 }),
    livekitIngressSaved: () => ({ ingress_id: '', name: '', created_ms: 0 }),
    listLivekitIngresses: () => [],
    livekitIngressStatus: () => ({ status: '', error: '', transcoding: null }),
    beginDesktopAuth: () => null,
    shareLast: () => 'https://share.example/s/abc',
  };
  const api = {};
  for (const name of new Set([...Object.keys(fallback), ...Object.keys(answers)])) {
    api[name] = async (...args) => {
      calls.push([name, ...args]);
      return (answers[name] ?? fallback[name])(...args);
    };
  }
  const flow = new GoLiveFlow({
    api,
    report: (t) => reports.push(t),
    toast: (t) => toasts.push(t),
    storage: {
      keys: { autoTest: 'corvanta.auto-test', retestStale: 'corvanta.retest-stale', streamPresets: 'corvanta.stream-presets' },
      readFlag: (k) => storage.get(k) === '1',
      writeFlag: (k, on) => storage.set(k, on ? '1' : '0'),
      readLegacy: (k) => {
        try {
          return storage.has(k) ? JSON.parse(storage.get(k)) : null;
        } catch {
          return null;
        }
      },
      removeKey: (k) => storage.delete(k),
    },
    now: () => NOW,
    setInterval: (fn, ms) => intervals.push({ fn, ms, cleared: false }) - 1,
    clearInterval: (id) => {
      intervals[id].cleared = true;
    },
    copyText: async () => {},
    context: () => ({ takeRecording: false, projectRecording: false, selectedTake: null, ...context }),
    moveLegacy,
  });
  const named = (name) => calls.filter((c) => c[0] === name);
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return {
    flow,
    calls,
    named,
    reports,
    toasts,
    storage,
    intervals,
    settle,
    program,
    setPresets: (list) => {
      program.presets = list;
    },
  };
}

test('a paste decides the protocol, and Undo puts the form back exactly', () => {
  const cases = [
    ['  rtmps://h.example/app/k1/k2 ', { protocol: 'rtmp', address: 'rtmps://h.example/app', key: 'k1/k2' }],
    ['HTTPS://edge.example/whip', { protocol: 'whip', address: 'HTTPS://edge.example/whip', key: undefined }],
    ['rtmp://h/live', { protocol: 'rtmp', address: 'rtmp://h/live', key: undefined }],
    ['just words', null],
  ];
  for (const [text, decided] of cases) assert.deepEqual(pastedDestination(text), decided, text);

  const { flow } = makeFlow();
  flow.setProtocol('whip');
  flow.typeAddress('https://edge.example/whip');
  flow.setKey('bearer-1');
  assert.equal(flow.paste('rtmp://h.example/live/stream-key'), true);
  assert.deepEqual([flow.state.protocol, flow.state.address, flow.state.key], ['rtmp', 'rtmp://h.example/live', 'stream-key']);
  assert.ok(flow.state.undo);
  assert.equal(flow.undo(), true);
  assert.deepEqual([flow.state.protocol, flow.state.address, flow.state.key, flow.state.undo],
    ['whip', 'https://edge.example/whip', 'bearer-1', null]);
  // A paste that keeps the protocol offers no undo; plain text is pasted as usual.
  flow.paste('https://other.example/whip');
  assert.equal(flow.state.undo, null);
  assert.equal(flow.state.key, 'bearer-1');
  assert.equal(flow.paste('hello'), false);
  // A protocol chip drops the snapshot and an address of the other kind.
  flow.paste('rtmp://h/live/k');
  flow.setProtocol('whip');
  assert.deepEqual([flow.state.undo, flow.state.address], [null, '']);
});

const LEGACY_KEY = 'corvanta.stream-presets';
const LEGACY = [
  { name: ' Desk ', url: 'rtmp://a.example/live/secret-1' },
  { name: 'desk', url: 'rtmp://b.example/live' },
  { name: '   ', url: 'https://c.example/whip?authorization=tok' },
  { name: 'No address', url: '' },
  { url: 'rtmp://d.example/live' },
  { name: 'Elsewhere', url: 'ftp://e.example' },
  { name: 'Desk again', url: 'rtmp://a.example/live/secret-2' },
];
const MOVED = [
  ['Desk', 'rtmp://a.example/live'],
  ['desk 2', 'rtmp://b.example/live'],
  ['Destination', 'https://c.example/whip'],
];
const pairs = (list) => list.map((d) => [d.name, d.url]);

test('the former list as it is moved: unique names, server forms, nothing already saved', () => {
  const cases = [
    ['a fresh move', LEGACY, [], MOVED],
    ['not a list', { not: 'a list' }, [], []],
    // What a move cut short left: only the rest moves, under the same names.
    ['the rest of a move', LEGACY, [{ name: 'Desk', url: 'rtmp://a.example/live' }], MOVED.slice(1)],
    // The user's own destinations keep their names and addresses.
    ['beside saved ones', LEGACY, [{ name: 'DESK', url: 'rtmp://m.example/live' }, { name: 'Mine', url: 'rtmp://b.example/live' }],
      [['Desk 2', 'rtmp://a.example/live'], ['Destination', 'https://c.example/whip']]],
  ];
  for (const [what, list, saved, moves] of cases) assert.deepEqual(pairs(legacyMoves(list, saved)), moves, what);
});

test('the former list moves once per page start, and its key goes only when every entry is saved', async () => {
  // Two flows of one page start while the program is slow: each entry is saved once.
  const gate = later();
  const first = makeFlow({ saveStreamPreset: async (name, url) => (await gate.promise, first.program.save(name, url)) },
    { stored: { [LEGACY_KEY]: JSON.stringify(LEGACY) } });
  const second = makeFlow({}, { storage: first.storage, program: first.program, moveLegacy: first.flow.moveLegacy });
  const starts = [first.flow.start(), second.flow.start()];
  gate.resolve();
  await Promise.all(starts);
  assert.deepEqual(pairs(first.program.presets), MOVED);
  assert.equal(first.named('saveStreamPreset').length + second.named('saveStreamPreset').length, 3);
  assert.deepEqual([pairs(first.flow.state.destinations), pairs(second.flow.state.destinations)], [MOVED, MOVED]);
  assert.equal(first.storage.has(LEGACY_KEY), false);
  // No key of the former list reaches the program.
  assert.doesNotMatch(JSON.stringify([first.calls, second.calls]), /secret|tok/);

  // A reload cuts the move short (the second save never answers): the key
  // stays, and the next page start moves the rest without doubling anything.
  const cut = makeFlow({ saveStreamPreset: (name, url) => (cut.named('saveStreamPreset').length > 1 ? new Promise(() => {}) : cut.program.save(name, url)) },
    { stored: { [LEGACY_KEY]: JSON.stringify(LEGACY) } });
  cut.flow.start();
  await waitUntil(() => cut.named('saveStreamPreset').length === 2);
  assert.deepEqual([pairs(cut.program.presets), cut.storage.has(LEGACY_KEY)], [MOVED.slice(0, 1), true]);
  const next = makeFlow({}, { storage: cut.storage, program: cut.program });
  await next.flow.start();
  assert.deepEqual([pairs(next.flow.state.destinations), next.storage.has(LEGACY_KEY)], [MOVED, false]);

  // A refused save keeps the key and shows what the program has, quietly; so
  // does a list the program cannot read. Damaged text is left alone.
  const refusals = [
    ['a full disk', { saveStreamPreset: () => Promise.reject('could not save stream-presets.json: disk full') }],
    ['a damaged file', { listStreamPresets: () => Promise.reject('stream-presets.json is damaged and was not replaced') }],
  ];
  for (const [what, answers] of refusals) {
    const t = makeFlow(answers, { stored: { [LEGACY_KEY]: JSON.stringify(LEGACY) } });
    await t.flow.start();
    assert.deepEqual([t.flow.state.destinations, t.storage.has(LEGACY_KEY), t.reports], [[], true, []], what);
  }
  const damaged = makeFlow({}, { stored: { [LEGACY_KEY]: '[{' } });
  await damaged.flow.start();
  assert.deepEqual([damaged.named('saveStreamPreset'), damaged.storage.get(LEGACY_KEY)], [[], '[{']);
});

test('a single test drops an answer that arrives after the form changed', async () => {
  const slow = later();
  const t = makeFlow({ testStream: () => slow.promise });
  t.flow.typeAddress('rtmp://h.example/live');
  t.flow.setKey('k');
  const running = t.flow.testOne();
  t.flow.setKey('k2');
  slow.resolve(RTMP_OK('h.example:1935/live'));
  await running;
  assert.deepEqual([t.flow.state.probe, t.flow.state.lastTest, t.named('rememberStreamTest')], [null, null, []]);

  // The same answer for the address still in the form is shown and recorded.
  const shown = makeFlow({ testStream: () => Promise.reject("rtmp connect to 'h.example:1935': Connection refused") });
  shown.flow.typeAddress('rtmp://h.example/live/');
  shown.flow.setKey(' k ');
  await shown.flow.testOne();
  assert.deepEqual(shown.named('testStream'), [['testStream', 'rtmp://h.example/live/k']]);
  assert.equal(shown.flow.state.probe, '0 ms · Endpoint unreachable');
  assert.equal(shown.flow.state.probeTarget, 'rtmp://h.example/live/k');
  assert.deepEqual(shown.reports, ["rtmp connect to 'h.example:1935': Connection refused"]);
  assert.deepEqual(shown.named('rememberStreamTest'), [
    ['rememberStreamTest', 'rtmp://h.example/live/k', "rtmp connect to 'h.example:1935': Connection refused"],
  ]);
});

test('batches: the note, a 4xx endpoint as failed, Retest failed and the stale retest once per load', async () => {
  const outcomes = {
    'rtmp://a/live': RTMP_OK('a:1935/live'),
    'https://b/whip': 'WHIP endpoint answered 404. Nothing was published.',
    'https://c/whip': 'WHIP endpoint answered 201. Nothing was published.',
  };
  const t = makeFlow({ testStream: (url) => outcomes[url] });
  t.setPresets([
    { id: '1', name: 'A', url: 'rtmp://a/live', lastTest: RTMP_OK('a'), lastTestUnixMs: NOW - 2 * DAY },
    { id: '2', name: 'B', url: 'https://b/whip', lastTest: '', lastTestUnixMs: 0 },
    { id: '3', name: 'C', url: 'https://c/whip', lastTest: RTMP_OK('c'), lastTestUnixMs: NOW - 1000 },
  ]);
  await t.flow.start();
  await t.flow.testAll();
  assert.equal(t.flow.state.batchNote, '2 passed, 1 failed. A RTMP passed, B WHIP failed, C WHIP passed');
  assert.equal(batchNoteText([]), '0 passed, 0 failed. ');
  t.calls.length = 0;
  await t.flow.retestFailed();
  assert.deepEqual(t.named('testStream'), [['testStream', 'https://b/whip']]);

  // With the switch on, only stale destinations are retested, once.
  const s = makeFlow({}, { stored: { 'corvanta.retest-stale': '1' } });
  s.setPresets([
    { id: '1', name: 'Old', url: 'rtmp://old/live', lastTest: RTMP_OK('old'), lastTestUnixMs: NOW - 2 * DAY },
    { id: '2', name: 'Fresh', url: 'rtmp://fresh/live', lastTest: RTMP_OK('fresh'), lastTestUnixMs: NOW - 1000 },
  ]);
  await s.flow.start();
  for (let i = 0; i < 5; i += 1) await s.settle();
  assert.deepEqual(s.named('testStream'), [['testStream', 'rtmp://old/live']]);
  s.flow.setRetestStale(false);
  s.flow.setRetestStale(true);
  await s.settle();
  assert.equal(s.named('testStream').length, 1);
});

test('going live: the test before it, the start, the statistics and the end of the stream', async () => {
  const refused = "rtmp connect to 'h.example:1935': Connection refused";
  const t = makeFlow({ testStream: () => Promise.reject(refused) },
    { stored: { 'corvanta.auto-test': '1' }, context: { studio: { outputSize: '4k', fps: 60, highQuality: true } } });
  t.flow.typeAddress('rtmp://h.example/live');
  t.flow.setKey('k');
  await t.flow.goLive();
  assert.deepEqual([t.named('startStream'), t.flow.state.live, t.reports], [[], false, [refused]]);
  assert.equal(t.flow.state.probeTarget, 'rtmp://h.example/live/k');

  // A WHIP address starts without a test.
  t.flow.setProtocol('whip');
  t.flow.typeAddress('https://edge.example/whip');
  await t.flow.toggleGoLive();
  assert.deepEqual(t.named('startStream'), [
    ['startStream', { url: 'https://edge.example/whip?authorization=k', longEdge: 3840, fps: 60, highQuality: true }],
  ]);
  assert.equal(t.flow.state.live, true);
  await t.settle();
  assert.equal(t.flow.state.stats.bitrateKbps, 2500);
  t.intervals[0].fn();
  t.intervals[0].fn();
  await t.settle();
  assert.equal(t.flow.state.liveSeconds, 2);
  assert.equal(liveNoteText(t.flow.state), 'Live · https://edge.example/whip · 00:00:02 · 2500 kbps · 1 dropped');

  t.flow.onStreamState('failed:   ');
  assert.deepEqual([t.flow.state.live, t.flow.state.liveSeconds, t.intervals[0].cleared], [false, 0, true]);
  assert.equal(t.reports.at(-1), 'The stream stopped');
  t.flow.onStreamState('something else');
  assert.equal(t.reports.length, 2);

  // Nothing starts while a take records.
  const busy = makeFlow({}, { context: { takeRecording: true } });
  busy.flow.typeAddress('rtmp://h/live');
  await busy.flow.goLive();
  assert.deepEqual(busy.named('startStream'), []);
});

test('the live line and its copy use the address without its key', () => {
  const cases = [
    ['rtmp://me:pw@live.example:1935/app/sk_live_123?x#y', 'rtmp://live.example:1935/app'],
    [' https://edge.example/whip?room=2&authorization=tok ', 'https://edge.example/whip?room=2'],
    ['rtmps://live.example/app', 'rtmps://live.example/app'],
  ];
  for (const [address, shown] of cases) assert.equal(liveAddress(address), shown, address);
});

test('the go-live chord', () => {
  const cases = [
    [{ ctrlKey: true, shiftKey: true, key: 'L', code: 'KeyL' }, true],
    [{ metaKey: true, shiftKey: true, key: 'l', code: '' }, false],
    [{ ctrlKey: true, metaKey: true, shiftKey: true, key: 'L', code: 'KeyL' }, false],
    [{ ctrlKey: true, shiftKey: true, key: 'Ł', code: 'KeyL' }, true],
    [{ ctrlKey: true, shiftKey: true, altKey: true, key: 'L', code: 'KeyL' }, false],
    [{ ctrlKey: true, shiftKey: true, key: 'L', code: 'KeyL', repeat: true }, false],
    [{ ctrlKey: true, key: 'l', code: 'KeyL' }, false],
    [{ shiftKey: true, key: 'L', code: 'KeyL' }, false],
  ];
  for (const [event, matches] of cases) assert.equal(isGoLiveChord(event), matches, JSON.stringify(event));
});

test('sharing with a blank base address uses the share service and shows it', async () => {
  const t = makeFlow({}, { context: { selectedTake: '/takes/a.mp4' } });
  t.flow.setShareField('token', ' desk-token ');
  t.flow.setShareField('email', 'me@example.com');
  await t.flow.share();
  assert.deepEqual(t.named('shareLast'), [
    ['shareLast', { baseUrl: DEFAULT_SHARE_BASE, token: ' desk-token ', email: 'me@example.com', path: '/takes/a.mp4' }],
  ]);
  assert.equal(t.flow.state.baseUrl, DEFAULT_SHARE_BASE);
  assert.equal(t.flow.state.watchLink, 'https://share.example/s/abc');
  t.flow.onDesktopAuth('');
  t.flow.onDesktopAuth('token-2');
  assert.equal(t.flow.state.token, 'token-2');
});

test('LiveKit status: only the latest request changes it', async () => {
  const first = later();
  const second = later();
  const answers = [first, second];
  const t = makeFlow({ livekitIngressStatus: () => answers.shift().promise });
  const ingress = t.flow.ingress;
  const a = ingress.refreshStatus('IN_1');
  const b = ingress.refreshStatus('IN_1');
  second.resolve({ status: 'ENDPOINT_PUBLISHING', error: '', transcoding: true });
  await b;
  first.resolve({ status: 'ENDPOINT_INACTIVE', error: '', transcoding: false });
  await a;
  assert.deepEqual([ingress.state.status, ingress.state.statusTranscoding], ['ENDPOINT_PUBLISHING', true]);

  const failing = makeFlow({ livekitIngressStatus: () => Promise.reject('lk ingress list failed') });
  await failing.flow.ingress.refreshStatus('IN_1');
  assert.deepEqual(failing.toasts, ['Status unavailable']);
});
