// The application frame in the real window: menus, views, the studio bar,
// shortcut labels and keys, toasts and the UI build error banner.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Harness, call, frames, paintedScreenshot, waitFor, watchCalls, scaledLimit } from './harness.mjs';

const artifacts = process.env.CORV_ARTIFACTS ?? join(process.cwd(), 'test-artifacts');
const harness = new Harness();
before(async () => harness.start());
after(async () => harness.stop());

const js = (session, body, ...args) => session.executeScript(body, ...args);
const heading = (s) => js(s, "const h = document.querySelector('main.stage header.top h1'); return h ? h.textContent : null;");
const stage = (s) => js(s, "return document.querySelector('main').className;");
const toastTexts = (s) => js(s, "return [...document.querySelectorAll('.toasts .toast')].map((t) => [t.getAttribute('role'), t.querySelector('.toast-message').textContent]);");

// Opens a group of the app menu and chooses an entry by its label.
async function choose(session, group, entry) {
  await js(
    session,
    `const [group, entry] = arguments;
     const nav = document.querySelector('nav[aria-label="App menu"]');
     [...nav.querySelectorAll('.menu-title')].find((b) => b.textContent === group).click();`,
    group,
  );
  await waitFor(`the ${group} menu`, () => js(session, "return !!document.querySelector('.menu-panel');"));
  await js(
    session,
    `const [entry] = arguments;
     [...document.querySelectorAll('.menu-panel .menu-item')].find((b) => b.firstChild.textContent === entry).click();`,
    entry,
  );
}

async function menuEntries(session, group) {
  await js(
    session,
    `const nav = document.querySelector('nav[aria-label="App menu"]');
     [...nav.querySelectorAll('.menu-title')].find((b) => b.textContent === arguments[0]).click();`,
    group,
  );
  const entries = await js(
    session,
    `const panel = document.querySelector('.menu-panel');
     if (!panel) return null;
     const empty = panel.querySelector('.menu-empty');
     if (empty) return [empty.textContent];
     return [...panel.querySelectorAll('.menu-item')].map((b) =>
       [b.children[0].textContent, b.children[1] ? b.children[1].textContent : '', b.classList.contains('current'), b.disabled]);`,
  );
  await js(session, "document.querySelector('.menu-group.open .menu-title').click();");
  return entries;
}

describe('the frame', { timeout: scaledLimit(180000) }, () => {
  let session;
  let calls;
  before(async () => {
    session = await harness.session();
    await waitFor('the frame', () => js(session, "return !!document.querySelector('.app.studio-shell');"));
    calls = await watchCalls(session);
  });
  after(async () => {
    await session?.quit().catch(() => {});
  });

  test('starts in the Studio view with the menu bar, the studio bar and the stage', async () => {
    assert.equal(await heading(session), 'Studio');
    assert.equal(await stage(session), 'stage studio-stage');
    const groups = await js(session, "return [...document.querySelectorAll('nav[aria-label=\"App menu\"] .menu-title')].map((b) => b.textContent);");
    assert.deepEqual(groups, ['Displays', 'Screens', 'Record', 'Presets', 'Layout', 'Camera', 'Prompter']);
    const brand = await js(session, "const i = document.querySelector('.studio-bar .brand img'); return [i.alt, i.getAttribute('src'), i.naturalWidth];");
    assert.deepEqual(brand, ['Corvanta', '/brand/corvanta-mark-black-56.png', 56]);
    const chips = await js(session, "return [...document.querySelectorAll('.studio-bar .keychip')].map((k) => k.textContent);");
    assert.deepEqual(chips, ['Record Ctrl+Shift+R', 'Hide Ctrl+Shift+H']);
    // The page's own font is carried with it.
    assert.equal(await js(session, "return document.fonts.check('600 13px Geist');"), true);
    mkdirSync(artifacts, { recursive: true });
    await session.executeAsyncScript(
      "const done = arguments[0]; Promise.all([document.fonts.ready, document.querySelector('.brand img').decode()]).then(() => done(), () => done());",
    );
    await paintedScreenshot(session, join(artifacts, 'frame.png'));
  });

  test('menus: one group open at a time, entries with their shortcut labels and the current view', async () => {
    assert.deepEqual(await menuEntries(session, 'Screens'), [
      ['Quick', '', false, false],
      ['Studio', '', true, false],
      ['Review', '', false, false],
      ['Library', 'Ctrl+Shift+Y', false, false],
      ['Editor', 'Ctrl+Shift+E', false, false],
      ['Go Live', '', false, false],
      ['Settings', '', false, false],
    ]);
    // A fresh home has no preset yet: only adding one is offered.
    assert.deepEqual(await menuEntries(session, 'Presets'), [['Add preset', '', false, false]]);
    const record = await menuEntries(session, 'Record');
    assert.deepEqual(record.map((e) => e.slice(0, 2)), [['Record', 'Ctrl+Shift+R'], ['Go Live', 'Ctrl+Shift+L']]);
    // Opening another group closes the first.
    await js(session, "[...document.querySelectorAll('.menu-title')].find((b) => b.textContent === 'Camera').click();");
    await js(session, "[...document.querySelectorAll('.menu-title')].find((b) => b.textContent === 'Layout').click();");
    assert.deepEqual(await js(session, "return [...document.querySelectorAll('.menu-group.open .menu-title')].map((b) => b.textContent);"), ['Layout']);
    await js(session, "document.querySelector('.menu-group.open .menu-title').click();");
  });

  test('views change through the menu, the Screens list and the settings button', async () => {
    const cases = [
      ['Library', 'Library', 'stage'],
      ['Go Live', 'Go live', 'stage live-stage'],
      ['Editor', 'Editor', 'stage editor-stage'],
      ['Settings', 'Settings', 'stage'],
      ['Studio', 'Studio', 'stage studio-stage'],
    ];
    for (const [entry, title, cls] of cases) {
      await choose(session, 'Screens', entry);
      await waitFor(`the ${title} view`, async () => (await heading(session)) === title);
      assert.equal(await stage(session), cls, entry);
    }
    const settings = "document.querySelector('button[aria-label=\"Settings\"]')";
    await js(session, `${settings}.click();`);
    await waitFor('Settings', async () => (await heading(session)) === 'Settings');
    assert.equal(await js(session, `return ${settings}.getAttribute('aria-pressed');`), 'true');
    await js(session, `${settings}.click();`);
    await waitFor('Studio', async () => (await heading(session)) === 'Studio');
    // The brand mark goes to the Studio view too.
    await choose(session, 'Screens', 'Library');
    await js(session, "document.querySelector('.studio-bar .brand').click();");
    await waitFor('Studio', async () => (await heading(session)) === 'Studio');
  });

  test('the Library and Editor keys follow the stored bindings', async () => {
    const press = (keys) =>
      js(
        session,
        `const [k] = arguments;
         window.dispatchEvent(new KeyboardEvent('keydown', { key: k.key, code: k.code, ctrlKey: !!k.ctrl, shiftKey: !!k.shift, altKey: !!k.alt, bubbles: true }));`,
        keys,
      );
    await press({ key: 'Y', code: 'KeyY', ctrl: true, shift: true });
    await waitFor('Library', async () => (await heading(session)) === 'Library');
    await press({ key: 'E', code: 'KeyE', ctrl: true, shift: true });
    await waitFor('Editor', async () => (await heading(session)) === 'Editor');

    // A new binding, announced to the page, changes both the label and the key.
    const bound = await call(session, 'studio_catalog', { action: 'set_shortcut', payload: { action: 'library', keys: 'CommandOrControl+Alt+K' } });
    assert.equal(bound.ok, true, JSON.stringify(bound));
    await js(session, "window.dispatchEvent(new Event('corvanta-shortcuts'));");
    await waitFor('the new label', async () => (await menuEntries(session, 'Screens'))[3][1] === 'Ctrl+Alt+K');
    await press({ key: 'Y', code: 'KeyY', ctrl: true, shift: true });
    // The key is handled as it is pressed: a view it changed shows once the page has drawn.
    await frames(session);
    assert.equal(await heading(session), 'Editor');
    await press({ key: 'k', code: 'KeyK', ctrl: true, alt: true });
    await waitFor('Library', async () => (await heading(session)) === 'Library');
    await call(session, 'studio_catalog', { action: 'reset_shortcuts', payload: {} });
    await js(session, "window.dispatchEvent(new Event('corvanta-shortcuts'));");
  });

  test('toasts: one per text, dismissed at once, gone after 5 s unless the pointer is on them', async () => {
    // "Review" with an empty library: an error, and the Quick view all the same.
    await choose(session, 'Screens', 'Review');
    await waitFor('the toast', async () => (await toastTexts(session)).length === 1);
    assert.equal(await heading(session), 'Quick');
    assert.deepEqual(await toastTexts(session), [['alert', 'No take to review.']]);
    const again = await calls.mark();
    await choose(session, 'Screens', 'Review');
    // The second toast would come with the answer of the library listing.
    await calls.answered('list_library', { after: again });
    assert.deepEqual(await toastTexts(session), [['alert', 'No take to review.']]);
    await js(session, "document.querySelector('.toast .toast-dismiss').click();");
    await waitFor('no toast', async () => (await toastTexts(session)).length === 0);

    // One under the pointer stays; once the pointer leaves it goes 5 s later.
    await choose(session, 'Screens', 'Review');
    await waitFor('the toast', async () => (await toastTexts(session)).length === 1);
    // The pointer's arrival and departure are the events the toast listens
    // to: the driver's own pointer moves under Xvfb now and then lost the
    // whole session ("page crash or hang").
    const pointer = (type) => js(session, `document.querySelector('.toast').dispatchEvent(new MouseEvent('${type}'));`);
    await pointer('mouseenter');
    // A toast shown after this one would go after it: once the later one has
    // gone, this one's time is over too.
    const later = 'Shortcuts reset.';
    const shownLater = async () => (await toastTexts(session)).some(([, t]) => t === later);
    await choose(session, 'Screens', 'Settings');
    await waitFor('Settings', async () => (await heading(session)) === 'Settings');
    await js(session, "[...document.querySelectorAll('[role=\"tablist\"] [role=\"tab\"]')].find((t) => t.textContent.trim() === 'Shortcuts').click();");
    await waitFor('Reset to defaults', () =>
      js(session, "const b = [...document.querySelectorAll('.shortcuts-tab button')].find((b) => b.textContent.trim() === 'Reset to defaults'); if (b) b.click(); return !!b;"));
    await waitFor('the later toast', shownLater);
    await waitFor('the later toast to go', async () => !(await shownLater()), 10000);
    assert.deepEqual(await toastTexts(session), [['alert', 'No take to review.']], 'kept while the pointer is on it');
    await pointer('mouseleave');
    const left = Date.now();
    await waitFor('the toast to go', async () => (await toastTexts(session)).length === 0, 10000, 100);
    const took = Date.now() - left;
    assert.ok(took >= 4500 && took < 7000, `went after ${took} ms`);
  });

  test('the Studio view shows a UI build error while there is one', async () => {
    const file = join(harness.home, '.corvanta', 'ui-build-error.json');
    await choose(session, 'Screens', 'Studio');
    const banner = () => js(session, "const b = document.querySelector('.build-error'); return b ? [b.getAttribute('role'), b.textContent] : null;");
    writeFileSync(file, JSON.stringify({ file: '', line: 3, message: 'no file' }));
    // The banner asks every second: an answer asked for after the write has read it.
    await calls.answered('ui_build_error', { after: await calls.mark() });
    assert.equal(await banner(), null);
    writeFileSync(file, JSON.stringify({ file: 'src/views/studio/StudioView.jsx', line: 12, message: 'Unexpected "<"\nmore' }));
    const shown = await waitFor('the banner', banner, 5000);
    assert.deepEqual(shown, ['status', 'UI build failedsrc/views/studio/StudioView.jsx:12Unexpected "<"']);
    rmSync(file);
    await waitFor('no banner', async () => (await banner()) === null, 5000);
  });
});
