// Every view of the page as a person meets it, at 1440 x 900 and at
// 1280 x 800, with three real takes (small lavfi clips made by Debian's
// ffmpeg) in the library: for every visible enabled control, the element at
// its centre is the control itself or inside it (nothing covers it), the
// control is no wider than its column, a button of the page's set is as wide
// as its label, and the view has no horizontal scroll bar. Each view's main
// action, and a player's scrub bar and transport, show on the first screen,
// and no page error (a ResizeObserver loop among them) is reported on the
// way. One screenshot per view and size lands in the build folder
// (test-artifacts/look).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Harness, call, paintedScreenshot, waitFor, scaledLimit } from './harness.mjs';

const artifacts = join(process.env.CORV_ARTIFACTS ?? join(process.cwd(), 'test-artifacts'), 'look');

// A stand-in transcriber, so the captions panel shows its cue fields.
const tools = mkdtempSync(join(tmpdir(), 'corv-look-tools-'));
writeFileSync(
  join(tools, 'whisper-cli'),
  `#!/bin/sh
while [ $# -gt 0 ]; do [ "$1" = -of ] && base=$2; shift; done
printf '{"transcription":[{"offsets":{"from":0,"to":1800},"text":" Hello there, and welcome to the take "},{"offsets":{"from":1800,"to":4200},"text":"bye"}]}' > "$base.json"
`,
);
chmodSync(join(tools, 'whisper-cli'), 0o755);
writeFileSync(join(tools, 'model.bin'), 'model');
writeFileSync(join(tools, '.asoundrc'), 'pcm.!default { type null }\n');

const harness = new Harness();
before(async () => {
  await harness.start({ PATH: `${tools}:${process.env.PATH}`, HOME: tools, CORVANTA_WHISPER_MODEL: join(tools, 'model.bin') });
  // The takes are there before the window opens, as after a first start.
  const T0 = Date.UTC(2025, 0, 5, 15, 7);
  makeTake(`take-${T0}`, T0);
  makeTake(`take-${T0 + 60000}`, T0 + 60000);
  makeTake('a-rather-long-file-name-for-a-take-recorded-on-the-desk-camera', T0 + 120000);
  // One saved live destination, as Go Live shows it once one is saved.
  writeFileSync(join(harness.home, '.corvanta', 'stream-presets.json'),
    JSON.stringify([{ id: '1', name: 'Desk', url: 'rtmp://127.0.0.1:1935/live', lastTest: '', lastTestUnixMs: 0 }]));
  mkdirSync(artifacts, { recursive: true });
});
after(async () => {
  await harness.stop();
  rmSync(tools, { recursive: true, force: true });
});

const takes = [];
function makeTake(name, createdMs) {
  const library = join(harness.home, '.corvanta');
  mkdirSync(library, { recursive: true });
  const file = join(library, `${name}.mp4`);
  takes.push(file);
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc=size=320x180:rate=25:duration=4',
    '-f', 'lavfi', '-i', 'sine=frequency=440:duration=4', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest',
    `file:${file}`], { timeout: scaledLimit(60000) });
  writeFileSync(join(library, `${name}.json`), JSON.stringify({ path: file, scene: 'screen', created_unix_ms: createdMs }));
}

// The session all views are looked at in.
let s;
const js = (session, body, ...args) => session.executeScript(body, ...args);
const heading = (s) => js(s, "const h = document.querySelector('main header.top h1'); return h ? h.textContent : null;");

async function showView(s, label) {
  await js(s, `[...document.querySelectorAll('nav[aria-label="App menu"] .menu-title')].find((b) => b.textContent === 'Screens').click();`);
  await waitFor('the Screens menu', () => js(s, "return !!document.querySelector('.menu-panel');"));
  await js(s, "[...document.querySelectorAll('.menu-panel .menu-item')].find((b) => b.firstChild.textContent === arguments[0]).click();", label);
}

async function press(s, label, scope = 'main') {
  const done = await js(
    s,
    `const b = [...document.querySelectorAll(arguments[1] + ' button')].find((x) => x.textContent.trim() === arguments[0]);
     if (!b || b.disabled) return false;
     b.click();
     return true;`,
    label,
    scope,
  );
  assert.equal(done, true, `pressing ${label}`);
}

// Waits until every element `selector` finds shows whole on the first
// screen: inside the window and every box it scrolls in, with nothing on top
// of its middle, as the view presents itself (nothing is scrolled to reach it).
async function expectOnFirstScreen(selector) {
  const fault = () =>
    js(
      s,
      `const found = [...document.querySelectorAll(arguments[0])];
       if (found.length === 0) return 'it is not in the page';
       for (const el of found) {
       const r = el.getBoundingClientRect();
       if (r.width === 0 || r.height === 0) return 'it is not shown';
       const px = (n) => Math.round(n) + ' px';
       const boxes = [['the window', 0, window.innerHeight, 0, window.innerWidth]];
       for (let p = el.parentElement; p; p = p.parentElement) {
         const style = getComputedStyle(p);
         if (!/auto|scroll|hidden/.test(style.overflowX + style.overflowY)) continue;
         const b = p.getBoundingClientRect();
         const top = b.top + p.clientTop;
         const left = b.left + p.clientLeft;
         boxes.push([p.tagName.toLowerCase() + '.' + [...p.classList].join('.'), top, top + p.clientHeight, left, left + p.clientWidth]);
       }
       for (const [name, top, bottom, left, right] of boxes) {
         if (r.top < top - 1 || r.bottom > bottom + 1 || r.left < left - 1 || r.right > right + 1)
           return 'it spans ' + px(r.left) + ' to ' + px(r.right) + ' across and ' + px(r.top) + ' to ' + px(r.bottom) + ' down, outside ' + name +
             ' (' + px(left) + ' to ' + px(right) + ' across, ' + px(top) + ' to ' + px(bottom) + ' down)';
       }
       const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
       if (!hit || (hit !== el && !el.contains(hit))) return 'it is covered by ' + (hit ? hit.tagName.toLowerCase() + '.' + [...hit.classList].join('.') : 'nothing');
       }
       return '';`,
      selector,
    );
  await waitFor(`${selector} on the first screen`, async () => (await fault()) === '', 5000).catch(async () => {
    assert.fail(`${selector} is not on the first screen: ${await fault()}`);
  });
}

// The check, run in the page; answers one sentence per fault.
const CHECK = `
const faults = [];
const name = (el) => {
  const text = el.getAttribute('aria-label') || el.textContent.trim() || el.getAttribute('placeholder') || el.getAttribute('type') || '';
  return el.tagName.toLowerCase() + ' "' + text.replace(/\\s+/g, ' ').slice(0, 48) + '"';
};
const main = document.querySelector('main.stage');
if (document.documentElement.scrollWidth > window.innerWidth + 1) faults.push('the page scrolls sideways');
if (main.scrollWidth > main.clientWidth + 1) faults.push('the view scrolls sideways (' + main.scrollWidth + ' px in ' + main.clientWidth + ' px)');
const shown = (el) => {
  if (el.disabled || el.type === 'hidden' || el.closest('[inert], [aria-hidden="true"]')) return false;
  const style = getComputedStyle(el);
  const r = el.getBoundingClientRect();
  return style.visibility !== 'hidden' && Number(style.opacity) > 0 && r.width > 0 && r.height > 0;
};
const controls = [...document.querySelectorAll('button, input, select, textarea, a[href], [role="button"], [role="switch"], [role="tab"]')].filter(shown);
// The box a control has to fit in: its nearest ancestor laid out as a box.
const column = (el) => {
  let p = el.parentElement;
  while (p && ['inline', 'contents'].includes(getComputedStyle(p).display)) p = p.parentElement;
  return p;
};
for (const el of controls) {
  el.scrollIntoView({ block: 'center', inline: 'nearest' });
  const r = el.getBoundingClientRect();
  const x = Math.min(Math.max(r.left + r.width / 2, 0), window.innerWidth - 1);
  const y = Math.min(Math.max(r.top + r.height / 2, 0), window.innerHeight - 1);
  const hit = document.elementFromPoint(x, y);
  if (!hit || (hit !== el && !el.contains(hit))) {
    faults.push(name(el) + ' is covered by ' + (hit ? hit.tagName.toLowerCase() + '.' + [...hit.classList].join('.') : 'nothing on screen'));
  }
  const box = column(el);
  if (box) {
    const b = box.getBoundingClientRect();
    if (r.width > b.width + 1) faults.push(name(el) + ' is ' + Math.round(r.width) + ' px wide in a ' + Math.round(b.width) + ' px column');
  }
  if (el.classList.contains('btn')) {
    const range = document.createRange();
    range.selectNodeContents(el);
    const style = getComputedStyle(el);
    const frame = ['paddingLeft', 'paddingRight', 'borderLeftWidth', 'borderRightWidth'].reduce((sum, k) => sum + parseFloat(style[k]), 0);
    const fit = Math.max(range.getBoundingClientRect().width + frame, parseFloat(style.minWidth) || 0);
    if (r.width > fit + 4) faults.push(name(el) + ' stretches to ' + Math.round(r.width) + ' px for a ' + Math.round(fit) + ' px label');
  }
}
return faults;
`;

// The views in the order a person would go through them; each waits until
// its view is shown.
const VIEWS = [
  ['studio', async (s) => {
    await showView(s, 'Studio');
    await waitFor('the Studio view', async () => (await heading(s)) === 'Studio');
  }, ['.studio-footer .record-button']],
  ['quick', async (s) => {
    await showView(s, 'Quick');
    await waitFor('the Quick view', async () => (await heading(s)) === 'Quick');
    // A review left open from the last round is saved, so the view is as it
    // is before a take.
    if (await js(s, "return !!document.querySelector('.review-panel');")) {
      await press(s, 'Save', '.review-panel');
      await waitFor('the review closed', async () => !(await js(s, "return !!document.querySelector('.review-panel');")));
      await js(s, "document.querySelector('main.stage').scrollTo(0, 0);");
    }
  }, ['.quick-bar .record-button']],
  ['review', async (s) => {
    await showView(s, 'Review');
    await waitFor('the review', () => js(s, "return !!document.querySelector('.review-panel .take-player');"));
  }, ['.review-panel .scrub-row', '.review-panel .player-row', '.review-panel .clip-range', '.review-panel .review-actions']],
  ['library', async (s) => {
    await showView(s, 'Library');
    await waitFor('three takes', () => js(s, "return document.querySelectorAll('.take-row').length === 3;"));
  }],
  ['library-detail', async (s) => {
    await js(s, "document.querySelector('.take-row').click();");
    await waitFor('the detail', () => js(s, "return !!document.querySelector('.library-detail .take-player');"));
  }, ['.library-detail .scrub-row', '.library-detail .player-row']],
  ['captions', async (s) => {
    const hasCues = () => js(s, "return document.querySelectorAll('.caption-line').length > 0;");
    if (!(await hasCues())) {
      await waitFor('the captions panel', () => js(s, "return [...document.querySelectorAll('main button')].some((b) => b.textContent.trim() === 'Generate captions' && !b.disabled);"));
      await press(s, 'Generate captions');
    }
    await waitFor('the caption cues', hasCues, 30000);
  }, ['.library-detail .scrub-row', '.library-detail .player-row']],
  ['editor', async (s) => {
    await press(s, 'Back to Library');
    await showView(s, 'Editor');
    await waitFor('the Editor view', async () => (await heading(s)) === 'Editor' && js(s, "return !!document.querySelector('.take-player');"), 20000);
  }, ['.editor-player .scrub-row', '.editor-player .player-row', '.editor-dock .editor-export']],
  ['go-live', async (s) => {
    await showView(s, 'Go Live');
    await waitFor('the saved destination', () => js(s, "return document.querySelectorAll('.destinations .chip').length === 1;"));
  }, ['.live-transport .actions .btn']],
  ...['Updates', 'Recording', 'Permissions', 'Shortcuts', 'Brand', 'About'].map((tab) => [`settings-${tab.toLowerCase()}`, async (s) => {
    if ((await heading(s)) !== 'Settings') {
      await showView(s, 'Settings');
      await waitFor('the Settings view', async () => (await heading(s)) === 'Settings');
    }
    await js(s, "[...document.querySelectorAll('.settings-tab-button')].find((b) => b.textContent === arguments[0]).click();", tab);
    await waitFor(`the ${tab} tab`, () => js(s, "return document.querySelector('.settings-tab-button.selected').textContent === arguments[0];", tab));
  }]),
];

describe('every view', { timeout: scaledLimit(590000) }, () => {
  before(async () => {
    s = await harness.session();
    await waitFor('the frame', () => js(s, 'return !!document.querySelector(".app.studio-shell");'));
    // The page's errors from here on, each view's read and cleared after it.
    await js(s, "window.__pageErrors = []; window.addEventListener('error', (e) => window.__pageErrors.push(e.message));");
    // Each take has recorded clicks and a key, two of them too close to share
    // a lane of the scrub bar.
    for (const path of takes) {
      const saved = await call(s, 'save_take_events', {
        path,
        events: [
          { id: 'e1', time_ms: 1000, kind: 'click', x: 100, y: 60 },
          { id: 'e2', time_ms: 1005, kind: 'key', key: 'ctrl+s', x: 0, y: 0 },
          { id: 'e3', time_ms: 2500, kind: 'click', x: 200, y: 90 },
        ],
      });
      assert.equal(saved.ok, true, JSON.stringify(saved));
    }
  });
  after(async () => {
    await s?.quit().catch(() => {});
  });

  for (const [width, height] of [[1440, 900], [1280, 800]]) {
    for (const [view, open, firstScreen = []] of VIEWS) {
      test(`${view} at ${width} x ${height}`, async () => {
        // The window's size, its menu bar included.
        if ((await js(s, 'return [window.outerWidth, window.outerHeight].join("x");')) !== `${width}x${height}`) {
          await s.manage().window().setRect({ x: 0, y: 0, width, height });
          await waitFor(`the window at ${width} x ${height}`, () =>
            js(s, 'return window.outerWidth === arguments[0] && window.outerHeight === arguments[1];', width, height));
        }
        // The view as it presents itself when opened.
        await js(s, "document.querySelector('main.stage').scrollTo(0, 0);");
        await open(s);
        // Toasts come and go; they are not part of the view.
        await js(s, "document.querySelectorAll('.toasts .toast-dismiss').forEach((b) => b.click());");
        await paintedScreenshot(s, join(artifacts, `${view}-${width}x${height}.png`));
        for (const selector of firstScreen) await expectOnFirstScreen(selector);
        // A view still filling in (sources listed, a preview sized to its
        // space) may overlap for a frame; only what stays counts.
        const faults = await waitFor('a settled view', async () => {
          const found = await js(s, CHECK);
          return found.length === 0 ? found : null;
        }, 5000).catch(() => js(s, CHECK));
        assert.deepEqual(faults, []);
        assert.deepEqual(await js(s, 'return window.__pageErrors.splice(0);'), [], 'page errors');
      });
    }
  }
});
