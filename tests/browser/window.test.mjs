// The real program in its real window, driven through WebKitWebDriver.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Harness, call, collect, collected, paintedScreenshot, program, waitFor, scaledLimit } from './harness.mjs';
import { SharePeer } from './share_peer.mjs';

const artifacts = process.env.CORV_ARTIFACTS ?? join(process.cwd(), 'test-artifacts');
// A 1x1 PNG, for pictures shown through asset addresses.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==',
  'base64',
);

// The version the program itself reports ("corvanta 1.2.3").
const version = execFileSync(program, ['--version'], { encoding: 'utf8' }).trim().replace(/^corvanta /, '');
// A command that holds the command thread, and a quit watchdog that need not
// take the real 20 seconds (its unit test covers the real delay).
const watchdogSeconds = 4;
const harness = new Harness({
  env: { CORVANTA_TEST_COMMANDS: '1', CORVANTA_TEST_QUIT_WATCHDOG_SECONDS: String(watchdogSeconds) },
});
const sharePeer = new SharePeer();
before(async () => {
  await sharePeer.start();
  await harness.start(sharePeer.env());
});
after(async () => {
  await harness.stop();
  sharePeer.stop();
});

// The web processes of the program: WebKitWebProcess below the driver, which
// started the program.
function webProcesses(driverPid) {
  const processes = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      // A killed process stays listed as a zombie until its parent reaps it.
      if (stat[close + 2] === 'Z') continue;
      processes.set(Number(entry), {
        name: stat.slice(stat.indexOf('(') + 1, close),
        parent: Number(stat.slice(close + 2).split(' ')[1]),
      });
    } catch {
      // Ended while the list was read.
    }
  }
  const below = (pid) => {
    for (let p = processes.get(pid)?.parent; p; p = processes.get(p)?.parent) if (p === driverPid) return true;
    return false;
  };
  return [...processes].filter(([pid, p]) => p.name.startsWith('WebKitWebProces') && below(pid)).map(([pid]) => pid);
}

const hasRenderNode = () => existsSync('/dev/dri') && readdirSync('/dev/dri').some((n) => n.startsWith('renderD'));

async function text(session, id) {
  return session.executeScript('const e = document.getElementById(arguments[0]); return e ? e.textContent : null;', id);
}

// Whether an <img> with this source loads.
async function pictureLoads(session, src) {
  return session.executeAsyncScript(
    `const [src, done] = arguments;
     const img = new Image();
     img.onload = () => done(true);
     img.onerror = () => done(false);
     img.src = src;`,
    src,
  );
}

const assetAddress = (path) => `asset://localhost/${encodeURIComponent(path)}`;

describe('the main window', { timeout: scaledLimit(180000) }, () => {
  let session;
  before(async () => {
    session = await harness.session();
  });
  after(async () => {
    await session?.quit().catch(() => {});
  });

  test('loads the page from the program and shows a command answer', async () => {
    assert.match(await session.getCurrentUrl(), /^corvanta:\/\/localhost\//);
    assert.equal(await session.getTitle(), 'Corvanta');
    await waitFor('the frame', async () => session.executeScript("return !!document.querySelector('.app.studio-shell');"));
    // The version the program answers, shown by the Settings view.
    await session.executeScript("document.querySelector('button[aria-label=\"Settings\"]').click();");
    await waitFor('the version on the page', async () => (await text(session, 'update-version')) === `Version ${version}`);
    // Stored by a command on the command thread, which may answer after the page shows the version.
    const statusFile = join(harness.home, '.corvanta', 'app-window.json');
    await waitFor('the stored window status', async () => JSON.parse(readFileSync(statusFile, 'utf8')).rendered);
    assert.deepEqual(JSON.parse(readFileSync(statusFile, 'utf8')), { reason: '', rendered: true });
    const size = await session.executeScript('return [window.innerWidth, window.innerHeight];');
    assert.deepEqual(size, [1280, 820]);
    // The style sheet applies (it is served with its type).
    const background = await session.executeScript('return getComputedStyle(document.documentElement).backgroundColor;');
    assert.equal(background, 'rgb(255, 255, 255)');

    mkdirSync(artifacts, { recursive: true });
    await paintedScreenshot(session, join(artifacts, 'main-window.png'));
  });

  test('keeps answering while a slow command holds the command thread', async () => {
    const answers = await session.executeAsyncScript(
      `const done = arguments[0];
       const ipc = window.__CORVANTA_IPC__;
       const started = performance.now();
       const order = [];
       const track = (name, p) => p.then(() => order.push(name), () => order.push(name))
         .then(() => ({ name, ms: performance.now() - started }));
       const slow = track('slow', ipc.invoke('test_hold_command_thread', { ms: 3000 }));
       // A synchronous command sent after it waits for it: they keep their order.
       const after = track('after', ipc.invoke('capture_support', {}));
       const service = track('service', ipc.invoke('plugin:app|version', {}));
       const pooled = track('pooled', ipc.invoke('permission_request', { id: 'mic' }));
       Promise.all([slow, after, service, pooled]).then((times) => done({ order, times }));`,
    );
    const ms = Object.fromEntries(answers.times.map((t) => [t.name, t.ms]));
    assert.ok(ms.service < 2000 && ms.pooled < 2000, JSON.stringify(answers));
    assert.ok(ms.slow >= 3000, JSON.stringify(answers));
    assert.deepEqual(answers.order.slice(2), ['slow', 'after']);
  });

  test('answers commands, refuses ungranted service keys, and runs no inline script', async () => {
    const cases = [
      ['plugin:window|set_always_on_top', {}, { ok: false, error: 'Command plugin:window|set_always_on_top not allowed by ACL' }],
      ['plugin:nope|nothing', {}, { ok: false, error: 'Command plugin:nope|nothing not allowed by ACL' }],
      ['plugin:window|close', {}, { ok: false, error: 'Command plugin:window|close not allowed by ACL' }],
      ['plugin:app|version', {}, { ok: true, value: version }],
      ['plugin:window|get_all_windows', {}, { ok: true, value: ['main'] }],
      ['nope_nope_nope', {}, { ok: false, error: 'Command nope_nope_nope not found' }],
      ['app_window_rendered', { rendered: true },
        { ok: false, error: 'invalid args `reason` for command `app_window_rendered`: command app_window_rendered missing required key reason' }],
      // Answered from the task pool, delivered on the main loop.
      ['permission_request', { id: 'mic' }, { ok: false, error: 'Microphone permission is only on macOS.' }],
      ['capture_support', {}, { ok: true, value: { hide_self: true, hevc: true, project: false, wayland: false } }],
    ];
    for (const [command, args, expected] of cases) assert.deepEqual(await call(session, command, args), expected, command);

    const inlineRan = await session.executeScript(
      `const s = document.createElement('script');
       s.textContent = 'window.__inlineRan = true';
       document.head.append(s);
       return window.__inlineRan === true;`,
    );
    assert.equal(inlineRan, false);
  });

  test('shows pictures of the library folder and nothing outside it', async () => {
    const inLibrary = join(harness.home, '.corvanta', 'still.png');
    const outside = join(harness.home, 'outside.png');
    writeFileSync(inLibrary, PNG);
    writeFileSync(outside, PNG);
    assert.equal(await pictureLoads(session, assetAddress(inLibrary)), true);
    assert.equal(await pictureLoads(session, assetAddress(outside)), false);
  });

  test('the menu\'s "Check for updates" reaches the page as check-update', async () => {
    const menus = await harness.gdbus(['--object-path', '/com/corvanta/desktop/menus/menubar', '--method',
      'org.gtk.Menus.Start', '[0,1,2]']);
    const labels = [...menus.matchAll(/'label': <'([^']*)'>/g)].map((m) => m[1]);
    assert.deepEqual(labels, ['Corvanta', 'Edit', 'Check for updates', 'Quit Corvanta', '_Undo', '_Redo', 'Cu_t',
      '_Copy', '_Paste', 'Select _All']);

    await collect(session, 'check-update');
    await harness.activateAction('menu-item', "<'check-update'>");
    const events = await waitFor('check-update', async () => {
      const e = await collected(session, 'check-update');
      return e.length ? e : null;
    });
    assert.deepEqual(events, [null]);
  });

  test('a second start hands its link to the running window', async () => {
    await collect(session, 'deep-link://new-url');
    const link = 'brightquarry://auth?token=t1&state=s1';
    await harness.runProgram([link]);
    const events = await waitFor('the deep link', async () => {
      const e = await collected(session, 'deep-link://new-url');
      return e.length ? e : null;
    });
    assert.deepEqual(events, [[link]]);
    const entry = readFileSync(join(harness.home, 'xdg-data/applications/com.corvanta.desktop.desktop'), 'utf8');
    assert.match(entry, /^MimeType=x-scheme-handler\/brightquarry;$/m);
  });

  test('a sign-in link handed to a second start signs in and reaches the page', async () => {
    await collect(session, 'desktop-auth');
    assert.deepEqual(await call(session, 'begin_desktop_auth', { baseUrl: `${sharePeer.base}/` }), { ok: true, value: null });
    const page = await waitFor('the sign-in page', async () => sharePeer.openedPages()[0]);
    const m = new RegExp(`^${sharePeer.base}/auth/desktop-login\\?state=([0-9a-f]{32})$`).exec(page);
    assert.ok(m, page);

    // A link of another sign-in is dropped; the right one signs in once.
    await harness.runProgram(['brightquarry://auth?token=desktop-token-1&state=00000000000000000000000000000000']);
    await harness.runProgram([`brightquarry://auth?token=desktop-token-1&state=${m[1]}`]);
    const events = await waitFor('desktop-auth', async () => {
      const e = await collected(session, 'desktop-auth');
      return e.length ? e : null;
    });
    assert.deepEqual(events, ['desktop-token-1']);
    const stored = JSON.parse(readFileSync(join(harness.home, '.corvanta', 'share-session.json'), 'utf8'));
    assert.deepEqual(stored, { base: sharePeer.base, desktop_token: 'desktop-token-1', token: 'session-token-1' });
    assert.deepEqual(sharePeer.requests().map((r) => `${r.method} ${r.url} ${r.body}`),
      ['POST /api/auth/desktop-exchange {"token":"desktop-token-1"}']);
  });

  test('keeps local storage for the next run', async () => {
    await session.executeScript("localStorage.setItem('corvanta.browser-test', 'kept');");
  });
});

describe('the next run', { timeout: scaledLimit(180000) }, () => {
  let session;
  before(async () => {
    await waitFor('the first run to end', async () => !(await harness.instanceRunning()), 20000);
    session = await harness.session();
  });
  after(async () => {
    await session?.quit().catch(() => {});
  });

  test('finds the local storage of the last run', async () => {
    await waitFor('the page', async () => session.executeScript("return !!document.querySelector('.app');"));
    assert.equal(await session.executeScript("return localStorage.getItem('corvanta.browser-test');"), 'kept');
  });

  test('quitting asks the page first and exits when the page finishes', async () => {
    await collect(session, 'quit-install');
    const asked = Date.now();
    await harness.activateAction('quit');
    // The page acknowledges and finishes by itself, long before the watchdog.
    await waitFor('the program to exit', async () => !(await harness.instanceRunning()), 10000);
    assert.ok(Date.now() - asked < 15000);
  });
});

describe('a quit the page never answers', { timeout: scaledLimit(180000) }, () => {
  let session;
  before(async () => {
    await waitFor('the last run to end', async () => !(await harness.instanceRunning()), 20000);
    session = await harness.session();
  });
  after(async () => {
    await session?.quit().catch(() => {});
  });

  test('ends after the watchdog', async () => {
    await waitFor('the page', async () => session.executeScript("return !!document.querySelector('.app');"));
    // The prompter's page does not answer the quit handshake.
    await session.executeScript("window.location.replace('/?prompter=1');");
    await waitFor('the prompter page', async () => session.executeScript("return !!document.querySelector('.prompter-window');"));
    await collect(session, 'quit-install');
    const asked = Date.now();
    await harness.activateAction('quit');
    // The program has asked the page, which stays silent.
    await waitFor('the quit handshake', async () => (await collected(session, 'quit-install')).length > 0);
    assert.equal(await harness.instanceRunning(), true, 'the exit is held');
    await waitFor('the watchdog', async () => !(await harness.instanceRunning()), 20000, 250);
    const waited = Date.now() - asked;
    assert.ok(waited >= watchdogSeconds * 1000 - 500 && waited < 20000, `exited after ${waited} ms`);
  });
});

// Asks the page's dialog from a timer, so the script returns before the
// dialog holds the page; its answer lands in window.__answer.
const ask = (session, dialog) =>
  session.executeScript(`delete window.__answer; setTimeout(() => { window.__answer = { value: ${dialog} }; }, 0);`);
const answer = (session) =>
  waitFor('the answer', () => session.executeScript('return window.__answer ? [window.__answer.value ?? null] : null;'));

describe('the page\'s dialogs', { timeout: scaledLimit(180000) }, () => {
  const x = (command, args) => execFileSync(command, args, { env: harness.env, encoding: 'utf8', timeout: 10000 });
  // The shown windows of the program: [id, title, X properties].
  const shownWindows = () =>
    [...x('xwininfo', ['-root', '-tree']).matchAll(/^\s*(0x[0-9a-f]+) "([^"]*)"/gm)]
      .map(([, id, title]) => [id, title, x('xwininfo', ['-id', id]) + x('xprop', ['-id', id])])
      .filter(([, , props]) => /Map State: IsViewable/.test(props));
  let session;
  after(async () => {
    await session?.quit().catch(() => {});
  });

  test('under automation WebDriver answers them', async () => {
    await waitFor('the last run to end', async () => !(await harness.instanceRunning()), 20000);
    session = await harness.session();
    await waitFor('the page', () => session.executeScript("return !!document.querySelector('.app.studio-shell');"));
    const cases = [
      ["confirm('Empty Trash? The files stay on disk.')", (a) => a.accept(), true],
      ["confirm('Empty Trash? The files stay on disk.')", (a) => a.dismiss(), false],
      ["prompt('Name the take', 'Take 1')", async (a) => (await a.sendKeys('Desk'), a.accept()), 'Desk'],
    ];
    for (const [dialog, respond, expected] of cases) {
      await ask(session, dialog);
      const shown = await waitFor('the dialog', () => session.switchTo().alert());
      assert.match(await shown.getText(), /^(Empty Trash\?|Name the take)/);
      await respond(shown);
      assert.deepEqual(await answer(session), [expected], dialog);
    }
    await session.quit().catch(() => {});
    session = null;
  });

  test('otherwise they are the program\'s own, titled Corvanta and modal to the window', async () => {
    // The same program, asked for its own dialogs as a person gets them.
    const folder = mkdtempSync(join(tmpdir(), 'corv-dialogs-'));
    const binary = join(folder, 'corvanta');
    writeFileSync(binary, `#!/bin/sh\nCORVANTA_TEST_OWN_DIALOGS=1 exec '${program}' "$@"\n`);
    chmodSync(binary, 0o755);
    await waitFor('the last run to end', async () => !(await harness.instanceRunning()), 20000);
    session = await harness.session({ binary });
    await waitFor('the page', () => session.executeScript("return !!document.querySelector('.app.studio-shell');"));
    const [[main]] = shownWindows().filter(([, title]) => title === 'Corvanta');

    // Keys reach the dialog as a person's do: it takes the focus, then they are typed.
    const cases = [
      ["confirm('Empty Trash? The files stay on disk.')", [['key', 'Return']], true],
      ["confirm('Empty Trash? The files stay on disk.')", [['key', 'Escape']], false],
      ["prompt('Name the take', 'Take 1')", [['key', 'Return']], 'Take 1'],
      ["prompt('Name the take', 'Take 1')", [['type', 'Desk'], ['key', 'Return']], 'Desk'],
      ["alert('Saved.')", [['key', 'Return']], null],
    ];
    for (const [dialog, presses, expected] of cases) {
      await ask(session, dialog);
      // Nothing may ask the page while the dialog holds it: the dialog is found through the X server.
      const [id, title, props] = await waitFor('the dialog', () => shownWindows().find(([, , p]) => /WM_TRANSIENT_FOR/.test(p)));
      assert.equal(title, 'Corvanta', dialog);
      assert.equal(/WM_TRANSIENT_FOR\(WINDOW\): window id # (0x[0-9a-f]+)/.exec(props)?.[1], main);
      assert.match(props, /_NET_WM_STATE\(ATOM\) = _NET_WM_STATE_MODAL/);
      x('xdotool', ['windowfocus', '--sync', id]);
      for (const press of presses) x('xdotool', press);
      assert.deepEqual(await answer(session), [expected], dialog);
    }
    assert.ok(!shownWindows().some(([, title]) => title.startsWith('JavaScript')));
    rmSync(folder, { recursive: true, force: true });
  });
});

// What the main window's page shows: its view, its notices and its address.
const pageState = (session) =>
  session.executeScript(
    `const main = document.querySelector('.app.studio-shell main');
     return main && { view: main.dataset.view, search: location.search,
       notices: [...document.querySelectorAll('.toasts .toast')].map((t) => [t.getAttribute('role'), t.querySelector('.toast-message').textContent]) };`,
  );
const RELOADED = 'The page stopped and was loaded again.';

describe('a web process that dies', { timeout: scaledLimit(180000) }, () => {
  // The driver's session ends when the page's process dies; the attached one
  // reaches the program that goes on.
  let session;
  let attached;
  before(async () => {
    await waitFor('the last run to end', async () => !(await harness.instanceRunning()), 20000);
    session = await harness.session();
  });
  after(async () => {
    await session?.quit().catch(() => {});
    await attached?.quit().catch(() => {});
  });

  test('the window loads the page again on the view it showed, and says so once', async () => {
    await waitFor('the page', async () => session.executeScript("return !!document.querySelector('.app.studio-shell');"));
    const dying = await waitFor('the web process', async () => {
      const pids = webProcesses(harness.driver.pid);
      return pids.length > 0 && pids;
    });
    // Without a GPU, WebKit paints on the CPU (llvmpipe races under Skia's GPU
    // painting), and without compositing, which only a composited page's 3D
    // transforms give away.
    if (!hasRenderNode()) {
      for (const pid of dying)
        assert.match(readFileSync(`/proc/${pid}/environ`, 'latin1'), /(^|\0)WEBKIT_SKIA_ENABLE_CPU_RENDERING=1\0/);
      assert.equal(await session.executeScript("return matchMedia('(-webkit-transform-3d)').matches;"), false);
    }
    await session.executeScript(
      `const nav = document.querySelector('nav[aria-label="App menu"]');
       [...nav.querySelectorAll('.menu-title')].find((b) => b.textContent === 'Screens').click();`,
    );
    await waitFor('the Screens menu', () => session.executeScript("return !!document.querySelector('.menu-panel');"));
    await session.executeScript("[...document.querySelectorAll('.menu-panel .menu-item')].find((b) => b.firstChild.textContent === 'Library').click();");
    await waitFor('the Library', async () => (await pageState(session))?.search === '?view=library');

    // Every start of the page stores the window status anew: its return shows the page came back.
    const statusFile = join(harness.home, '.corvanta', 'app-window.json');
    rmSync(statusFile, { force: true });
    for (const pid of dying) process.kill(pid, 'SIGKILL');
    // At once, so the notice is seen within its few seconds.
    attached = await harness.attach();
    const back = await waitFor('the page again', async () => {
      const state = await pageState(attached);
      return state?.notices.length ? state : null;
    }, 30000, 50);
    assert.deepEqual(back, { view: 'library', search: '?view=library', notices: [['status', RELOADED]] });
    await waitFor('the status stored', async () => JSON.parse(readFileSync(statusFile, 'utf8')).rendered);
    await waitFor('the killed process gone', async () => !webProcesses(harness.driver.pid).some((pid) => dying.includes(pid)));
    // The program's log reaches the harness through a pipe, so the line may trail the reload.
    await waitFor('the reload logged', async () =>
      /the page's web process crashed window=main; loading the page again/.test(harness.driverLog),
    );

    // Once: a reload of the page's own starts afresh, without the notice.
    await attached.executeScript('window.__beforeReload = true; window.location.reload();');
    await waitFor('the page reloaded', () =>
      attached.executeScript("return !window.__beforeReload && !!document.querySelector('.app.studio-shell main');"),
    );
    assert.deepEqual(await pageState(attached), { view: 'studio', search: '?view=studio', notices: [] });

    // The page that came back still answers the quit.
    await harness.activateAction('quit');
    await waitFor('the program to exit', async () => !(await harness.instanceRunning()), 20000, 250);
  });
});

describe('a web process that keeps dying', { timeout: scaledLimit(180000) }, () => {
  let session;
  before(async () => {
    await waitFor('the last run to end', async () => !(await harness.instanceRunning()), 20000);
    session = await harness.session();
  });
  after(async () => {
    await session?.quit().catch(() => {});
  });

  test('the third death within a minute leaves the failure screen, and the status file says so', async () => {
    await waitFor('the page', async () => session.executeScript("return !!document.querySelector('.app.studio-shell');"));
    const statusFile = join(harness.home, '.corvanta', 'app-window.json');
    await waitFor('the page rendered', async () => JSON.parse(readFileSync(statusFile, 'utf8')).rendered);
    const status = () => JSON.parse(readFileSync(statusFile, 'utf8'));
    for (let death = 1; death <= 3; death += 1) {
      const dying = await waitFor(`web process ${death}`, async () => {
        const pids = webProcesses(harness.driver.pid);
        return pids.length > 0 && pids;
      });
      rmSync(statusFile, { force: true });
      for (const pid of dying) process.kill(pid, 'SIGKILL');
      await waitFor(`web process ${death} gone`, async () => !webProcesses(harness.driver.pid).some((pid) => dying.includes(pid)));
      // The next page's first call says it started; a process killed while
      // it still starts takes WebKit's side of the window down with it.
      if (death < 3) await waitFor(`page ${death + 1} started`, async () => status().rendered === false, 30000);
    }
    const reason = "The page's process crashed 3 times within a minute, so it was not loaded again.";
    await waitFor('the failure stored', async () => status().reason === reason);
    assert.deepEqual(status(), { reason, rendered: false });
    await waitFor('the failure logged', async () => /deaths=3 within a minute; showing the failure screen/.test(harness.driverLog));

    await harness.activateAction('quit');
    await waitFor('the program to exit', async () => !(await harness.instanceRunning()), 20000, 250);
  });
});
