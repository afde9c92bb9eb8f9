// The real program in its real window, driven through WebKitWebDriver.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Harness, call, collect, collected, waitFor } from './harness.mjs';
import { SharePeer } from './share_peer.mjs';

const artifacts = process.env.CORV_ARTIFACTS ?? join(process.cwd(), 'test-artifacts');
// A 1x1 PNG, for pictures shown through asset addresses.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==',
  'base64',
);

const harness = new Harness();
const sharePeer = new SharePeer();
before(async () => {
  await sharePeer.start();
  await harness.start(sharePeer.env());
});
after(async () => {
  await harness.stop();
  sharePeer.stop();
});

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

describe('the main window', { timeout: 180000 }, () => {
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
    await waitFor('the version on the page', async () => (await text(session, 'update-version')) === 'Version 0.1.17');
    const status = JSON.parse(readFileSync(join(harness.home, '.corvanta', 'app-window.json'), 'utf8'));
    assert.deepEqual(status, { reason: '', rendered: true });
    const size = await session.executeScript('return [window.innerWidth, window.innerHeight];');
    assert.deepEqual(size, [1280, 820]);
    // The style sheet applies (it is served with its type).
    const background = await session.executeScript('return getComputedStyle(document.documentElement).backgroundColor;');
    assert.equal(background, 'rgb(255, 255, 255)');

    mkdirSync(artifacts, { recursive: true });
    writeFileSync(join(artifacts, 'main-window.png'), await session.takeScreenshot(), 'base64');
  });

  test('answers commands, refuses ungranted service keys, and runs no inline script', async () => {
    const cases = [
      ['plugin:window|set_always_on_top', {}, { ok: false, error: 'Command plugin:window|set_always_on_top not allowed by ACL' }],
      ['plugin:nope|nothing', {}, { ok: false, error: 'Command plugin:nope|nothing not allowed by ACL' }],
      ['plugin:window|close', {}, { ok: false, error: 'Command plugin:window|close not allowed by ACL' }],
      ['plugin:app|version', {}, { ok: true, value: '0.1.17' }],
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

describe('the next run', { timeout: 180000 }, () => {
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

describe('a quit the page never answers', { timeout: 180000 }, () => {
  let session;
  before(async () => {
    await waitFor('the last run to end', async () => !(await harness.instanceRunning()), 20000);
    session = await harness.session();
  });
  after(async () => {
    await session?.quit().catch(() => {});
  });

  test('ends after the 20 second watchdog', async () => {
    await waitFor('the page', async () => session.executeScript("return !!document.querySelector('.app');"));
    // The prompter's page does not answer the quit handshake.
    await session.executeScript("window.location.replace('/?prompter=1');");
    await waitFor('the prompter page', async () => session.executeScript("return !!document.querySelector('.prompter-window');"));
    const asked = Date.now();
    await harness.activateAction('quit');
    await new Promise((r) => setTimeout(r, 3000));
    assert.equal(await harness.instanceRunning(), true, 'the exit is held');
    await waitFor('the watchdog', async () => !(await harness.instanceRunning()), 30000, 250);
    const waited = Date.now() - asked;
    assert.ok(waited >= 19000 && waited < 30000, `exited after ${waited} ms`);
  });
});
