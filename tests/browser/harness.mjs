// Starts what a browser test of the real window needs, each with a time
// limit, and stops it all again: a private X server (Xvfb), WebKitWebDriver,
// and WebDriver sessions in which the driver starts the program itself with
// "--automation". The test runs inside its own D-Bus session and runtime
// folder (own_session.sh), so the program's single-instance name, its menu
// and its accessibility bus are private to it.
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { inflateSync } from 'node:zlib';
import { WebDriver, Capabilities } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';

export const program = process.env.CORVANTA_BIN;
const driverBinary = process.env.WEBKIT_WEBDRIVER ?? '/usr/bin/WebKitWebDriver';
const run = promisify(execFile);

// Every time limit below is this many times what an idle machine needs: the
// tests share the machine with builds and with each other, and a limit only
// decides how long a failing test takes to say so.
export const TIME_SCALE = Math.max(1, Number(process.env.CORV_TIME_SCALE) || 2);
const scaled = (ms) => ms * TIME_SCALE;
// A limit chosen for the default scale of 2 (a suite's, a child's), at this run's scale.
export const scaledLimit = (ms) => (ms * TIME_SCALE) / 2;

// An error that says the WebDriver session is gone (the driver or the web
// process ended): nothing more will answer, so no wait goes on after it.
export function lostSession(error) {
  if (!error || typeof error !== 'object') return false;
  if (error.name === 'NoSuchSessionError' || error.name === 'SessionNotCreatedError') return true;
  if (['ECONNREFUSED', 'ECONNRESET'].includes(error.code)) return true;
  return /invalid session id|session deleted|session not created|ECONNREFUSED|ECONNRESET/i.test(String(error.message));
}

export async function waitFor(what, check, timeoutMs = 15000, everyMs = 100) {
  const end = Date.now() + scaled(timeoutMs);
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      if (lostSession(error)) throw new Error(`lost the WebDriver session while waiting for ${what}: ${error.message}`);
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await new Promise((r) => setTimeout(r, everyMs));
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Xvfb picks a free display and writes its number to the given descriptor.
function startXvfb() {
  return new Promise((resolve, reject) => {
    const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    const timer = setTimeout(() => reject(new Error(`Xvfb did not start within ${scaled(10)} s`)), scaled(10000));
    child.on('error', reject);
    child.stdio[3].on('data', (data) => {
      clearTimeout(timer);
      resolve({ child, display: `:${String(data).trim()}` });
    });
  });
}

export class Harness {
  // `env`: more variables for the program, which the driver starts.
  constructor({ env = {} } = {}) {
    this.extraEnv = env;
  }

  // `extraEnv` is added to the environment of every program the test starts.
  async start(extraEnv = {}) {
    if (!program) throw new Error('CORVANTA_BIN names the program under test');
    this.home = mkdtempSync(join(tmpdir(), 'corv-browser-'));
    const xvfb = await startXvfb();
    this.xvfb = xvfb.child;
    this.env = {
      ...process.env,
      DISPLAY: xvfb.display,
      CORVANTA_HOME: this.home,
      XDG_DATA_HOME: join(this.home, 'xdg-data'),
      XDG_CONFIG_HOME: join(this.home, 'xdg-config'),
      XDG_CACHE_HOME: join(this.home, 'xdg-cache'),
      NO_COLOR: '1',
      // GTK and fontconfig keep caches for the life of the process.
      ASAN_OPTIONS: [process.env.ASAN_OPTIONS, 'detect_leaks=0'].filter(Boolean).join(':'),
      ...this.extraEnv,
      ...extraEnv,
    };
    this.port = await freePort();
    this.driver = spawn(driverBinary, [`--port=${this.port}`], { env: this.env, stdio: ['ignore', 'ignore', 'pipe'] });
    this.driverLog = '';
    this.driver.stderr.on('data', (d) => (this.driverLog += d));
    await waitFor('WebKitWebDriver', async () => {
      const r = await fetch(`http://127.0.0.1:${this.port}/status`, { signal: AbortSignal.timeout(1000) });
      return r.ok;
    });
  }

  // A WebDriver session: the driver starts the program and drives its main window.
  // `binary` runs another copy of the program (one an update may replace).
  async session({ binary = program } = {}) {
    const caps = new Capabilities({
      'webkitgtk:browserOptions': { binary, args: ['--automation'] },
    });
    const executor = new Executor(new HttpClient(`http://127.0.0.1:${this.port}`));
    // The limit's timer is cleared once the session is there: a timer left
    // running keeps the test's process alive for its whole length.
    let limit;
    const session = await Promise.race([
      WebDriver.createSession(executor, caps),
      new Promise((_, reject) => {
        limit = setTimeout(() => reject(new Error(`no WebDriver session within ${scaled(30)} s`)), scaled(30000));
      }),
    ]).finally(() => clearTimeout(limit));
    await session.manage().setTimeouts({ script: scaled(20000), pageLoad: scaled(20000), implicit: 0 });
    return session;
  }

  // A WebDriver session on the program already running, through a driver of
  // its own: the driver that started the program ends its session when the
  // page's process dies, while the program and its page go on.
  async attach() {
    const programs = readdirSync('/proc').filter((pid) => {
      try {
        const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
        const close = stat.lastIndexOf(')');
        return stat[close + 2] !== 'Z' && Number(stat.slice(close + 2).split(' ')[1]) === this.driver.pid;
      } catch {
        return false;
      }
    });
    const target = programs
      .map((pid) => readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').find((v) => v.startsWith('WEBKIT_INSPECTOR_SERVER=')))
      .find(Boolean);
    if (!target) throw new Error('no running program of the driver to attach to');
    const port = await freePort();
    const driver = spawn(driverBinary, [`--port=${port}`, `--target=${target.split('=')[1]}`], {
      env: this.env,
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    (this.attached ??= []).push(driver);
    driver.stderr.on('data', (d) => (this.driverLog += d));
    await waitFor('the attached WebKitWebDriver', async () => {
      const r = await fetch(`http://127.0.0.1:${port}/status`, { signal: AbortSignal.timeout(1000) });
      return r.ok;
    });
    // While the page loads again the driver may not get a session yet.
    const session = await waitFor('a session on the running program', async () => {
      try {
        return await WebDriver.createSession(new Executor(new HttpClient(`http://127.0.0.1:${port}`)), new Capabilities({}));
      } catch (error) {
        throw new Error(`no session yet (${error.name})`);
      }
    }, 30000, 250);
    await session.manage().setTimeouts({ script: scaled(20000), pageLoad: scaled(20000), implicit: 0 });
    return session;
  }

  // Runs the program once more, as a user would, with the window's environment.
  // A failure says how it ended and after how long, so a slow start tells
  // itself apart from a refusal.
  async runProgram(args, timeoutMs = 20000) {
    const begun = Date.now();
    try {
      return await run(program, args, { env: this.env, timeout: scaled(timeoutMs) });
    } catch (error) {
      const how = error.killed ? `killed by ${error.signal} at its time limit` : `exit ${error.code ?? error.signal}`;
      error.message = `${error.message.trim()} (${how}, after ${Date.now() - begun} ms; stdout: ${JSON.stringify(error.stdout ?? '')})`;
      throw error;
    }
  }

  // Whether a program instance owns the application's name on the test's bus.
  async instanceRunning() {
    const { stdout } = await run(
      'gdbus',
      ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method',
        'org.freedesktop.DBus.NameHasOwner', 'com.corvanta.desktop'],
      { timeout: 10000 },
    );
    return stdout.includes('true');
  }

  async gdbus(args) {
    const { stdout } = await run('gdbus', ['call', '--session', '--dest', 'com.corvanta.desktop', ...args], {
      timeout: 10000,
    });
    return stdout;
  }

  async activateAction(name, targetVariant) {
    return this.gdbus(['--object-path', '/com/corvanta/desktop', '--method', 'org.gtk.Actions.Activate', name,
      targetVariant ? `[${targetVariant}]` : '[]', '{}']);
  }

  async stop() {
    // The driver's output holds the program's own log and any crash report;
    // ctest shows it only when the test fails.
    if (this.driverLog) process.stderr.write(`== WebKitWebDriver and program output\n${this.driverLog.split('\n').slice(-200).join('\n')}\n`);
    for (const driver of this.attached ?? []) driver.kill('SIGTERM');
    this.driver?.kill('SIGTERM');
    this.xvfb?.kill('SIGTERM');
    // The window may still be writing its caches while it goes away.
    if (this.home) rmSync(this.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

// Calls a command through the page's own bridge and answers {ok, value} or
// {ok: false, error}.
export async function call(session, command, args = {}) {
  return session.executeAsyncScript(
    `const [command, args, done] = arguments;
     window.__CORVANTA_IPC__.invoke(command, args).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error }));`,
    command,
    args,
  );
}

// Waits until the page has drawn twice: whatever it was doing when asked
// (a render, the effects after it) is done and on screen.
export async function frames(session) {
  await session.executeAsyncScript('requestAnimationFrame(() => requestAnimationFrame(() => arguments[0]()));');
}

// Records, from inside the page, every command the page sends to the program
// (its name and arguments) and whether its answer has come back. The page's
// channel is frozen, so the recording sits one step below it, on the message
// handler the channel posts to. A test that checks that something does NOT
// happen waits for the command that would have done it to be answered (or
// for the page to have no command left pending), instead of for a while.
// The recording lasts as long as the page: after a reload, watch again.
export async function watchCalls(session) {
  await session.executeScript(`
    if (window.__corvCalls) return;
    const calls = (window.__corvCalls = []);
    const handler = Object.getPrototypeOf(window.webkit.messageHandlers.ipc);
    const post = handler.postMessage;
    handler.postMessage = function (message) {
      let sent = {};
      try { sent = JSON.parse(message); } catch {}
      const call = { command: String(sent.cmd ?? ''), args: sent.args ?? {}, answered: false };
      calls.push(call);
      const answer = post.apply(this, arguments);
      // Registered before the channel's own wait on the same answer, so
      // the page has handled the answer by the time a test reads this.
      Promise.resolve(answer).then(() => (call.answered = true), () => (call.answered = true));
      return answer;
    };`);
  return new CallLog(session);
}

class CallLog {
  constructor(session) {
    this.session = session;
  }

  // How many calls the page has sent so far: a mark to look after.
  async mark() {
    return this.session.executeScript('return window.__corvCalls.length;');
  }

  // The calls sent after `mark` ({command, args, answered}), of `command` only if given.
  async since(mark, command) {
    return this.session.executeScript(
      'const [mark, command] = arguments; return window.__corvCalls.slice(mark).filter((c) => !command || c.command === command);',
      mark,
      command ?? null,
    );
  }

  // Waits until `count` calls of `command` sent after `after`, whose
  // arguments hold `args`, have been answered, and the page has drawn what
  // it made of the answers.
  async answered(command, { after = 0, args = {}, count = 1 } = {}) {
    await waitFor(`${count} answered ${command} call(s) ${JSON.stringify(args)}`, async () => {
      const calls = await this.since(after, command);
      const done = calls.filter((c) => c.answered && Object.entries(args).every(([k, v]) => JSON.stringify(c.args[k]) === JSON.stringify(v)));
      return done.length >= count;
    });
    await frames(this.session);
  }

  // Waits until no call of the commands `pattern` matches is pending, none
  // went out while the page drew twice after that, and it has drawn.
  // Commands the page sends on a timer do not fit the pattern: they are
  // never all quiet at once.
  async idle(pattern) {
    const state = () =>
      this.session.executeScript(
        `const [source, flags] = arguments;
         const re = new RegExp(source, flags);
         const calls = window.__corvCalls.filter((c) => re.test(c.command));
         return [calls.length, calls.filter((c) => !c.answered).length];`,
        pattern.source,
        pattern.flags,
      );
    await waitFor(`no ${pattern} call pending`, async () => {
      const [count, pending] = await state();
      if (pending) return false;
      await frames(this.session);
      const [countAfter, pendingAfter] = await state();
      return countAfter === count && pendingAfter === 0;
    });
  }
}

// Starts collecting the payloads of an event in window.__events[event].
export async function collect(session, event) {
  return session.executeAsyncScript(
    `const [event, done] = arguments;
     window.__events = window.__events || {};
     window.__events[event] = [];
     window.__CORVANTA_IPC__.listen(event, (e) => window.__events[event].push(e.payload)).then(() => done(true));`,
    event,
  );
}

export async function collected(session, event) {
  return session.executeScript('return (window.__events || {})[arguments[0]] || [];', event);
}

// How many different byte values a PNG's pixel rows hold: a blank picture
// (one colour, whatever the row filters) holds only a handful.
function pngByteVariety(png) {
  const chunks = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') chunks.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  return new Set(inflateSync(Buffer.concat(chunks))).size;
}

// A screenshot of the window, as base64 PNG. The driver answers after the
// page's next paint, and a page drawn without compositing (on software GL)
// paints only when something changed: on an idle page the answer never
// comes. So a one-pixel mark changes between two fully transparent colours
// every frame until the answer is in; it draws nothing.
export async function screenshot(session) {
  await session.executeScript(`
    const mark = document.createElement('div');
    mark.setAttribute('aria-hidden', 'true');
    mark.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647';
    document.documentElement.appendChild(mark);
    let odd = false;
    const tick = () => {
      odd = !odd;
      mark.style.backgroundColor = odd ? 'rgba(0,0,1,0)' : 'rgba(0,0,0,0)';
      frame = requestAnimationFrame(tick);
    };
    let frame = requestAnimationFrame(tick);
    window.__stopRepaint = () => { cancelAnimationFrame(frame); mark.remove(); };`);
  try {
    return await session.takeScreenshot();
  } finally {
    // A lost session has already said so through the screenshot.
    await session.executeScript('window.__stopRepaint?.(); delete window.__stopRepaint;').catch(() => {});
  }
}

// Saves a screenshot of the window to `file` once it shows the painted page.
// A snapshot taken before the web view has drawn its layers comes out blank,
// so frames are let through and the snapshot taken again until it is not.
export async function paintedScreenshot(session, file) {
  return waitFor('a screenshot of the painted page', async () => {
    await session.executeAsyncScript('requestAnimationFrame(() => requestAnimationFrame(() => arguments[0]()));');
    const png = Buffer.from(await screenshot(session), 'base64');
    writeFileSync(file, png);
    return pngByteVariety(png) > 16;
  });
}
