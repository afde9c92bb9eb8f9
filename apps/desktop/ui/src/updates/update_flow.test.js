import assert from 'node:assert/strict';
import { test } from 'node:test';
import { AUTO_CHECK_DELAY_MS, UpdateFlow } from './update_flow.js';

const HOUR = 3_600_000;
const NOW = 1000 * HOUR;

// A flow over a fake program: `answers` replaces commands; every call is logged.
function makeFlow(answers = {}) {
  const calls = [];
  const toasts = [];
  const timers = [];
  const fallback = {
    appVersion: () => '0.1.17',
    updatePrefs: () => ({}),
    updateStatus: () => null,
    setUpdatePrefs: (p) => p,
    updateFeed: () => ({ status: 'available', installed: '0.1.17', latest: '0.2.0', checkedAt: NOW }),
    updaterCheck: () => ({ rid: 1, version: '0.2.0' }),
    updaterDownload: () => 2,
    updaterInstall: () => null,
    closeResource: () => null,
    processRestart: () => null,
    ackQuit: () => null,
    finishQuit: () => null,
  };
  const api = {};
  for (const name of Object.keys(fallback)) {
    api[name] = async (...args) => {
      calls.push([name, ...args]);
      const answer = answers[name] ?? fallback[name];
      return answer(...args);
    };
  }
  api.openChannel = async (onMessage) => {
    calls.push(['openChannel']);
    (answers.onChannel ?? (() => {}))(onMessage);
    return { name: 'channel://t', close: () => calls.push(['closeChannel']) };
  };
  const flow = new UpdateFlow({
    api,
    toast: (kind, message) => toasts.push([kind, message]),
    now: () => NOW,
    setTimer: (fn, ms) => timers.push({ fn, ms, cleared: false }) - 1,
    clearTimer: (id) => {
      timers[id].cleared = true;
    },
    copyText: async () => {},
    platform: 'Linux',
    firstEndpoint: 'https://f/latest.json',
  });
  const named = (name) => calls.filter((c) => c[0] === name);
  return { flow, calls, toasts, timers, named };
}

test('one automatic check 8 s after the preferences load, unless one ran in the last four hours', async () => {
  for (const [stored, due] of [
    [null, true],
    [{ status: 'up-to-date', checkedAt: NOW - 3 * HOUR }, false],
    [{ status: 'up-to-date', checkedAt: NOW - 5 * HOUR }, true],
  ]) {
    const { flow, timers } = makeFlow({ updateStatus: () => stored });
    await flow.start();
    const live = timers.filter((t) => !t.cleared);
    assert.equal(live.length, due ? 1 : 0, JSON.stringify(stored));
    if (due) assert.equal(live[0].ms, AUTO_CHECK_DELAY_MS);
  }
  const off = makeFlow({ updatePrefs: () => ({ autoCheck: false }) });
  await off.flow.start();
  assert.equal(off.timers.filter((t) => !t.cleared).length, 0);
});

test('a check while another runs is refused, with a status toast when announced', async () => {
  let release;
  const { flow, toasts } = makeFlow({ updateFeed: () => new Promise((r) => (release = r)) });
  await flow.start();
  const first = flow.checkNow(true, false);
  await flow.checkNow(true, true);
  assert.deepEqual(toasts, [
    ['error', 'Already checking for updates.'],
    ['status', 'Already checking for updates.'],
  ]);
  release({ status: 'up-to-date', installed: '0.1.17', latest: '0.1.17', checkedAt: NOW });
  await first;
  assert.equal(flow.state.phase, 'idle');
  assert.equal(flow.state.error, 'Already checking for updates.');
});

test('an announced check with automatic download and nothing newer in the signed feed', async () => {
  const { flow, toasts } = makeFlow({ updatePrefs: () => ({ autoDownload: true }), updaterCheck: () => null });
  await flow.start();
  await flow.checkNow(true, true);
  assert.deepEqual(toasts, [
    ['status', 'Checking…'],
    ['error', 'The signed feed has no newer build for this app.'],
    ['status', 'The update did not download.'],
  ]);
  assert.equal(flow.state.phase, 'idle');
});

test('the download reports its size and progress and ends ready', async () => {
  const seen = [];
  const { flow, named } = makeFlow({
    updatePrefs: () => ({ autoDownload: true }),
    onChannel: (send) => {
      send({ event: 'Started', data: { contentLength: 2_500_000 } });
      seen.push(flow.state.progress, flow.state.downloadSize);
      send({ event: 'Progress', data: { chunkLength: 1_250_000 } });
      seen.push(flow.state.progress);
      send({ event: 'Progress', data: { chunkLength: 1_300_000 } });
      seen.push(flow.state.progress);
      send({ event: 'Finished' });
      seen.push(flow.state.progress);
    },
  });
  await flow.start();
  await flow.checkNow(false, false);
  assert.deepEqual(seen, ['Downloading 0%', '2.4 MB', 'Downloading 50%', 'Downloading 100%', 'Downloaded']);
  assert.equal(flow.state.phase, 'ready');
  assert.equal(flow.state.progress, '');
  assert.deepEqual(named('updaterDownload'), [['updaterDownload', 1, 'channel://t']]);
});

test('a bad signature releases the update and says nothing was installed', async () => {
  const { flow, named } = makeFlow({
    updatePrefs: () => ({ autoDownload: true }),
    updaterDownload: () => {
      throw 'the update signature was made with another key than this build\'s';
    },
  });
  await flow.start();
  await flow.checkNow(false, false);
  assert.equal(
    flow.state.error,
    "the update signature was made with another key than this build's Signature check failed. Nothing was installed.",
  );
  assert.equal(flow.state.phase, 'idle');
  assert.deepEqual(named('closeResource'), [['closeResource', 1]]);
  await flow.installReadyUpdate();
  assert.equal(named('updaterInstall').length, 0);
});

test('a presenter\'s check clears the dismissed version; an automatic one keeps it', async () => {
  const { flow, named } = makeFlow({ updatePrefs: () => ({ dismissedVersion: '0.2.0' }) });
  await flow.start();
  await flow.checkNow(false, false);
  assert.equal(flow.state.prefs.dismissedVersion, '0.2.0');
  await flow.checkNow(true, false);
  assert.equal(flow.state.prefs.dismissedVersion, '');
  assert.deepEqual(named('setUpdatePrefs').at(-1)[1], {
    autoCheck: true,
    autoDownload: false,
    autoInstall: false,
    dismissedVersion: '',
  });
});

test('restart installs only the latest release and then restarts', async () => {
  let latest = '0.2.0';
  const feed = () => ({ status: 'available', installed: '0.1.17', latest, checkedAt: NOW });
  const { flow, named } = makeFlow({ updateFeed: feed, updaterCheck: () => ({ rid: 1, version: '0.2.0' }) });
  await flow.start();
  await flow.restart();
  assert.deepEqual(named('updaterInstall'), [['updaterInstall', 1, 2, true]]);
  assert.equal(named('processRestart').length, 1);

  // The feed moved on and the signed feed still offers the older build.
  latest = '0.3.0';
  const moved = makeFlow({ updateFeed: feed, updaterCheck: () => ({ rid: 7, version: '0.2.0' }) });
  await moved.flow.start();
  await moved.flow.restart();
  assert.equal(
    moved.flow.state.error,
    'The downloaded update (0.2.0) does not match the latest release (0.3.0). Nothing was installed.',
  );
  assert.equal(moved.named('updaterInstall').length, 0);
  assert.equal(moved.flow.state.phase, 'idle');
});

test('the quit road: acknowledge, install a matching ready update when allowed, finish', async () => {
  for (const [autoInstall, installs] of [
    [true, 1],
    [false, 0],
  ]) {
    const { flow, calls } = makeFlow({ updatePrefs: () => ({ autoDownload: true, autoInstall }) });
    await flow.start();
    await flow.checkNow(false, false);
    calls.length = 0;
    await flow.onQuitInstall();
    const names = calls.map((c) => c[0]);
    assert.deepEqual(
      names,
      installs ? ['ackQuit', 'updaterInstall', 'finishQuit'] : ['ackQuit', 'finishQuit'],
      `autoInstall ${autoInstall}`,
    );
    if (installs) assert.deepEqual(calls[1], ['updaterInstall', 1, 2, false]);
  }
});
