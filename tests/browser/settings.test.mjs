// The Settings view in the real window against the real back end in a fresh
// home: its tabs, the permission rows, the thirteen shortcut fields, brand
// kits, the recording folder and the cloud form, and About. The program
// runs with cloud credentials in its environment, which the form must never
// write into the settings file.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Harness, call, waitFor, watchCalls, scaledLimit } from './harness.mjs';

const ENV_KEY = 'AKIAENVONLY0000';
const ENV_SECRET = 'env-only-secret-0000';
const harness = new Harness({
  env: { CORVANTA_S3_ACCESS_KEY_ID: ENV_KEY, CORVANTA_S3_SECRET_ACCESS_KEY: ENV_SECRET },
});
before(async () => harness.start());
after(async () => harness.stop());

const js = (session, body, ...args) => session.executeScript(body, ...args);
const dataFile = (name) => join(harness.home, '.corvanta', name);
const settingsFile = () => (existsSync(dataFile('settings.json')) ? readFileSync(dataFile('settings.json'), 'utf8') : '');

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

const toasts = (session) =>
  js(session, "return [...document.querySelectorAll('.toasts .toast')].map((t) => [t.getAttribute('role'), t.querySelector('.toast-message').textContent]);");
async function expectToast(session, kind, message) {
  const role = kind === 'error' ? 'alert' : 'status';
  await waitFor(`the toast ${message}`, async () => (await toasts(session)).some(([r, m]) => r === role && m === message));
}
async function dismissToasts(session) {
  await js(session, "document.querySelectorAll('.toast .toast-dismiss').forEach((b) => b.click());");
  await waitFor('no toasts', async () => (await toasts(session)).length === 0);
}

// Replaces a field's text as a presenter would, then leaves it (Tab) or presses `end`.
async function type(session, selector, value, end = '\uE004') {
  await js(session, 'const f = document.querySelector(arguments[0]); f.scrollIntoView({ block: "nearest" }); f.focus();', selector);
  await session
    .actions({ async: true })
    .keyDown('\uE009')
    .sendKeys('a')
    .keyUp('\uE009')
    .sendKeys((value === '' ? '\uE003' : value) + end)
    .perform();
}

const value = (session, selector) => js(session, 'return document.querySelector(arguments[0]).value;', selector);
const tab = (session, label) => click(session, '[role="tablist"] [role="tab"]', label);
const settingsGet = async (session) => (await call(session, 'studio_catalog', { action: 'settings_get', payload: {} })).value;

describe('the Settings view', { timeout: scaledLimit(240000) }, () => {
  let session;
  let calls;
  before(async () => {
    session = await harness.session();
    await waitFor('the frame', () => js(session, "return !!document.querySelector('.app.studio-shell');"));
    calls = await watchCalls(session);
    await js(session, "document.querySelector('button[aria-label=\"Settings\"]').click();");
    await waitFor('Settings', () => js(session, "return document.querySelector('main header.top h1').textContent === 'Settings';"));
  });
  after(async () => {
    await session?.quit().catch(() => {});
  });

  test('opens on Updates with six tabs', async () => {
    assert.deepEqual(
      await js(session, "return [...document.querySelectorAll('[role=\"tab\"]')].map((t) => [t.textContent, t.getAttribute('aria-selected')]);"),
      [
        ['Updates', 'true'],
        ['Recording', 'false'],
        ['Permissions', 'false'],
        ['Shortcuts', 'false'],
        ['Brand', 'false'],
        ['About', 'false'],
      ],
    );
    await waitFor('the updates panel', () => js(session, "return !!document.getElementById('update-version');"));
  });

  test('permissions: five rows, each unsupported here, without a request button or its hint', async () => {
    await tab(session, 'Permissions');
    await waitFor('the rows', () => js(session, "return document.querySelectorAll('.permission-row').length === 5;"));
    assert.deepEqual(
      await js(session, "return [...document.querySelectorAll('.permission-row')].map((r) => [...r.children].map((c) => c.textContent));"),
      [
        ['Screen Recording', 'Unsupported'],
        ['Camera', 'Unsupported'],
        ['Microphone', 'Unsupported'],
        ['Accessibility', 'Unsupported'],
        ['Input Monitoring', 'Unsupported'],
      ],
    );
    assert.equal(await js(session, "return document.querySelectorAll('.permission-row button').length;"), 0);
    // The hint about those buttons goes with them.
    assert.deepEqual(await js(session, "return [...document.querySelectorAll('.permissions-tab .hint')].map((h) => h.textContent);"), []);
    const checked = await calls.mark();
    await click(session, '.permissions-tab button', 'Check again');
    await calls.answered('permission_status', { after: checked });
    assert.equal(await js(session, "return document.querySelectorAll('.permission-row').length;"), 5);
  });

  test('shortcuts: thirteen fields in the menus\' words, and every spelling of a held key is refused and changes nothing', async () => {
    await tab(session, 'Shortcuts');
    const defaults = (await settingsGet(session)).shortcuts;
    await waitFor('the fields', () => js(session, "return document.querySelectorAll('.shortcuts-tab input').length === 13;"));
    const fields = await js(session, "return [...document.querySelectorAll('.shortcuts-tab input')].map((i) => [i.getAttribute('aria-label').replace(' shortcut', ''), i.value]);");
    assert.deepEqual(fields, [
      ['record', 'Ctrl+Shift+R'],
      ['stop', 'Ctrl+Shift+R'],
      ['pause', 'Ctrl+Shift+P'],
      ['bubble_hide', 'Ctrl+Shift+H'],
      ['editor', 'Ctrl+Shift+E'],
      ['go_live', 'Ctrl+Shift+L'],
      ['library', 'Ctrl+Shift+Y'],
      ['player_play', 'Space'],
      ['player_prev', 'Left'],
      ['player_next', 'Right'],
      ['zoom_nearest', 'Z'],
      ['seek_prev', '['],
      ['seek_next', ']'],
    ]);

    const cases = [
      // Go live's key, however it is spelled.
      ['library', 'Ctrl+Shift+L', 'Ctrl+Shift+L keeps Go live'],
      ['library', 'CommandOrControl+Shift+L', 'Ctrl+Shift+L keeps Go live'],
      ['library', ' control + shift + l ', 'Ctrl+Shift+L keeps Go live'],
      ['record', 'z', 'Z keeps the zoom toggle'],
      // The Editor's key, however it is spelled.
      ['library', 'Ctrl+Shift+E', 'that shortcut is already used by editor'],
      ['library', 'Shift+CmdOrCtrl+e', 'that shortcut is already used by editor'],
      ['pause', 'CommandOrControl+Shift+Y', 'that shortcut is already used by library'],
      ['library', 'Ctrl+Hyper', 'the shortcut "Ctrl+Hyper" has an unknown key Hyper'],
    ];
    for (const [action, keys, sentence] of cases) {
      const selector = `input[aria-label="${action} shortcut"]`;
      await type(session, selector, keys);
      await expectToast(session, 'error', sentence);
      assert.equal(await value(session, selector), keys, 'the field keeps the refused text');
      assert.equal((await settingsGet(session)).shortcuts[action], defaults[action], `${action} ${keys}`);
      await dismissToasts(session);
    }
    // Leaving a field with its key, in any spelling, sends nothing.
    const left = await calls.mark();
    await type(session, 'input[aria-label="record shortcut"]', defaults.record);
    await type(session, 'input[aria-label="stop shortcut"]', ' Ctrl+Shift+R ');
    await calls.idle(/^studio_catalog$/);
    assert.deepEqual((await calls.since(left, 'studio_catalog')).filter((c) => c.args.action === 'set_shortcut'), []);
    assert.deepEqual(await toasts(session), []);
  });

  test('shortcuts: a new binding is stored in one spelling, registered and announced; Reset puts the defaults back', async () => {
    await tab(session, 'Updates');
    await tab(session, 'Shortcuts');
    await js(session, "window.__announced = 0; window.addEventListener('corvanta-shortcuts', () => (window.__announced += 1));");
    await type(session, 'input[aria-label="pause shortcut"]', 'ctrl + shift + k');
    await waitFor('the binding', async () => (await settingsGet(session)).shortcuts.pause === 'CommandOrControl+Shift+K');
    await waitFor('announced', () => js(session, 'return window.__announced === 1;'));
    await waitFor('the binding shown', async () => (await value(session, 'input[aria-label="pause shortcut"]')) === 'Ctrl+Shift+K');
    await click(session, '.shortcuts-tab button', 'Reset to defaults');
    await expectToast(session, 'status', 'Shortcuts reset.');
    await waitFor('the default shown', async () => (await value(session, 'input[aria-label="pause shortcut"]')) === 'Ctrl+Shift+P');
    assert.equal((await settingsGet(session)).shortcuts.pause, 'CommandOrControl+Shift+P');
    await dismissToasts(session);
  });

  test('brand: kits are edited, saved and copied under new ids; a tab change drops unsaved edits', async () => {
    await tab(session, 'Brand');
    const kits = async () => (await settingsGet(session)).brand;
    await waitFor('the kit', async () => (await value(session, 'input[aria-label="Name"]')) === 'Corvanta');
    assert.deepEqual(
      await js(session, "return [...document.querySelectorAll('.brand-tab label')].map((l) => l.firstChild.textContent);"),
      ['Kit', 'Name', 'Primary', 'Accent', 'Background', 'Text', 'Type', 'Logo file', 'Lower third', 'Opener', 'End card', 'End call to action'],
    );
    await type(session, 'input[aria-label="End card"]', 'See you soon', '\uE007');
    await expectToast(session, 'status', 'Saved the brand kit.');
    assert.equal((await kits()).find((k) => k.id === 'corvanta').end_headline, 'See you soon');
    await dismissToasts(session);

    const copies = [
      ['corvanta', 'Corvanta copy', 'corvanta-copy'],
      ['corvanta', 'Corvanta copy', 'corvanta-copy-2'],
      ['corvanta-copy', 'Corvanta copy copy', 'corvanta-copy-copy'],
    ];
    for (const [from, name, id] of copies) {
      await js(
        session,
        `const s = document.querySelector('select[aria-label="Brand kit to edit"]');
         s.value = arguments[0];
         s.dispatchEvent(new Event('change', { bubbles: true }));`,
        from,
      );
      await waitFor(`editing ${from}`, async () => (await value(session, 'select[aria-label="Brand kit to edit"]')) === from);
      await click(session, '.brand-tab button', 'New kit');
      await expectToast(session, 'status', 'Saved a new brand kit. Choose it on the Project tab.');
      await waitFor(`the kit ${id}`, async () => (await kits()).some((k) => k.id === id && k.name === name));
      await waitFor(`editing ${id}`, async () => (await value(session, 'select[aria-label="Brand kit to edit"]')) === id);
      await dismissToasts(session);
    }
    // A kit named with symbols only gets the id "copy".
    await type(session, 'input[aria-label="Name"]', '!!!', '');
    await click(session, '.brand-tab button', 'New kit');
    await waitFor('the symbol kit', async () => (await kits()).some((k) => k.id === 'copy' && k.name === '!!! copy'));
    await dismissToasts(session);

    await type(session, 'input[aria-label="Accent"]', '#000000', '');
    await tab(session, 'About');
    await tab(session, 'Brand');
    await waitFor('the stored accent', async () => (await value(session, 'input[aria-label="Accent"]')) === '#F5C400');
  });

  test('recording: the folder saves on leaving, a missing folder warns once, a damaged settings file is told and mended, and there is no folder picker', async () => {
    await tab(session, 'Recording');
    const folder = join(harness.home, 'takes');
    await waitFor('the folder', async () => (await value(session, 'input[aria-label="Recording folder"]')) === join(harness.home, '.corvanta'));
    await type(session, 'input[aria-label="Recording folder"]', folder);
    await waitFor('the folder stored', () => JSON.parse(settingsFile() || '{}').folder === folder);
    assert.ok(existsSync(folder), 'a missing folder is made');
    assert.equal(await js(session, "return document.getElementById('recording-folder-note').textContent;"), folder);

    await click(session, '.recording-tab button', 'Choose folder');
    await expectToast(session, 'error', 'Type the folder path. This system has no folder picker.');
    await dismissToasts(session);

    // No longer a folder: the warning shows once, not on every poll.
    rmSync(folder, { recursive: true });
    writeFileSync(folder, 'not a folder');
    const warning = 'The recording folder is missing. Choose a folder that is still connected.';
    await expectToast(session, 'error', warning);
    await dismissToasts(session);
    // The status is asked every 4 s: two answers after the dismissal still said the folder is missing.
    await calls.answered('storage_status', { after: await calls.mark(), count: 2 });
    assert.ok(!(await toasts(session)).some(([, m]) => m === warning), 'shown once');
    rmSync(folder);
    mkdirSync(folder);
    await dismissToasts(session);

    // A damaged settings file names no folder: the page says so, and leaving
    // the folder field stores the folder anew, keeping the damaged bytes.
    writeFileSync(dataFile('settings.json'), '{"folder":');
    await waitFor('the damaged file told', async () =>
      (await toasts(session)).some(([r, m]) => r === 'alert' && m.startsWith('settings.json is damaged: ')),
    );
    await dismissToasts(session);
    await type(session, 'input[aria-label="Recording folder"]', folder);
    await waitFor('the folder stored anew', () => {
      try {
        return JSON.parse(settingsFile()).folder === folder;
      } catch {
        return false;
      }
    });
    assert.equal(readFileSync(dataFile('settings.json.damaged'), 'utf8'), '{"folder":');
  });

  test('recording: the cloud form saves itself, keeps the secret out of the page and never writes the environment\'s credentials', async () => {
    const file = () => JSON.parse(settingsFile() || '{}');
    assert.equal(await value(session, 'input[aria-label="R2 region"]'), 'auto');
    assert.equal(await js(session, "return document.querySelector('input[aria-label=\"R2 secret\"]').type;"), 'password');
    assert.equal(await value(session, 'input[aria-label="R2 access key"]'), '', 'the environment\'s key is not shown');

    await click(session, '.recording-tab .switch-row', 'R2 off');
    await type(session, 'input[aria-label="R2 endpoint"]', 'https://acct.r2.example.test');
    await type(session, 'input[aria-label="R2 bucket"]', 'takes');
    await type(session, 'input[aria-label="R2 secret"]', 'typed-secret-1');
    await waitFor('the auto-save', () => {
      const f = file();
      return f.cloud_enabled === true && f.endpoint === 'https://acct.r2.example.test' && f.bucket === 'takes' && f.secret_access_key === 'typed-secret-1';
    });
    assert.equal(await js(session, "return document.querySelector('.recording-tab .switch-row').textContent;"), 'R2 on');

    // Save R2 empties the secret field; the auto-save after it keeps the stored secret.
    const saved = await calls.mark();
    await click(session, '.recording-tab button', 'Save R2');
    await waitFor('the secret field emptied', async () => (await value(session, 'input[aria-label="R2 secret"]')) === '');
    await calls.answered('set_cloud_storage', { after: saved, args: { secretAccessKey: '' } });
    assert.equal(file().secret_access_key, 'typed-secret-1');
    await waitFor('the detail', () => js(session, "return document.getElementById('cloud-detail').textContent === 'Cloud storage is ready.';"));

    const text = settingsFile();
    assert.ok(!text.includes(ENV_KEY) && !text.includes(ENV_SECRET), 'the environment\'s credentials stay out of the file');
    const stored = await js(session, 'return JSON.stringify(Object.entries(localStorage));');
    assert.ok(!stored.includes('typed-secret-1'), 'nothing of the form in local storage');

    // Without a take selected in the Library, copy and publish are off.
    assert.deepEqual(
      await js(session, "return ['Copy take to R2', 'YouTube', 'X'].map((n) => [...document.querySelectorAll('.recording-tab button')].find((b) => b.textContent === n).disabled);"),
      [true, true, true],
    );
  });

  test('about names the transcriber this build uses on Linux', async () => {
    await tab(session, 'About');
    assert.equal(await js(session, "return document.querySelector('.about-tab h2').textContent;"), 'About');
    assert.equal(
      await js(session, "return document.querySelector('.about-tab p').textContent;"),
      'Speech-to-text on this computer uses a local Whisper program (whisper, whisper-cli or faster-whisper) with the Whisper model file that CORVANTA_WHISPER_MODEL names. Corvanta does not download the model.',
    );
    assert.equal(await js(session, "return document.querySelectorAll('.about-tab a').length;"), 0);
  });
});
