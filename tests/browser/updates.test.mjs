// The update flow in the real window against a local https feed: the
// program is a copy that an update may replace, the feed's builds are signed
// with a key made for this run, and the program trusts only that key.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { execFileSync, spawn } from 'node:child_process';
import { createHash, generateKeyPairSync, randomBytes, sign } from 'node:crypto';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { Harness, program, waitFor, watchCalls, scaledLimit } from './harness.mjs';

const peersDir = process.env.CORV_PEERS_DIR ?? join(dirname(new URL(import.meta.url).pathname), '..', 'peers');
const work = mkdtempSync(join(tmpdir(), 'corv-updates-'));
const feedDir = join(work, 'feed');
const binDir = join(work, 'bin');
const copy = join(binDir, 'corvanta');
// The version the program itself reports ("corvanta 1.2.3").
const version = execFileSync(program, ['--version'], { encoding: 'utf8' }).trim().replace(/^corvanta /, '');

// A throw-away minisign key.
function minisignKey() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const id = randomBytes(8);
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const file = `untrusted comment: minisign public key ${Buffer.from(id).reverse().toString('hex').toUpperCase()}\n${Buffer.concat([Buffer.from('Ed'), id, raw]).toString('base64')}\n`;
  return {
    setting: Buffer.from(file).toString('base64'),
    sign(data) {
      const sig = sign(null, createHash('blake2b512').update(data).digest(), privateKey);
      const trusted = 'timestamp:1700000000\tfile:corvanta';
      const global = sign(null, Buffer.concat([sig, Buffer.from(trusted)]), privateKey);
      const text = `untrusted comment: signature from a test key\n${Buffer.concat([Buffer.from('ED'), id, sig]).toString('base64')}\ntrusted comment: ${trusted}\n${global.toString('base64')}\n`;
      return Buffer.from(text).toString('base64');
    },
  };
}

const key = minisignKey();
const otherKey = minisignKey();
let feedPeer;
let base;

async function startFeed() {
  mkdirSync(feedDir, { recursive: true });
  const cert = join(work, 'cert.pem');
  const keyFile = join(work, 'key.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', keyFile, '-out', cert, '-days', '1', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1'],
  { stdio: 'ignore' });
  feedPeer = spawn('node', [join(peersDir, 'feed-peer.js'), '--directory', feedDir, '--cert', cert, '--key', keyFile],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((resolve, reject) => {
    feedPeer.on('error', reject);
    feedPeer.stdout.once('data', (d) => resolve(String(d).trim().split(' ')[1]));
  });
  base = `https://127.0.0.1:${port}`;
  return cert;
}

function routes(map) {
  writeFileSync(join(feedDir, 'routes.json'), JSON.stringify(map));
}

// The feed offers `version` as this build's download, signed with `signer`.
// Each offer has its own file, so a flow still running from an earlier step
// never reads the bytes of a later one.
let offers = 0;
function publish(version, bytes, signer = key) {
  const name = `update-${++offers}.bin`;
  writeFileSync(join(feedDir, name), bytes);
  routes({
    '/latest.json': {
      status: 200,
      body: JSON.stringify({
        version,
        notes: 'Faster starts.\n<b>not bold</b>',
        platforms: { 'linux-x86_64': { url: `${base}/${name}`, signature: signer.sign(bytes) } },
      }),
    },
  });
}

// A build that still runs: the program with a marker after it.
const build = (marker) => Buffer.concat([readFileSync(program), Buffer.from(`\n#${marker}\n`)]);
// For the steps that never start what they get: a few bytes instead of a
// whole program (the sanitizer build's is a quarter of a gigabyte).
const smallBuild = (marker) => Buffer.from(`\x7fELF#${marker}\n`, 'latin1');
const installedMarker = () => {
  const bytes = readFileSync(copy);
  return bytes.subarray(bytes.length - 40).toString('latin1').split('#').pop().trim();
};

// The file of the program that owns the application's name on the bus.
function runningProgram() {
  try {
    const out = execFileSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path',
      '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.GetConnectionUnixProcessID', 'com.corvanta.desktop'],
    { encoding: 'utf8', timeout: 10000 });
    const pid = /\d+/.exec(out.replace(/^\(uint32 /, ''))[0];
    return readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return null;
  }
}

let harness;
before(async () => {
  const cert = await startFeed();
  mkdirSync(binDir, { recursive: true });
  copyFileSync(program, copy);
  copyFileSync(join(dirname(program), 'libcorvanta-window.so'), join(binDir, 'libcorvanta-window.so'));
  chmodSync(copy, 0o755);
  harness = new Harness({
    env: {
      CORVANTA_UPDATE_ENDPOINTS: `${base}/latest.json`,
      CORVANTA_UPDATE_PUBKEY: key.setting,
      CORVANTA_CA_FILE: cert,
    },
  });
  await harness.start();
});
after(async () => {
  await harness?.stop();
  feedPeer?.kill('SIGTERM');
  rmSync(work, { recursive: true, force: true });
});

const js = (session, body, ...args) => session.executeScript(body, ...args);
const statusLine = (s) => js(s, "const e = document.getElementById('update-status-line'); return e ? e.textContent : null;");
const toasts = (s) => js(s, "return [...document.querySelectorAll('.toasts .toast')].map((t) => [t.getAttribute('role'), t.querySelector('.toast-message').textContent]);");
const banner = (s) => js(s, "const b = document.querySelector('.update-banner'); return b ? [b.getAttribute('role'), b.querySelector('h2').textContent] : null;");
const clearToasts = (s) => js(s, "document.querySelectorAll('.toast-dismiss').forEach((b) => b.click());");
const clickButton = (s, label) =>
  js(s, "const b = [...document.querySelectorAll('button')].find((x) => x.textContent === arguments[0]); if (!b) return false; b.click(); return true;", label);
const checkFromMenu = () => harness.activateAction('menu-item', "<'check-update'>");
const hasToast = (s, role, text) => async () => (await toasts(s)).some(([r, t]) => r === role && t.includes(text));
// A menu check that ran to its end: the page answers a check asked for while
// another one runs (the Retry of a step before, say) with "Already checking
// for updates.", so that one is asked again once the update commands the
// page has sent are answered.
async function menuCheck(s, outcome) {
  const calls = await watchCalls(s);
  for (let attempt = 1; ; attempt++) {
    await clearToasts(s);
    await checkFromMenu();
    const said = await showing(s, waitFor(`the check's "${outcome}"`, async () =>
      (await toasts(s)).map(([, t]) => t).find((t) => t === outcome || t === 'Already checking for updates.')));
    if (said === outcome) return;
    if (attempt === 5) assert.fail(`the page was still checking after ${attempt} menu checks`);
    await showing(s, calls.idle(/^(update_|set_update_prefs$|plugin:(updater|resources|process)\|)/));
  }
}

// A menu check in a window just started: the page subscribes to menu events
// only once it has rendered, and on a loaded machine a click before that is
// lost, so it is repeated until the page asks for the feed.
async function firstMenuCheck(s) {
  const calls = await watchCalls(s);
  for (let attempt = 1; ; attempt++) {
    const mark = await calls.mark();
    await checkFromMenu();
    try {
      await waitFor('the page to check', async () => (await calls.since(mark, 'update_feed')).length > 0, 10000);
      return;
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
}

// A wait that fails says what the page showed at that moment.
async function showing(s, wait) {
  try {
    return await wait;
  } catch (error) {
    const seen = await js(s, `return JSON.stringify({
      banner: document.querySelector('.update-banner')?.innerText ?? null,
      status: document.getElementById('update-status-line')?.textContent ?? null,
      toasts: [...document.querySelectorAll('.toasts .toast')].map((t) => t.innerText),
    });`).catch((e) => `(the page did not answer: ${e.message})`);
    error.message += `; the page showed ${seen}`;
    throw error;
  }
}

describe('updates in the real window', { timeout: scaledLimit(240000) }, () => {
  let session;
  before(async () => {
    session = await harness.session({ binary: copy });
    await waitFor('the frame', () => js(session, "return !!document.querySelector('.app');"));
    // From the start, so that a check still running when a menu check asks is known.
    await watchCalls(session);
  });
  after(async () => {
    await session?.quit().catch(() => {});
  });

  test('the menu check opens Settings and says the build is up to date', async () => {
    routes({ '/latest.json': { status: 200, body: JSON.stringify({ version: `v${version}`, platforms: {} }) } });
    await firstMenuCheck(session);
    await waitFor('the status line', async () => (await statusLine(session)) === `You're up to date (v${version}).`);
    await waitFor('the status toast', hasToast(session, 'status', `You're up to date (v${version}).`));
    assert.equal(await banner(session), null);
    assert.equal(await js(session, "return document.getElementById('update-feed').textContent;"), `Feed ${base}/latest.json`);
    const shown = await js(session, "return document.getElementById('update-version').textContent;");
    assert.ok(shown.startsWith(`Version ${version} · `), shown);
    assert.match(shown.slice(`Version ${version}`.length), /^ · [0-9a-f]{12} · \d{4}-\d\d-\d\d$/);
    await clearToasts(session);
  });

  test('a feed that does not answer is unreachable, not an error', async () => {
    routes({ '/latest.json': { status: 404, body: 'gone' } });
    await checkFromMenu();
    await waitFor('the status line', async () => (await statusLine(session)) === 'Update feed unreachable');
    await waitFor('the status toast', hasToast(session, 'status', 'Update feed unreachable'));
    assert.ok(!(await toasts(session)).some(([role]) => role === 'alert'));
    await clearToasts(session);
  });

  test('an update signed with another key is refused and nothing is installed', async () => {
    const before = readFileSync(copy);
    publish('9.9.9', smallBuild('other-key'), otherKey);
    await checkFromMenu();
    await waitFor('the banner', async () => (await banner(session))?.[1] === 'Update available — v9.9.9');
    assert.deepEqual(await banner(session), ['status', 'Update available — v9.9.9']);
    // Release notes are text, never markup.
    await clickButton(session, 'View notes');
    assert.equal(await js(session, "return document.querySelector('.update-banner .update-notes').textContent;"),
      'Faster starts.\n<b>not bold</b>');
    assert.equal(await js(session, "return document.querySelector('.update-banner b');"), null);
    await clearToasts(session);
    assert.equal(await clickButton(session, 'Restart to update'), true);
    await showing(session, waitFor('the refusal', hasToast(session, 'alert', 'Signature check failed. Nothing was installed.'), 60000));
    const [, message] = (await toasts(session)).find(([role]) => role === 'alert');
    assert.equal(message,
      "the update signature was made with another key than this build's Signature check failed. Nothing was installed.");
    assert.ok(readFileSync(copy).equals(before), 'the program file is unchanged');
    assert.equal(await clickButton(session, 'Retry'), true);
    await clearToasts(session);
  });

  test('"Later" puts the banner off until the presenter checks again', async () => {
    publish('9.9.9', smallBuild('later'));
    // The banner of the step before is still up: the click waits for this check to end.
    await menuCheck(session, 'Version 9.9.9 is available.');
    assert.notEqual(await banner(session), null);
    assert.equal(await clickButton(session, 'Later'), true);
    await waitFor('no banner', async () => (await banner(session)) === null);
    // The page hides the banner at once; the choice is stored by the command that follows.
    await waitFor('the stored choice', async () => {
      const file = join(harness.home, '.corvanta', 'update-prefs.json');
      return existsSync(file) && JSON.parse(readFileSync(file, 'utf8')).dismissedVersion === '9.9.9';
    });
    await menuCheck(session, 'Version 9.9.9 is available.');
    await waitFor('the banner again', async () => (await banner(session)) !== null);
    await clearToasts(session);
  });

  test('quitting installs a downloaded update when the presenter allows it', async () => {
    publish('9.9.9', build('installed-on-quit'));
    for (const label of ['Download updates automatically, ask to restart', 'Install the downloaded update when quitting'])
      await js(session,
        "[...document.querySelectorAll('.switch-row')].find((r) => r.textContent === arguments[0]).querySelector('button').click();",
        label);
    await waitFor('the stored switches', async () => {
      const p = JSON.parse(readFileSync(join(harness.home, '.corvanta', 'update-prefs.json'), 'utf8'));
      return p.autoDownload && p.autoInstall;
    });
    await checkFromMenu();
    await showing(session, waitFor('the download', hasToast(session, 'status', 'Version 9.9.9 is ready. Restart to update.'), 60000));
    await harness.activateAction('quit');
    await waitFor('the program to exit', async () => !(await harness.instanceRunning()), 30000);
    assert.equal(installedMarker(), 'installed-on-quit');
  });
});

describe('the installed build', { timeout: scaledLimit(240000) }, () => {
  let session;
  before(async () => {
    session = await harness.session({ binary: copy });
    await waitFor('the frame', () => js(session, "return !!document.querySelector('.app');"));
  });
  after(async () => {
    await session?.quit().catch(() => {});
  });

  test('"Restart to update" installs the latest signed build and starts it', async () => {
    publish('9.9.9', build('restarted'));
    await firstMenuCheck(session);
    await showing(session, waitFor('the download', hasToast(session, 'status', 'Version 9.9.9 is ready. Restart to update.'), 60000));
    await clickButton(session, 'Restart to update');
    await waitFor('the new build', async () => installedMarker() === 'restarted', 60000);
    // The program starts again from the installed file (the replaced one shows
    // as deleted while it still runs), then quits when asked.
    await waitFor('the restarted program', async () => {
      const exe = runningProgram();
      return exe === copy ? exe : null;
    }, 30000, 250);
    // Its menu (and with it the quit action) comes once its set-up ran.
    await waitFor('the quit request', async () => {
      await harness.activateAction('quit');
      return true;
    }, 30000, 500);
    await waitFor('the program to exit', async () => !(await harness.instanceRunning()), 30000);
  });
});
