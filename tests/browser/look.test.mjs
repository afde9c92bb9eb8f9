// Every view of the page as a person meets it, at 1440 x 900 and at
// 1280 x 800, with three real takes (small lavfi clips made by Debian's
// ffmpeg) in the library: for every visible enabled control, the element at
// its centre is the control itself or inside it (nothing covers it), the
// control is no wider than its column, a button of the page's set is as wide
// as its label, and the view has no horizontal scroll bar. One screenshot per
// view and size lands in the build folder (test-artifacts/look).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Harness, paintedScreenshot, waitFor, scaledLimit } from './harness.mjs';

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

function makeTake(name, createdMs) {
  const library = join(harness.home, '.corvanta');
  mkdirSync(library, { recursive: true });
  const file = join(library, `${name}.mp4`);
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc=size=320x180:rate=25:duration=4',
    '-f', 'lavfi', '-i', 'sine=frequency=440:duration=4', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest',
    `file:${file}`], { timeout: scaledLimit(60000) });
  writeFileSync(join(library, `${name}.json`), JSON.stringify({ path: file, scene: 'screen', created_unix_ms: createdMs }));
}

const js = (s, body, ...args) => s.executeScript(body, ...args);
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

// Every element `selector` finds lies inside the window as the view opens,
// without scrolling: a main action is on the first screen.
async function expectOnFirstScreen(s, selector) {
  const outside = await js(
    s,
    `const found = [...document.querySelectorAll(arguments[0])];
     if (found.length === 0) return ['nothing matches ' + arguments[0]];
     return found.filter((el) => {
       const r = el.getBoundingClientRect();
       return r.width === 0 || r.left < 0 || r.top < 0 || r.right > window.innerWidth || r.bottom > window.innerHeight;
     }).map((el) => (el.getAttribute('aria-label') || el.textContent.trim()) + ' lies outside the window');`,
    selector,
  );
  assert.deepEqual(outside, [], selector);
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
  }],
  ['quick', async (s) => {
    await showView(s, 'Quick');
    await waitFor('the Quick view', async () => (await heading(s)) === 'Quick');
  }],
  ['review', async (s) => {
    await showView(s, 'Review');
    await waitFor('the review', () => js(s, "return !!document.querySelector('.review-panel .take-player');"));
  }],
  ['library', async (s) => {
    await showView(s, 'Library');
    await waitFor('three takes', () => js(s, "return document.querySelectorAll('.take-row').length === 3;"));
  }],
  ['library-detail', async (s) => {
    await js(s, "document.querySelector('.take-row').click();");
    await waitFor('the detail', () => js(s, "return !!document.querySelector('.library-detail .take-player');"));
  }],
  ['captions', async (s) => {
    const hasCues = () => js(s, "return document.querySelectorAll('.caption-line').length > 0;");
    if (!(await hasCues())) {
      await waitFor('the captions panel', () => js(s, "return [...document.querySelectorAll('main button')].some((b) => b.textContent.trim() === 'Generate captions' && !b.disabled);"));
      await press(s, 'Generate captions');
    }
    await waitFor('the caption cues', hasCues, 30000);
  }],
  ['editor', async (s) => {
    await press(s, 'Back to Library');
    await showView(s, 'Editor');
    await waitFor('the Editor view', async () => (await heading(s)) === 'Editor' && js(s, "return !!document.querySelector('.take-player');"), 20000);
  }],
  ['go-live', async (s) => {
    await showView(s, 'Go Live');
    await waitFor('the saved destination', () => js(s, "return document.querySelectorAll('.destinations .chip').length === 1;"));
    await expectOnFirstScreen(s, '.live-transport .actions .btn');
  }],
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
  let s;
  before(async () => {
    s = await harness.session();
    await waitFor('the frame', () => js(s, 'return !!document.querySelector(".app.studio-shell");'));
  });
  after(async () => {
    await s?.quit().catch(() => {});
  });

  for (const [width, height] of [[1440, 900], [1280, 800]]) {
    for (const [view, open] of VIEWS) {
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
        // A view still filling in (sources listed, a preview sized to its
        // space) may overlap for a frame; only what stays counts.
        const faults = await waitFor('a settled view', async () => {
          const found = await js(s, CHECK);
          return found.length === 0 ? found : null;
        }, 5000).catch(() => js(s, CHECK));
        assert.deepEqual(faults, []);
      });
    }
  }
});
