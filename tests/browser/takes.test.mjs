// The take views in the real window against the real back end: the Library
// (folders, filing, tags, Trash, the detail player, captions, a move of its
// folder), the Quick view with its review panel (zooms, clips, export,
// publishing through the local peer) and the Editor (split, undo, trim,
// export). The takes are small lavfi clips made by Debian's ffmpeg,
// registered by their sidecars.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { Harness, TIME_SCALE, call, frames, paintedScreenshot, waitFor, watchCalls, scaledLimit } from './harness.mjs';
import { SharePeer } from './share_peer.mjs';

const artifacts = process.env.CORV_ARTIFACTS ?? join(process.cwd(), 'test-artifacts');

// A stand-in transcriber: whisper-cli writing two cues where "-of" says.
const tools = mkdtempSync(join(tmpdir(), 'corv-take-tools-'));
writeFileSync(
  join(tools, 'whisper-cli'),
  `#!/bin/sh
while [ $# -gt 0 ]; do [ "$1" = -of ] && base=$2; shift; done
printf '{"transcription":[{"offsets":{"from":0,"to":1500},"text":" Hello there "},{"offsets":{"from":1500,"to":3000},"text":"bye"}]}' > "$base.json"
`,
);
chmodSync(join(tools, 'whisper-cli'), 0o755);
writeFileSync(join(tools, 'model.bin'), 'model');
// The window plays sound through ALSA's null device: a test machine has no
// sound card, and a take with sound does not play without an audio sink.
writeFileSync(join(tools, '.asoundrc'), 'pcm.!default { type null }\n');

const peer = new SharePeer();
const harness = new Harness();
before(async () => {
  await peer.start();
  const env = peer.env();
  await harness.start({
    ...env,
    PATH: `${tools}:${env.PATH}`,
    HOME: tools,
    CORVANTA_WHISPER_MODEL: join(tools, 'model.bin'),
    CORVANTA_GOOGLE_OAUTH_BASE: peer.base,
    CORVANTA_YOUTUBE_UPLOAD_BASE: peer.base,
    CORVANTA_SHARE_BASE: peer.base,
  });
});
after(async () => {
  await harness.stop();
  peer.stop();
  rmSync(tools, { recursive: true, force: true });
});

const library = () => join(harness.home, '.corvanta');
const T0 = Date.UTC(2025, 0, 5, 15, 7);

// A 4 s take of H.264 pictures and an AAC tone, with its sidecar.
function makeTake(name, createdMs, extra = {}, folder = library()) {
  mkdirSync(folder, { recursive: true });
  const file = join(folder, `${name}.mp4`);
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc=size=320x180:rate=25:duration=4',
    '-f', 'lavfi', '-i', 'sine=frequency=440:duration=4', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest',
    `file:${file}`], { timeout: scaledLimit(60000) });
  writeFileSync(join(folder, `${name}.json`), JSON.stringify({ path: file, scene: 'screen', created_unix_ms: createdMs, ...extra }));
  return file;
}

const js = (s, body, ...args) => s.executeScript(body, ...args);
const texts = (s, css) => js(s, 'return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);', css);
const toasts = (s) => js(s, "return [...document.querySelectorAll('.toasts .toast')].map((t) => [t.getAttribute('role'), t.querySelector('.toast-message').textContent]);");
const clearToasts = (s) => js(s, "document.querySelectorAll('.toast .toast-dismiss').forEach((b) => b.click());");

// Clicks the button (or element) whose text or accessible name is `label`, inside `scope`.
async function press(s, label, scope = 'main') {
  const found = await js(
    s,
    `const [label, scope] = arguments;
     const all = [...document.querySelectorAll(scope + ' button, ' + scope + ' [role="button"]')];
     const el = all.find((b) => b.textContent.trim() === label || b.getAttribute('aria-label') === label);
     if (!el) return false;
     if (el.disabled) return 'disabled';
     el.click();
     return true;`,
    label,
    scope,
  );
  assert.equal(found, true, `pressing ${label}`);
}
const isDisabled = (s, label) =>
  js(s, "const b = [...document.querySelectorAll('main button')].find((x) => x.textContent.trim() === arguments[0]); return b ? b.disabled : null;", label);

// Types into a field (by accessible name) as the page hears it; `leave` blurs it after.
async function type(s, name, value, { enter = false, leave = false } = {}) {
  const ok = await js(
    s,
    `const [name, value, enter, leave] = arguments;
     const el = document.querySelector('[aria-label="' + name + '"]');
     if (!el) return false;
     el.focus();
     el.value = value;
     el.dispatchEvent(new Event('input', { bubbles: true }));
     if (enter) el.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
     if (leave) el.blur();
     return true;`,
    name,
    value,
    enter,
    leave,
  );
  assert.equal(ok, true, `field ${name}`);
}
async function choose(s, name, value) {
  const ok = await js(
    s,
    `const el = document.querySelector('select[aria-label="' + arguments[0] + '"]');
     if (!el) return false;
     el.value = arguments[1];
     el.dispatchEvent(new Event('change', { bubbles: true }));
     return el.value === arguments[1];`,
    name,
    value,
  );
  assert.equal(ok, true, `choosing ${value} in ${name}`);
}
async function showView(s, label) {
  await js(
    s,
    `const nav = document.querySelector('nav[aria-label="App menu"]');
     [...nav.querySelectorAll('.menu-title')].find((b) => b.textContent === 'Screens').click();`,
  );
  await waitFor('the Screens menu', () => js(s, "return !!document.querySelector('.menu-panel');"));
  await js(s, "[...document.querySelectorAll('.menu-panel .menu-item')].find((b) => b.firstChild.textContent === arguments[0]).click();", label);
}
const catalog = async (s, action, payload = {}) => {
  const r = await call(s, 'studio_catalog', { action, payload });
  assert.equal(r.ok, true, JSON.stringify(r));
  return r.value;
};
const headings = (s) => texts(s, '.library-group h2');

// Waits for `check`, failing at once with the text of an error toast.
async function until(s, what, check, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs * TIME_SCALE;
  for (;;) {
    const alert = (await toasts(s)).find(([role]) => role === 'alert');
    if (alert) throw new Error(`${what}: ${alert[1]}`);
    const done = await check();
    if (done) return done;
    if (Date.now() > end) {
      const seen = await js(s, `const v = document.querySelector('.player-video');
        return [document.querySelector('main').innerText.slice(0, 800), v && [v.paused, v.readyState, v.networkState, v.currentTime, v.error && v.error.message]];`);
      throw new Error(`timed out waiting for ${what}; the page showed ${JSON.stringify(seen)}`);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

// The captions panel at the window sizes a person records on, for a look.
async function captionsScreenshot(s) {
  mkdirSync(artifacts, { recursive: true });
  const rect = await s.manage().window().getRect();
  for (const [width, height] of [[1440, 900], [1280, 800]]) {
    await s.manage().window().setRect({ width, height });
    await js(s, "document.querySelector('.captions-panel').scrollIntoView({ block: 'center' });");
    await paintedScreenshot(s, join(artifacts, `captions-${width}.png`));
  }
  await s.manage().window().setRect({ width: rect.width, height: rect.height });
}

// Replaces a field's text with real key presses, then presses `end` (nothing: the field keeps the focus).
async function keys(s, css, text, end = '') {
  await js(s, 'const f = document.querySelector(arguments[0]); f.scrollIntoView({ block: "nearest" }); f.focus();', css);
  await s.actions({ async: true }).keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).sendKeys(text + end).perform();
}
const fieldValue = (s, css) => js(s, 'return document.querySelector(arguments[0]).value;', css);

// Sizes the window so that the page sees exactly width x height. The page
// learns a new size a moment after the window has it, so a size read too
// soon is the old one: after each change of the window the page's size is
// read once it has changed too, and the window set again from that reading
// until the page sees the size asked for.
async function viewport(s, width, height) {
  const inner = () => js(s, 'return [innerWidth, innerHeight];');
  let outer = { width, height };
  await waitFor(`a ${width} x ${height} page`, async () => {
    const before = await inner();
    const was = await s.manage().window().getRect();
    const now = await s.manage().window().setRect(outer);
    // A window of another size gives the page another size; the same one does not.
    const resized = now.width !== was.width || now.height !== was.height;
    const [w, h] = await waitFor('the page to learn the window\'s size', async () => {
      const seen = await inner();
      return (!resized || seen[0] !== before[0] || seen[1] !== before[1]) && seen;
    });
    if (w === width && h === height) return true;
    outer = { width: outer.width + width - w, height: outer.height + height - h };
    return false;
  });
}

// A real pointer click, which the page counts as the user's own gesture.
async function pointerClick(s, css) {
  await (await s.findElement({ css })).click();
}

describe('the take views', { timeout: scaledLimit(600000) }, () => {
  let s;
  let takes;
  before(async () => {
    s = await harness.session();
    await waitFor('the frame', () => js(s, "return !!document.querySelector('.app.studio-shell');"));
  });
  after(async () => {
    await s?.quit().catch(() => {});
  });

  test('an empty library shows its header, filters, Trash and the empty Quick takes group', async () => {
    await showView(s, 'Library');
    await waitFor('the group heading', async () => (await headings(s)).length === 1);
    assert.deepEqual(await texts(s, 'main header.top h1, main header.top p'), ['Library', 'A take sits in one project, and in one folder or not filed.']);
    assert.deepEqual(await headings(s), ['Quick takes · 0 takes']);
    const fields = await js(s, "return [...document.querySelectorAll('.filter-row [aria-label]')].map((e) => e.getAttribute('aria-label'));");
    assert.deepEqual(fields, ['Category', 'Tag', 'Search transcripts', 'Bulk tag', 'Move to folder']);
    assert.deepEqual([await isDisabled(s, 'Tag selected'), await isDisabled(s, 'Trash selected'), await isDisabled(s, 'Empty Trash')], [true, true, false]);
    assert.deepEqual(await texts(s, '.library-clock'), ['No take selected']);
    // Share waits for a chosen take rather than sharing the newest one.
    assert.equal(await isDisabled(s, 'Share'), true);
    // The recording folder, once the page knows it, leads to Settings.
    await waitFor('the recording folder', async () => (await texts(s, '.recording-to'))[0]?.startsWith('Recording to /'));
    await js(s, "document.querySelector('.recording-to').click();");
    await waitFor('the Settings view', async () => (await texts(s, 'main header.top h1'))[0] === 'Settings');
    await showView(s, 'Library');
  });

  test('folders, filing, tags, Trash and restore', async () => {
    takes = {
      a: makeTake(`take-${T0}`, T0),
      b: makeTake(`take-${T0 + 60000}`, T0 + 60000),
      c: makeTake('clip', 0),
    };
    await showView(s, 'Studio');
    await showView(s, 'Library');
    await waitFor('three takes', async () => (await headings(s))[0] === 'Quick takes · 3 takes');
    const when = new Date(T0 + 60000).toLocaleString('en-US', { month: 'short', day: 'numeric', year: 'numeric', hour: 'numeric', minute: '2-digit' });
    assert.deepEqual(await texts(s, '.take-row .take-name'), [when, new Date(T0).toLocaleString('en-US', { month: 'short', day: 'numeric', year: 'numeric', hour: 'numeric', minute: '2-digit' }), 'Take']);

    await type(s, 'New folder name', 'Desk', { enter: true });
    await waitFor('the folder', async () => (await texts(s, '.folder-row .folder-name')).includes('Desk'));
    assert.deepEqual(await texts(s, '.library-folder:not(.not-filed) .folder-row .note'), ['Open · 0 takes']);

    // Pick two takes, tag them, file them.
    await js(s, "[...document.querySelectorAll('.take-row')].filter((r) => r.querySelector('.take-name').textContent !== 'Take').forEach((r) => r.querySelector('input[type=checkbox]').click());");
    await type(s, 'Bulk tag', 'launch');
    await press(s, 'Tag selected');
    await waitFor('the tag', async () => (await call(s, 'list_library')).value.filter((e) => e.tags.includes('launch')).length === 2);
    const folder = (await catalog(s, 'get')).folders.find((f) => f.name === 'Desk');
    await choose(s, 'Move to folder', folder.id);
    await press(s, 'Move selected');
    await waitFor('the filed takes', async () => (await texts(s, '.library-folder:not(.not-filed) .folder-row .note'))[0] === 'Open · 2 takes');

    // Filters: the tag and the transcript search.
    await type(s, 'Tag', 'LAUN');
    assert.deepEqual(await headings(s), ['Quick takes · 2 takes']);
    await type(s, 'Tag', '');

    // Renaming through the row's name editor saves the trimmed text.
    await js(s, "document.querySelector('.take-row .take-name').click();");
    await type(s, 'Take name', '  Alpha one ', { enter: true });
    await waitFor('the new name', async () => (await texts(s, '.take-row .take-name')).includes('Alpha one'));

    // Trash the two picked takes, then restore one from the Trash panel.
    await press(s, 'Trash selected');
    await waitFor('one take left', async () => (await headings(s))[0] === 'Quick takes · 1 take');
    await waitFor('the restore buttons', async () => (await texts(s, '.trash-panel button')).filter((t) => t === 'Restore take').length === 2);
    await press(s, 'Restore take', '.trash-panel');
    await waitFor('a restored take', async () => (await headings(s))[0] === 'Quick takes · 2 takes');
  });

  test('the detail mode plays a take from the media server and its captions are made, edited and exported', async () => {
    await js(s, "[...document.querySelectorAll('.take-row')].find((r) => r.querySelector('.col-file').textContent === 'clip.mp4').click();");
    await waitFor('the detail mode', async () => (await texts(s, '.library-clock'))[0] === 'clip.mp4');
    assert.equal(await isDisabled(s, 'Share'), false);
    const src = await waitFor('the media address', () => js(s, "const v = document.querySelector('.player-video'); return v && v.getAttribute('src');"));
    assert.match(src, /^http:\/\/127\.0\.0\.1:\d+\/media\?/);
    await pointerClick(s, '.take-player .player-row button.btn.primary');
    await until(s, 'the take playing', () => js(s, "const v = document.querySelector('.player-video'); return v.played.length > 0 && v.played.end(0) > 0.3;"), 20000);

    // Captions: none yet, then generated by the local transcriber.
    await waitFor('the captions panel', async () => (await texts(s, '.caption-note'))[0] === 'Generate captions for the selected take.');
    // Loaded, and the take has none: no loading note beside the first one.
    assert.deepEqual(await texts(s, '.captions-panel .note'), ['Generate captions for the selected take.']);
    assert.equal(await isDisabled(s, 'Burn into a copy'), true);
    await press(s, 'Generate captions');
    await waitFor('two captions', async () => (await texts(s, '.caption-note'))[0] === '2 captions', 30000);
    assert.deepEqual(await texts(s, '.caption-time'), ['0:00.0 – 0:01.5', '0:01.5 – 0:03.0']);
    // A cue's field takes the rest of its row: a long caption shows whole.
    await type(s, 'Caption 2', 'goodbye, and thank you for watching this take right to its very last second');
    assert.deepEqual(
      await js(s, `return [...document.querySelectorAll('.caption-line input')].map((e) => e.scrollWidth <= e.clientWidth);`),
      [true, true],
    );
    await captionsScreenshot(s);
    await type(s, 'Caption 2', 'goodbye', { leave: true });
    await waitFor('the edited caption', async () => (await catalog(s, 'get')).captions[takes.c]?.status?.cues?.[1]?.text === 'goodbye');
    await choose(s, 'Caption position', 'top');
    await waitFor('the position', async () => (await catalog(s, 'get')).captions[takes.c]?.style?.position === 'top');
    await press(s, 'Export sidecar');
    await waitFor('the sidecar note', async () => (await texts(s, '.caption-note'))[0] === 'Sidecar written.');
    await press(s, 'Burn into a copy');
    const burned = await waitFor('the burned copy', async () => {
      const note = (await texts(s, '.caption-note'))[0];
      return note.startsWith('Burned ') ? note.slice('Burned '.length) : null;
    }, 60000);
    assert.ok(existsSync(burned), burned);

    // Back to the list, where the captions are searched as the take's transcript.
    await press(s, 'Back to Library');
    await waitFor('the list', async () => (await texts(s, '.library-clock'))[0] === 'No take selected');
    await type(s, 'Search transcripts', '  HELLO ');
    await waitFor('the found take', async () => (await headings(s))[0] === 'Quick takes · 1 take');
    await type(s, 'Search transcripts', '');
  });

  test('the player edits click zooms and previews them on the picture', async () => {
    const saved = await call(s, 'save_take_events', {
      path: takes.c,
      events: [
        { id: 'e1', time_ms: 1000, kind: 'click', x: 300, y: 170 },
        { id: 'e2', time_ms: 1005, kind: 'key', key: 'cmd+s', x: 0, y: 0 },
      ],
    });
    assert.equal(saved.ok, true, JSON.stringify(saved));
    await js(s, "[...document.querySelectorAll('.take-row')].find((r) => r.querySelector('.col-file').textContent === 'clip.mp4').click();");
    await waitFor('the markers', () => js(s, 'return document.querySelectorAll(".scrub-bar .marker").length === 2;'), 20000);
    // Markers 5 ms apart share no lane.
    assert.deepEqual(await js(s, 'return [...document.querySelectorAll(".scrub-bar .marker")].map((m) => m.style.top);'), ['8px', '22px']);
    await press(s, 'Click at 0:01.0', '.scrub-bar');
    await waitFor('the zoom editor', async () => (await texts(s, '.zoom-editor > span'))[0] === 'Click at 0:01.0');
    await press(s, 'Apply zoom', '.zoom-editor');
    await waitFor('a zoomed marker', () => js(s, 'return !!document.querySelector(".marker.click.zoomed");'));
    const transform = await waitFor('the zoom on the picture', () => js(s, 'return document.querySelector(".player-video").style.transform;'));
    assert.match(transform, /^scale\(2, 2\) translate\(-50%, -50%\)$/);
    await press(s, 'Undo zoom', '.player-row');
    await waitFor('no zoom', () => js(s, 'return !document.querySelector(".marker.zoomed");'));
    assert.equal(await isDisabled(s, 'Undo zoom'), true);
    // The magnitude is typed as a decimal and clamped only when the field is left.
    const magnitude = '[aria-label="Zoom magnitude"]';
    await keys(s, magnitude, '2');
    assert.equal(await fieldValue(s, magnitude), '2');
    await s.actions({ async: true }).sendKeys(Key.TAB).perform();
    await waitFor('the clamped magnitude', async () => (await fieldValue(s, magnitude)) === '1');
    await keys(s, magnitude, '0.5');
    assert.equal(await fieldValue(s, magnitude), '0.5');
    await press(s, 'Apply zoom', '.zoom-editor');
    const zoomOf = async () => (await call(s, 'take_click_events', { path: takes.c })).value.find((e) => e.id === 'e1').zoom;
    await waitFor('the stored magnitude', async () => (await zoomOf())?.magnitude === 0.5);
    await press(s, 'Undo zoom', '.player-row');
    await waitFor('no zoom again', async () => !(await zoomOf()) && (await isDisabled(s, 'Undo zoom')) === true);
    // The key marker is refused by the back end; the undo stack stays empty.
    await clearToasts(s);
    await js(s, "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));");
    await waitFor('the key marker selected', async () => (await texts(s, '.zoom-editor > span'))[0] === 'Key Cmd+S at 0:01.0');
    await js(s, "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', bubbles: true }));");
    await waitFor('the refusal', async () => (await toasts(s)).some(([role]) => role === 'alert'));
    assert.equal(await isDisabled(s, 'Undo zoom'), true);
    await clearToasts(s);
    await press(s, 'Back to Library');
  });

  test('Quick: the countdown, Escape, and the capture answer as a toast', async () => {
    await showView(s, 'Quick');
    await waitFor('the Quick view', async () => (await texts(s, 'main header.top h1'))[0] === 'Quick');
    // The studio's inputs, summarised as the Studio view has them, and its frame with the camera bubble.
    const inputs = await texts(s, '.studio-inputs small');
    assert.equal(inputs.length, 4);
    assert.deepEqual(inputs.slice(1), ['Off', 'Included', 'None']);
    assert.equal(await js(s, "return Boolean(document.querySelector('.quick-frame .preview-state, .quick-frame img[alt=\"Quick capture preview\"]')) && Boolean(document.querySelector('.quick-frame [aria-label=\"Camera bubble\"]'));"), true);
    await clearToasts(s);
    const calls = await watchCalls(s);
    const starts = async (mark) => (await calls.since(mark, 'start_recording')).length;
    const countdown = () => texts(s, '.countdown');
    const escape = () => js(s, "window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));");
    // The countdown's three seconds, counted by the page's own timers from
    // now: when they are over, a countdown begun before them would be over
    // too, however slow the machine.
    const countdownLength = async () => {
      await js(s, `window.__countdownOver = false;
        (async () => {
          for (let n = 0; n < 3; n++) await new Promise((r) => setTimeout(r, 1000));
          window.__countdownOver = true;
        })();`);
      await waitFor('three seconds of the page', () => js(s, 'return window.__countdownOver;'));
      await frames(s);
    };

    const cancelled = await calls.mark();
    await press(s, 'Record', '.quick-bar');
    await waitFor('the countdown', async () => (await countdown())[0] === '3');
    await escape();
    await waitFor('no countdown', async () => (await countdown()).length === 0);
    await countdownLength();
    assert.deepEqual(await toasts(s), [], 'a cancelled countdown records nothing');
    assert.equal(await starts(cancelled), 0, 'a cancelled countdown starts no take');

    // Cancelled and then Record again at once, without the countdown: one take, and the cancelled countdown stays over.
    const again = await calls.mark();
    await press(s, 'Record', '.quick-bar');
    await waitFor('the countdown', async () => (await countdown())[0] === '3');
    await escape();
    await js(s, "[...document.querySelectorAll('.quick-bar label')].find((l) => l.textContent.includes('3 second countdown')).querySelector('input').click();");
    await press(s, 'Record', '.quick-bar');
    const [[role, text]] = await waitFor('the answer', async () => ((await toasts(s)).length ? toasts(s) : null), 30000);
    assert.equal(role, 'alert');
    assert.equal(text, 'unsupported: this operating system has no capture backend');
    await countdownLength();
    assert.deepEqual(await countdown(), [], 'the cancelled countdown does not come back');
    assert.equal(await starts(again), 1, 'only the take without the countdown starts');
    await clearToasts(s);
  });

  test('review: clips, export, and publishing to YouTube through the local peer', async () => {
    await showView(s, 'Review');
    await waitFor('the review panel', () => js(s, "return !!document.querySelector('.review-panel .take-player');"));
    // The newest take of the library is under review.
    assert.deepEqual(await texts(s, '.review-panel h2 .take-name'), ['Alpha one']);
    await waitFor('one clip', async () => (await texts(s, '.clip-line button:first-child')).length === 1);
    const clip = (await texts(s, '.clip-line button:first-child'))[0];
    assert.match(clip, /^Clip 1: 0\.0s – 4\.0s$/);
    assert.equal(await isDisabled(s, 'Remove'), true);
    // The End field is checked when it is left or on Enter, not while its digits are typed.
    await clearToasts(s);
    const end = '.clip-range .field:nth-child(2) input';
    await keys(s, end, '0.5');
    assert.equal(await fieldValue(s, end), '0.5');
    assert.deepEqual(await toasts(s), [], 'no complaint about the 0 on the way to 0.5');
    await s.actions({ async: true }).sendKeys(Key.ENTER).perform();
    await waitFor('the saved end', async () => (await call(s, 'review_take', { path: takes.b })).value?.clips?.[0]?.end_ms === 500);
    await keys(s, end, '0', Key.TAB);
    await waitFor('the clip rule', async () => (await toasts(s)).some(([, t]) => t === 'A clip has to end after it starts.'));
    await clearToasts(s);
    await keys(s, end, '3.5', Key.TAB);
    await waitFor('the new end', async () => (await texts(s, '.clip-line button:first-child'))[0] === 'Clip 1: 0.0s – 3.5s');
    await waitFor('the saved clip', async () => (await call(s, 'review_take', { path: takes.b })).value?.clips?.[0]?.end_ms === 3500);
    await press(s, 'Add this range', '.review-panel');
    await waitFor('two clips', async () => (await texts(s, '.clip-line')).length === 2);
    await press(s, 'Export file', '.review-panel');
    const exported = await waitFor('the export', async () => {
      const note = (await texts(s, '.export-note'))[0];
      return note ? note.slice('Exported to '.length) : null;
    }, 60000);
    assert.ok(existsSync(exported), exported);

    // Credentials are typed, saved and never shown again.
    assert.deepEqual(await texts(s, '.credentials-panel .chips .chip'), ['YouTube Missing', 'X Missing']);
    const kinds = await js(s, 'return [...document.querySelectorAll(".credentials-panel input, .share-fields input[autocomplete]")].map((i) => i.type);');
    assert.ok(kinds.every((k) => k === 'password'), kinds.join());
    const fill = async (label, value) =>
      js(s, `const l = [...document.querySelectorAll('.credentials-panel label')].find((x) => x.textContent.trim() === arguments[0]);
             const i = l.querySelector('input'); i.value = arguments[1]; i.dispatchEvent(new Event('input', { bubbles: true }));`, label, value);
    await fill('YouTube client id', 'yt-client-id');
    await fill('YouTube client secret', 'yt-client-secret');
    await fill('YouTube refresh token', 'yt-refresh-token');
    await press(s, 'Save credentials', '.credentials-panel');
    await waitFor('the saved status', async () => (await texts(s, '.credentials-panel .chips .chip'))[0] === 'YouTube Saved');
    assert.equal(await js(s, 'return [...document.querySelectorAll(".credentials-panel input")].every((i) => i.value === "");'), true);
    assert.equal(await js(s, 'return JSON.stringify(localStorage).includes("yt-refresh-token");'), false);

    await press(s, 'YouTube', '.review-actions');
    await until(s, 'the publish note', async () => (await texts(s, '.publish-note')).length === 1, 60000).catch((e) => {
      throw new Error(`${e.message}; peer saw ${JSON.stringify(peer.requests().map((r) => r.url))}`);
    });
    assert.ok(peer.requests().some((r) => r.method === 'PUT'), 'the video went to the peer');

    // Close keeps the panel; Save closes it.
    await press(s, 'Close', '.review-panel');
    await waitFor('the close prompt', () => js(s, "return !!document.querySelector('.close-prompt');"));
    await press(s, 'Save', '.close-prompt');
    await waitFor('no review', () => js(s, "return !document.querySelector('.review-panel');"));
  });

  test('the editor splits, undoes, trims and exports a take to a file', async () => {
    // A take of its own, the newest, which the Editor opens first.
    const take = makeTake(`take-${T0 + 120000}`, T0 + 120000);
    await showView(s, 'Editor');
    await waitFor('the dock', () => js(s, "return !!document.querySelector('.editor-dock');"), 20000);
    assert.equal(await js(s, "return document.querySelector('select[aria-label=\"Take\"]').value;"), take);
    // Going to another take and straight back: the edits below act on this take's own record.
    await choose(s, 'Take', takes.c);
    await choose(s, 'Take', take);
    await waitFor('the take length', () => js(s, "const v = document.querySelector('.player-video'); return v && v.duration > 3 && !v.src.includes('clip.mp4');"), 20000);
    await js(s, `const r = document.querySelector('input[aria-label="Timeline"]'); r.value = '2'; r.dispatchEvent(new Event('input', { bubbles: true }));`);
    await waitFor('the playhead', async () => (await texts(s, '[aria-label="Playhead"]'))[0] === 'Playhead 0:02.0');
    assert.equal(await isDisabled(s, 'Undo'), true);
    await clearToasts(s);
    await press(s, 'Split', '.editor-dock');
    await until(s, 'two clips', () => js(s, 'return document.querySelectorAll(".track-lane[data-kind=video] .editor-clip").length === 2;'));
    assert.equal(await isDisabled(s, 'Trash clip'), false);
    await press(s, 'Undo', '.editor-dock');
    await until(s, 'one clip', () => js(s, 'return document.querySelectorAll(".track-lane[data-kind=video] .editor-clip").length === 1;'));

    await type(s, 'Trim start', '0:01.0');
    await type(s, 'Trim end', 'x');
    await clearToasts(s);
    await press(s, 'Trim', '.editor-dock');
    await waitFor('the time hint', async () => (await toasts(s)).some(([, t]) => t === 'Use a time like 0:02.0.'));
    // Both fields are typed again, as a user fixing the refused one would.
    await clearToasts(s);
    await type(s, 'Trim start', '0:01.0');
    await type(s, 'Trim end', '3000');
    await press(s, 'Trim', '.editor-dock');
    // Under a loaded machine the trim's round trip through the editor can take a while.
    await until(s, 'the trimmed clip', async () => (await texts(s, '.editor-clip.selected'))[0]?.endsWith('0:01.0–0:03.0'), 40000);

    await clearToasts(s);
    await press(s, 'Export', '.editor-dock');
    const status = await waitFor('the export', async () => (await toasts(s)).find(([, t]) => t.startsWith('Exported ')), 60000);
    const file = status[1].slice('Exported '.length, status[1].indexOf('. Hiding audio'));
    assert.ok(existsSync(file), file);
    const seconds = Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', `file:${file}`]).toString());
    assert.ok(Math.abs(seconds - 2) < 0.3, `exported ${seconds} s`);
  });

  test('the editor and the review fit the screen at 1440 x 900 and at 1280 x 800', async () => {
    mkdirSync(artifacts, { recursive: true });
    const before = await s.manage().window().getRect();
    // The boxes the page shows, and what of them lies outside the stage's view.
    const boxes = (css) =>
      js(s, `const stage = document.querySelector('main').getBoundingClientRect();
        return [...document.querySelectorAll(arguments[0])].map((e) => {
          const r = e.getBoundingClientRect();
          return { css: arguments[0], text: e.textContent.trim().slice(0, 20), top: r.top, bottom: r.bottom, right: r.right, height: r.height,
                   inside: r.height > 0 && r.top >= stage.top - 1 && r.bottom <= stage.bottom + 1 && r.right <= stage.right + 1 };
        });`, css);
    const outside = async (...list) => (await Promise.all(list.map(boxes))).flat().filter((b) => !b.inside);
    const button = (label) => `main button[data-probe="${label}"]`;
    const probe = (scope, labels) =>
      js(s, `for (const b of document.querySelectorAll(arguments[0] + ' button')) if (arguments[1].includes(b.textContent.trim())) b.dataset.probe = b.textContent.trim();`, scope, labels);
    const scroll = () => js(s, "const m = document.querySelector('main'); return [m.scrollTop, m.scrollWidth - m.clientWidth];");
    try {
      for (const [width, height] of [[1440, 900], [1280, 800]]) {
        await viewport(s, width, height);
        await showView(s, 'Library');
        await showView(s, 'Editor');
        await waitFor('the dock', () => js(s, "return !!document.querySelector('.editor-dock');"), 20000);
        await waitFor('the picture', () => js(s, "const v = document.querySelector('.player-video'); return v && v.duration > 3;"), 20000);
        await probe('.editor-dock', ['Split', 'Undo']);
        // Preview, tracks and tools on the first screen, nothing to scroll either way.
        assert.deepEqual(await scroll(), [0, 0]);
        assert.deepEqual(await outside('.editor-player .player-frame', '.editor-track', button('Split'), button('Undo'), '[aria-label="Trim start"]', '[aria-label="Trim end"]'), []);
        assert.equal((await boxes('.editor-track')).length, 3);
        assert.ok((await boxes('.editor-player .player-frame'))[0].height >= 140);
        await paintedScreenshot(s, join(artifacts, `editor-${width}x${height}.png`));

        // The review opens in view: its picture below the header, its scrub bar and transport on screen.
        await showView(s, 'Review');
        await waitFor('the review', () => js(s, "const v = document.querySelector('.review-panel .player-video'); return v && v.duration > 3;"), 20000);
        await waitFor('the review in view', async () => (await outside('.review-panel .player-frame', '.review-panel .scrub-bar', '.review-panel .player-row')).length === 0);
        const header = await js(s, "return document.querySelector('main header.top').getBoundingClientRect().bottom;");
        assert.ok((await boxes('.review-panel .player-frame'))[0].top >= header, 'the sticky header covers the picture');
        await paintedScreenshot(s, join(artifacts, `review-${width}x${height}.png`));
        // Asked for again after scrolling away, the open review comes back into view.
        await js(s, "document.querySelector('main').scrollTo(0, 0);");
        await waitFor('the stage at its top', async () => (await scroll())[0] === 0);
        await showView(s, 'Review');
        await waitFor('the review in view again', async () => (await outside('.review-panel .player-frame', '.review-panel .player-row')).length === 0);
        await press(s, 'Close', '.review-panel');
        await waitFor('the close prompt in view', async () => (await boxes('.close-prompt')).length === 1 && (await outside('.close-prompt')).length === 0);
        await press(s, 'Save', '.close-prompt');
        await waitFor('no review', () => js(s, "return !document.querySelector('.review-panel');"));
      }
    } finally {
      await s.manage().window().setRect(before);
    }
  });

  test('after the library folder moves, the thumbnail of a take there loads and the old folder is closed', async () => {
    const loads = (path) => s.executeAsyncScript(
      `const [src, done] = arguments;
       const img = new Image();
       img.onload = () => done(true);
       img.onerror = () => done(false);
       img.src = src;`,
      `asset://localhost/${encodeURIComponent(path)}`,
    );
    // Made beside the take by the Library's thumbnail pass. Each picture is
    // asked for once only: the web view keeps what it has loaded.
    const oldThumbnail = `${takes.c}.jpg`;
    await waitFor('the thumbnail in the first folder', () => existsSync(oldThumbnail));
    copyFileSync(oldThumbnail, join(library(), 'before-move.jpg'));
    assert.equal(await loads(join(library(), 'before-move.jpg')), true);

    const moved = join(harness.home, 'moved library');
    makeTake('moved', T0 + 180000, {}, moved);
    const r = await call(s, 'set_storage_folder', { folder: moved });
    assert.equal(r.ok, true, JSON.stringify(r));
    await showView(s, 'Studio');
    await showView(s, 'Library');
    const shown = await until(s, 'the thumbnail of the take in the new folder', () => js(
      s,
      `const row = [...document.querySelectorAll('main .take-row')].find((r) => r.querySelector('.col-file').textContent === 'moved.mp4');
       const img = row && row.querySelector('img.take-thumb');
       return img && img.complete && img.naturalWidth > 0 && decodeURIComponent(img.src);`,
    ), 40000);
    assert.ok(shown.startsWith(`asset://localhost/${moved}/`), shown);
    // Asked for at twice the width it is shown at, it comes smaller than the 320 pixels it was made at.
    assert.ok(shown.endsWith('.jpg?width=144'), shown);
    assert.equal(await js(
      s,
      `const row = [...document.querySelectorAll('main .take-row')].find((r) => r.querySelector('.col-file').textContent === 'moved.mp4');
       return row.querySelector('img.take-thumb').naturalWidth;`,
    ), 144);

    copyFileSync(oldThumbnail, join(library(), 'after-move.jpg'));
    assert.equal(await loads(join(library(), 'after-move.jpg')), false);
  });
});
