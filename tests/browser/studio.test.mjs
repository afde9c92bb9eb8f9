// The Studio view in the real window against the real back end in a fresh
// home: the start state, the transport, scene, layout and output reaching
// "studio-live.json", source picking on the window's own X display, the
// camera bubble's files, the presets bar, the prompter panel and window.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Harness, call, waitFor, watchCalls, scaledLimit, screenshot } from './harness.mjs';

const artifacts = process.env.CORV_ARTIFACTS ?? join(process.cwd(), 'test-artifacts');
const harness = new Harness();
before(async () => harness.start());
after(async () => harness.stop());

const js = (session, body, ...args) => session.executeScript(body, ...args);
const dataFile = (name) => join(harness.home, '.corvanta', name);
const readJson = (name) => (existsSync(dataFile(name)) ? JSON.parse(readFileSync(dataFile(name), 'utf8')) : null);

// Clicks the element under `scope` whose text or accessible name is `name`.
async function click(session, scope, name) {
  await js(
    session,
    `const [scope, name] = arguments;
     const all = [...document.querySelectorAll(scope)];
     const el = all.find((e) => e.getAttribute('aria-label') === name) ?? all.find((e) => e.textContent.trim() === name);
     if (!el) throw new Error('nothing named ' + name + ' in ' + scope);
     el.click();`,
    scope,
    name,
  );
}

const text = (session, selector) =>
  js(session, 'const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', selector);
const toasts = (session) =>
  js(session, "return [...document.querySelectorAll('.toasts .toast')].map((t) => [t.getAttribute('role'), t.querySelector('.toast-message').textContent]);");
async function dismissToasts(session) {
  await js(session, "document.querySelectorAll('.toast .toast-dismiss').forEach((b) => b.click());");
  await waitFor('no toasts', async () => (await toasts(session)).length === 0);
}
async function expectToast(session, kind, message) {
  const role = kind === 'error' ? 'alert' : 'status';
  await waitFor(`the toast ${message}`, async () => (await toasts(session)).some(([r, m]) => r === role && m === message));
}

// The state files are written before the answers reach the page: the page is waited for.
const waitText = (session, selector, expected) =>
  waitFor(`${selector} reading ${expected}`, async () => (await text(session, selector)) === expected);

const catalog = async (session) => (await call(session, 'studio_catalog', { action: 'get', payload: {} })).value;

// Replaces a field's text as a presenter would (select all, type), then
// presses `end` (a WebDriver key) when given.
async function type(session, selector, value, end) {
  await js(session, 'const f = document.querySelector(arguments[0]); f.scrollIntoView({ block: "nearest" }); f.focus();', selector);
  await session
    .actions({ async: true })
    .keyDown('\uE009')
    .sendKeys('a')
    .keyUp('\uE009')
    .sendKeys((value === '' ? '\uE003' : value) + (end ?? ''))
    .perform();
}

async function chooseMenu(session, group, entry) {
  await js(
    session,
    `const nav = document.querySelector('nav[aria-label="App menu"]');
     [...nav.querySelectorAll('.menu-title')].find((b) => b.textContent === arguments[0]).click();`,
    group,
  );
  await waitFor(`the ${group} menu`, () => js(session, "return !!document.querySelector('.menu-panel');"));
  const entries = await js(
    session,
    "return [...document.querySelectorAll('.menu-panel .menu-item')].map((b) => [b.children[0].textContent, b.classList.contains('current'), b.disabled]);",
  );
  if (entry) {
    await js(
      session,
      "[...document.querySelectorAll('.menu-panel .menu-item')].find((b) => b.children[0].textContent === arguments[0]).click();",
      entry,
    );
  } else {
    await js(session, "document.querySelector('.menu-group.open .menu-title').click();");
  }
  return entries;
}

describe('the Studio view', { timeout: scaledLimit(240000) }, () => {
  let session;
  let display;
  before(async () => {
    session = await harness.session();
    await waitFor('the studio', () => js(session, "return !!document.getElementById('studio-line');"));
    display = harness.env.DISPLAY;
  });
  after(async () => {
    await session?.quit().catch(() => {});
  });

  test('starts idle on the screen scene with the output of the X display it captures', async () => {
    assert.equal(await text(session, 'main header.top h1'), 'Studio');
    // A fresh studio holds "pip", which needs a camera: the screen scene shows it as Full.
    await waitFor('the header line', async () => (await text(session, '#studio-line')) === 'Screen · Full · H.264 · MP4');
    assert.equal(await text(session, '#studio-status'), 'IDLE');
    assert.equal(await text(session, '#studio-clock'), '00:00:00');
    await waitFor('the canvas', async () => (await text(session, '#output-canvas')) === 'Canvas 1600×1000');
    assert.equal(await text(session, '#output-size'), 'Output 1600×1000');
    assert.equal(await text(session, '#output-scale'), '100% of the canvas');
    // This system gives no live pictures: the preview says so and offers a restart.
    await waitFor('the stopped preview', async () => (await text(session, '.preview-note')) === 'Preview stopped.');
    assert.deepEqual(
      await js(session, "return [...document.querySelectorAll('section[aria-label]')].map((s) => s.getAttribute('aria-label'));"),
      ['Sources', 'Layout and mix', 'Output and quality', 'Project and folder'],
    );
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(join(artifacts, 'studio.png'), await screenshot(session), 'base64');
  });

  test('Record shows the back end\'s unsupported sentence and the chip stays idle', async () => {
    const calls = await watchCalls(session);
    await click(session, 'footer.transport button', 'Record');
    await expectToast(session, 'error', 'unsupported: this operating system has no capture backend');
    // The refused start has been answered and handled, and the page has drawn since.
    await calls.idle(/^start_recording$/);
    assert.equal(await text(session, '#studio-status'), 'IDLE');
    assert.equal(await text(session, '#studio-clock'), '00:00:00');
    assert.equal(await js(session, "return document.querySelector('footer.transport .record-button').getAttribute('aria-label');"), 'Record');
    await dismissToasts(session);
  });

  test('scene, layout, cursor and output changes reach studio-live.json', async () => {
    const live = () => readJson('studio-live.json') ?? {};
    const layoutSection = 'section[aria-label="Layout and mix"]';
    await click(session, `${layoutSection} [aria-label="Scene"] button`, 'Both');
    // Both brings the remembered "pip" back.
    await waitFor('both in the file', async () => live().scene === 'screen_and_camera' && live().layout === 'pip');
    await waitText(session, '#studio-line', 'Screen + camera · Picture in picture · H.264 · MP4');

    await click(session, `${layoutSection} [aria-label="Layouts"] button`, 'Grid. Screen and camera in a two-by-two grid.');
    await waitFor('grid in the file', async () => live().layout === 'grid');

    // Back to the screen: Grid is set aside, and its chip is disabled with its reason.
    await click(session, `${layoutSection} [aria-label="Scene"] button`, 'Screen');
    await waitFor('the screen scene', async () => live().scene === 'screen');
    const grid = `${layoutSection} [aria-label="Layouts"] button[data-layout="grid"]`;
    // The file is written before the answer reaches the page.
    const gridState = () => js(session, `const b = document.querySelector('${grid}'); return [b.disabled, b.title];`);
    await waitFor('grid set aside', async () => (await gridState())[0] === true);
    assert.deepEqual(await gridState(), [true, 'Pick Camera or Both to use these.']);
    // Its place keeps it for a camera scene; a second click forgets it.
    await js(session, `document.querySelector('${grid}').parentElement.click();`);
    await waitFor('the hint', async () => ((await text(session, '.pending-hint')) ?? '').startsWith('Grid stays off until the scene changes.'));
    await js(session, `document.querySelector('${grid}').parentElement.click();`);
    await waitFor('no hint', async () => (await text(session, '.pending-hint')) === null);
    await js(session, `document.querySelector('${grid}').parentElement.click();`);
    await click(session, '.pending-hint button', 'Switch to Both');
    await waitFor('grid with both', async () => live().scene === 'screen_and_camera' && live().layout === 'grid');
    assert.equal(await text(session, '.pending-hint'), null);
    // The file is written before the answer reaches the page and its menu.
    await waitText(session, '#studio-line', 'Screen + camera · Grid · H.264 · MP4');

    // The menu's Layout group marks the layout in force.
    const entries = await chooseMenu(session, 'Layout');
    assert.deepEqual(
      entries.filter(([, current]) => current).map(([label]) => label),
      ['Grid'],
    );
    assert.equal(entries.at(-1)[0], 'Fill');

    const output = 'section[aria-label="Output and quality"]';
    await click(session, `${output} [aria-label="Output size"] button`, '720p');
    await click(session, `${output} [aria-label="Frame rate"] button`, '60');
    await click(session, `${output} [aria-label="Quality"] button`, 'High');
    await click(session, `${output} [aria-label="Video format"] button`, 'HEVC');
    await waitFor('the output in the file', async () => {
      const p = live();
      return p.output_long_edge === 1280 && p.fps === 60 && p.high_quality === true && p.codec === 'hevc';
    });
    await waitText(session, '#output-size', 'Output 1280×800');
    assert.equal(await text(session, '#output-scale'), '80% of the canvas');
    await waitText(session, '#studio-line', 'Screen + camera · Grid · HEVC · MP4');

    await click(session, `${layoutSection} button.state-button`, 'CursorShown');
    await click(session, `${layoutSection} button.state-button`, 'Hide CorvantaOn');
    await click(session, `${layoutSection} button.state-button`, 'Show live bubble on screenOn');
    await waitFor('the switches in the file', async () => {
      const p = live();
      return p.show_cursor === false && p.hide_self === false && p.camera_overlay === false;
    });
    assert.deepEqual(
      await js(session, `return [...document.querySelectorAll('${layoutSection} button.state-button')].map((b) => b.textContent);`),
      ['CursorHidden', 'Hide CorvantaOff', 'Show live bubble on screenOff'],
    );
  });

  test('sources: the window\'s X display is listed, picked, named and pinned, and Auto goes back', async () => {
    const screens = '#source-screens';
    await waitFor('the listing', async () => (await text(session, `${screens} .source-row.auto`)) === `Auto · X11 ${display}`);
    assert.equal(await js(session, `return document.querySelectorAll('${screens} .listing-error').length;`), 0);
    const row = `${screens} .source-row:not(.auto) .source-choice`;
    assert.equal(await js(session, `return document.querySelector('${row}').title;`), `X11 ${display}`);
    assert.deepEqual(await chooseMenu(session, 'Displays'), [[`Auto · X11 ${display}`, false, false]]);

    // Picking the display: the row is chosen and the menu names it. (The X
    // display's id is 0, which the back end stores as the automatic display.)
    await js(session, `document.querySelector('${row}').click();`);
    await waitFor('the row chosen', async () =>
      (await js(session, `return document.querySelector('${row}').getAttribute('aria-pressed');`)) === 'true' &&
      (await js(session, `return document.querySelector('${screens} .source-row.auto').getAttribute('aria-pressed');`)) === 'false',
    );
    assert.deepEqual(await chooseMenu(session, 'Displays'), [[`X11 ${display}`, false, false]]);

    // The selected row offers Rename; the name is stored and shown.
    await click(session, `${screens} .source-row.chosen button`, 'Rename');
    await type(session, `${screens} input[aria-label="Rename display 0"]`, 'Desk', '\uE007');
    await waitFor('the display name', async () => readJson('display-names.json')?.names?.['display:0'] === 'Desk');
    await waitFor('the alias shown', async () => (await text(session, `${row} .source-name`)) === 'Desk');
    await click(session, `${screens} button.pin`, 'Pin display 0');
    await waitFor('the pin', async () => JSON.stringify(readJson('source-pins.json')?.pins) === '["display:0"]');
    await waitFor('the pinned star', async () => (await text(session, `${screens} button.pin`)) === '★');

    await js(session, `document.querySelector('${screens} .source-row.auto').click();`);
    await waitFor('auto chosen', async () =>
      (await js(session, `return document.querySelector('${screens} .source-row.auto').getAttribute('aria-pressed');`)) === 'true',
    );
    assert.deepEqual(await chooseMenu(session, 'Displays'), [[`Auto · X11 ${display}`, false, false]]);
    // No camera, no microphone, no other application on this system.
    assert.equal(await text(session, '#source-mics .hint'), 'No microphones found.');
    assert.equal(await text(session, 'div[aria-label="Hide from capture"] .hint'), 'No other apps are on screen.');
    // Finder is the macOS file manager: Linux offers no switch for its windows.
    assert.deepEqual(await js(session, "return [...document.querySelectorAll('details.source-group [role=\"switch\"]')].map((b) => b.getAttribute('aria-label'));"), [
      'Hide private windows',
    ]);
    await click(session, '#source-system button', 'This computerIncluded');
    await waitFor('system audio off', async () => (readJson('studio-live.json') ?? {}).system_audio === false);
  });

  test('the bubble toolbar changes camera-bubbles.json and camera-shape-settings.json', async () => {
    const toolbar = '[aria-label="Camera bubble"].bubble-toolbar';
    await waitFor('the toolbar in the Both scene', () => js(session, `return !!document.querySelector('${toolbar}');`));
    const bubble = () => (readJson('camera-bubbles.json') ?? []).find((b) => b.display_id === 1) ?? {};
    const looks = () => (readJson('camera-shape-settings.json') ?? []).find((l) => l.display_id === 1) ?? {};

    await click(session, `${toolbar} button`, 'Square');
    await waitFor('a square bubble', async () => bubble().shape === 'square');
    await click(session, `${toolbar} button`, 'Top left');
    await waitFor('the top left corner', async () => bubble().x === 0 && bubble().y === 0);
    // Swap corner goes round: top left, then bottom left.
    await click(session, `${toolbar} button`, 'Swap corner');
    await waitFor('the next corner', async () => bubble().x === 0 && bubble().y === 1);
    const readout = () => text(session, `${toolbar} .readout`);
    const shown = Number.parseInt(await readout(), 10);
    await click(session, `${toolbar} button`, 'Larger');
    await waitFor('a larger bubble', async () => (await readout()) === `${shown + 2}%` && Math.abs(bubble().size - (shown + 2) / 100) <= 0.005);
    await click(session, `${toolbar} button`, 'Border');
    await click(session, `${toolbar} button`, 'Flip');
    await waitFor('border and mirror', async () => bubble().border === true && bubble().mirror === true);

    await click(session, `${toolbar} button`, 'Shadow');
    await js(
      session,
      `const range = document.querySelector('${toolbar} input[aria-label="Crop"]');
       range.value = '1.5';
       range.dispatchEvent(new Event('change', { bubbles: true }));`,
    );
    await waitFor('the square look', async () => looks().square?.shadow === true && looks().square?.crop === 1.5);
    // Cutout has its own look controls.
    await click(session, `${toolbar} button`, 'Cutout');
    await waitFor('a cutout', async () => bubble().shape === 'cutout');
    assert.deepEqual(
      await js(session, `return [...document.querySelectorAll('${toolbar} .shape-settings input')].map((i) => i.getAttribute('aria-label'));`),
      ['Feather', 'Opacity', 'Edge', 'Threshold', 'Scale'],
    );
    // The menu hides the bubble.
    await chooseMenu(session, 'Camera', 'Hide bubble');
    await waitFor('a hidden bubble', async () => bubble().hidden === true);
    assert.equal((await chooseMenu(session, 'Camera'))[1][0], 'Show bubble');
  });

  test('presets: saved, renamed, loaded, updated and deleted, up to five', async () => {
    const bar = '[aria-label="Saved presets"]';
    const presets = async () => (await catalog(session)).presets ?? [];
    await click(session, `${bar} button`, 'Add preset');
    await waitFor('one preset', async () => (await presets()).length === 1);
    const first = (await presets())[0];
    await waitFor('its chip, pressed', async () =>
      (await js(session, `const b = document.querySelector('${bar} .preset-chip'); return b && [b.textContent, b.getAttribute('aria-pressed')];`))?.join() ===
      `${first.name},true`,
    );

    // Renaming to blanks sends nothing; a name is stored and announced.
    await click(session, `${bar} button`, 'Preset');
    await click(session, `${bar} button`, 'Rename preset');
    const calls = await watchCalls(session);
    const blank = await calls.mark();
    await type(session, `${bar} input[aria-label="Preset name"]`, '   ', '\uE007');
    await calls.idle(/^rename_studio_preset$/);
    assert.deepEqual(await calls.since(blank, 'rename_studio_preset'), []);
    assert.equal((await presets())[0].name, first.name);
    await click(session, `${bar} button`, 'Preset');
    await click(session, `${bar} button`, 'Rename preset');
    await type(session, `${bar} input[aria-label="Preset name"]`, 'Demo', '\uE007');
    await expectToast(session, 'status', 'Renamed Demo');
    assert.equal((await presets())[0].name, 'Demo');

    // Loading puts the saved set-up back in the studio.
    const saved = (await presets())[0];
    await click(session, 'section[aria-label="Layout and mix"] [aria-label="Scene"] button', 'Screen');
    await waitFor('the screen scene', async () => (readJson('studio-live.json') ?? {}).scene === 'screen');
    await click(session, `${bar} button`, 'Load Demo');
    await waitFor('the preset scene', async () => (readJson('studio-live.json') ?? {}).scene === saved.scene);
    await waitFor('the page follows', async () =>
      (await js(session, "return document.querySelector('[aria-label=\"Scene\"] button[aria-pressed=\"true\"]').textContent;")) ===
      { screen: 'Screen', camera: 'Camera', screen_and_camera: 'Both' }[saved.scene],
    );

    // Update takes the output now chosen.
    await click(session, 'section[aria-label="Output and quality"] [aria-label="Output size"] button', '4K');
    await click(session, `${bar} button`, 'Preset');
    await click(session, `${bar} button`, 'Update preset');
    await expectToast(session, 'status', 'Updated Demo');
    assert.equal((await presets())[0].longEdge, 3840);

    for (let n = 2; n <= 5; n += 1) {
      await click(session, `${bar} button`, 'Add preset');
      await waitFor(`${n} presets`, async () => (await presets()).length === n);
    }
    await waitFor('the add chip disabled', () => js(session, `return document.querySelector('${bar} [aria-label="Add preset"]').disabled;`));
    const menu = await chooseMenu(session, 'Presets');
    assert.deepEqual(menu.find(([label]) => label === 'Add preset'), ['Add preset', false, true]);
    assert.equal(menu.filter(([, current]) => current).length, 1);

    // Delete asks first; Cancel keeps it.
    await click(session, `${bar} button`, 'Load Demo');
    await waitFor('Demo active', async () => (await catalog(session)).activePreset === saved.id);
    await click(session, `${bar} button`, 'Preset');
    await click(session, `${bar} button`, 'Delete preset');
    assert.equal(await text(session, `${bar} [role="dialog"][aria-label="Delete preset"] span`), 'Delete Demo?');
    await click(session, `${bar} [role="dialog"] button`, 'Cancel');
    assert.equal((await presets()).length, 5);
    await click(session, `${bar} button`, 'Preset');
    await click(session, `${bar} button`, 'Delete preset');
    await click(session, `${bar} [role="dialog"] button`, 'Delete');
    await expectToast(session, 'status', 'Deleted Demo');
    assert.equal((await presets()).length, 4);
    assert.ok(!(await presets()).some((p) => p.id === saved.id));
    await waitFor('add again', () => js(session, `return !document.querySelector('${bar} [aria-label="Add preset"]').disabled;`));
    await dismissToasts(session);
  });

  test('the prompter stays closed on Linux; the script and the mix reach the current project', async () => {
    const refusal = 'Error: The prompter stays closed on Linux so the script is not burned into the recording.';
    await click(session, '.prompter-group button', 'Open prompter');
    await expectToast(session, 'error', refusal);
    await dismissToasts(session);
    await chooseMenu(session, 'Prompter', 'Open prompter');
    await expectToast(session, 'error', refusal);
    await dismissToasts(session);
    assert.deepEqual((await call(session, 'plugin:window|get_all_windows')).value, ['main']);

    // A project of its own, made current from the project bar.
    const bar = '.project-bar';
    await type(session, `${bar} input[aria-label="Project name"]`, 'Talk');
    await click(session, `${bar} button`, 'New project');
    await waitFor('the project', async () => (await catalog(session)).projects.some((p) => p.name === 'Talk'));
    await waitFor('its button', () => js(session, `return [...document.querySelectorAll('${bar} .project-button')].some((b) => b.textContent.startsWith('Talk'));`));
    await js(session, `[...document.querySelectorAll('${bar} .project-button')].find((b) => b.textContent.startsWith('Talk')).click();`);
    const talk = async () => {
      const c = await catalog(session);
      return c.projectRecords.find((p) => p.id === c.currentProject && p.name === 'Talk');
    };
    await waitFor('Talk current', talk);
    await waitFor('the picker follows', async () =>
      (await js(session, "const s = document.querySelector('select[aria-label=\"Project\"]'); return s.options[s.selectedIndex].text;")) === 'Talk',
    );

    await type(session, 'textarea[aria-label="Prompter script"]', 'Hello there, studio.');
    await waitFor('the script stored after the pause', async () => (await talk())?.prompter?.text === 'Hello there, studio.', 5000);
    assert.equal(await text(session, '.prompter-preview .prompter-box-text'), 'Hello there, studio.');
    // A speed emptied to 0 is refused by the catalog and the stored one stays.
    await type(session, 'input[aria-label="Prompter speed"]', '');
    await expectToast(session, 'error', 'the prompter speed must be at least 1 word per minute');
    assert.equal((await talk()).prompter.speed, 140);
    await dismissToasts(session);
    await type(session, 'input[aria-label="Prompter speed"]', '100');
    await click(session, '.prompter-group button', 'Save script');
    await waitFor('the speed stored', async () => (await talk()).prompter.speed === 100);

    await js(
      session,
      `const range = document.querySelector('input[aria-label="mic level"]');
       range.value = '0.5';
       range.dispatchEvent(new Event('change', { bubbles: true }));`,
    );
    await waitFor('the mic level', async () => (await talk()).mix.mic === 0.5);
    await js(session, "[...document.querySelectorAll('.mix-row')].find((r) => r.firstChild.textContent === 'camera').querySelector('button').click();");
    await waitFor('the camera muted', async () => (await talk()).mix.camera_mute === true);
    await waitFor('the button says so', async () =>
      (await js(session, "return [...document.querySelectorAll('.mix-row')].find((r) => r.firstChild.textContent === 'camera').querySelector('button').textContent;")) === 'Muted',
    );
  });

  test('the prompter page scrolls the current project\'s script and follows its pause', async () => {
    const url = await session.getCurrentUrl();
    await session.get(new URL('/?prompter=1', url).href);
    await waitFor('the script', async () => (await text(session, '#prompter-text')) === 'Hello there, studio.');
    const look = () =>
      js(session, "const s = getComputedStyle(document.querySelector('.prompter-window')); return ['--prompter-seconds', '--prompter-play'].map((k) => s.getPropertyValue(k).trim());");
    // Three words at 100 a minute: the 8 s minimum.
    assert.deepEqual(await look(), ['8', 'running']);
    const paused = await call(session, 'studio_catalog', { action: 'toggle_prompter', payload: {} });
    assert.deepEqual(paused.value, { paused: true });
    await waitFor('paused within a second', async () => (await look())[1] === 'paused', 2500);
    await call(session, 'studio_catalog', { action: 'toggle_prompter', payload: {} });
    await waitFor('running again', async () => (await look())[1] === 'running', 2500);
    await session.get(new URL('/', url).href);
    await waitFor('the studio again', () => js(session, "return !!document.getElementById('studio-line');"));
  });
});
