// Go Live in the real window against the real program and real local peers:
// nginx's RTMP module, a closed port, the WHIP endpoint of tests/peers, a
// stand-in for the LiveKit tool, and the share service's sign-in.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Harness, call, collect, collected, frames, waitFor, watchCalls, scaledLimit, screenshot } from './harness.mjs';
import { SharePeer } from './share_peer.mjs';
import { StreamPeers } from './stream_peers.mjs';

const artifacts = process.env.CORV_ARTIFACTS ?? join(process.cwd(), 'test-artifacts');
const KEY = 'sk-live-4711-SECRET';
const UNSUPPORTED = 'unsupported: publishing a live stream needs capture, and this operating system has no capture backend';

const peers = new StreamPeers();
const sharePeer = new SharePeer();
const harness = new Harness();
before(async () => {
  await peers.start();
  await sharePeer.start();
  await harness.start({ ...sharePeer.env(), PATH: `${peers.bin}:${sharePeer.bin}:${process.env.PATH}` });
});
after(async () => {
  await harness.stop();
  sharePeer.stop();
  peers.stop();
});

const presetsFile = () => join(harness.home, '.corvanta', 'stream-presets.json');
const presets = () => JSON.parse(readFileSync(presetsFile(), 'utf8'));

// The page, as a user reaches it: fields and buttons by their names.
function page(session) {
  const js = (body, ...args) => session.executeScript(body, ...args);
  const named = (name) => `document.querySelector('[aria-label=${JSON.stringify(name)}]')`;
  const button = (text) =>
    `[...document.querySelectorAll('main button')].find((b) => (b.getAttribute('aria-label') || b.textContent.trim()) === ${JSON.stringify(text)})`;
  return {
    js,
    // Sets a field as typing does (one input event).
    type: (name, value) =>
      js(
        `const [f, v] = [${named(name)}, arguments[0]];
         f.focus(); f.value = v; f.dispatchEvent(new Event('input', { bubbles: true }));`,
        value,
      ),
    value: (name) => js(`const f = ${named(name)}; return f ? f.value : null;`),
    field: (name) =>
      js(`const f = ${named(name)};
          return f ? { type: f.type, value: f.value, disabled: f.disabled, label: f.closest('label')?.textContent.trim() ?? null } : null;`),
    // A paste into a field; answers whether the field's own paste went ahead.
    paste: (name, text) =>
      js(
        `const data = new DataTransfer(); data.setData('text/plain', arguments[0]);
         return ${named(name)}.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));`,
        text,
      ),
    key: (name, init) =>
      js(
        `const e = new KeyboardEvent('keydown', { ...arguments[0], bubbles: true, cancelable: true });
         return ${named(name)}.dispatchEvent(e);`,
        init,
      ),
    click: (text) => js(`const b = ${button(text)}; if (!b) throw new Error('no button ' + arguments[0]); b.click();`, text),
    // A button's state; `tip` is what its tooltip says (the page's own, else the native one).
    buttonState: (text) =>
      js(
        `const b = ${button(text)}; if (!b) return null;
         return { disabled: b.disabled, tip: document.getElementById(b.getAttribute('aria-describedby'))?.textContent ?? b.title, pressed: b.getAttribute('aria-pressed'), text: b.textContent.trim() };`,
      ),
    select: (name, value) =>
      js(`const s = ${named(name)}; s.value = arguments[0]; s.dispatchEvent(new Event('change', { bubbles: true }));`, value),
    text: (css) => js('const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', css),
    texts: (css) => js('return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);', css),
    chips: () =>
      js(`return [...document.querySelectorAll('.destinations .chip')].map((c) =>
            ({ name: c.querySelector('strong').textContent, line: c.querySelector('small').textContent,
               on: c.classList.contains('on'), warning: c.classList.contains('warning'), title: c.title }));`),
    probe: () => js("const p = document.querySelector('.live-transport .probe'); return p ? p.textContent : null;"),
    toasts: () =>
      js(`return [...document.querySelectorAll('.toasts .toast')].map((t) =>
            [t.querySelector('.toast-message').textContent, t.querySelector('.toast-detail')?.textContent ?? null]);`),
    clearToasts: () => js("document.querySelectorAll('.toasts .toast-dismiss').forEach((b) => b.click());"),
    heading: () => js("const h = document.querySelector('main header.top h1'); return h ? h.textContent : null;"),
    emit: (event, payload) =>
      session.executeAsyncScript(
        `const [event, payload, done] = arguments;
         window.__CORVANTA_IPC__.invoke('plugin:event|emit', { event, payload }).then(() => done(true), (e) => done(String(e)));`,
        event,
        payload,
      ),
  };
}

async function openScreen(session, entry) {
  const p = page(session);
  await p.js(
    `const nav = document.querySelector('nav[aria-label="App menu"]');
     [...nav.querySelectorAll('.menu-title')].find((b) => b.textContent === arguments[0]).click();`,
    entry[0],
  );
  await waitFor('the menu', () => p.js("return !!document.querySelector('.menu-panel');"));
  await p.js(
    "[...document.querySelectorAll('.menu-panel .menu-item')].find((b) => b.firstChild.textContent === arguments[0]).click();",
    entry[1],
  );
}

async function openLive(session) {
  await openScreen(session, ['Screens', 'Go Live']);
  await waitFor('Go Live', async () => (await page(session).heading()) === 'Go live');
}

// Waits for the one toast that the last action shows, and dismisses it.
async function oneToast(p, what) {
  const shown = await waitFor(what, async () => {
    const list = await p.toasts();
    return list.length ? list : null;
  });
  await p.clearToasts();
  return shown;
}

// Loads the page again and waits for its new frame.
async function reload(p) {
  await p.js('window.__beforeReload = true; window.location.reload();');
  await waitFor('the page again', () =>
    p.js("return !window.__beforeReload && !!document.querySelector('.app.studio-shell');"));
}

describe('Go Live', { timeout: scaledLimit(280000) }, () => {
  let session;
  let p;
  before(async () => {
    session = await harness.session();
    p = page(session);
    await waitFor('the frame', () => p.js("return !!document.querySelector('.app.studio-shell');"));
  });
  after(async () => {
    await session?.quit().catch(() => {});
  });

  test('the former page-side list moves to the program once, without its keys', async () => {
    const legacy = [
      { name: ' Desk ', url: `${peers.rtmpAddress()}/${KEY}` },
      { name: 'desk', url: `rtmp://127.0.0.1:${peers.closedPort}/live` },
      { name: '   ', url: `${peers.whipBase}/whip/404?authorization=${KEY}` },
      { name: 'No address', url: '' },
      { url: 'rtmp://nameless.example/live' },
    ];
    assert.deepEqual(await call(session, 'list_stream_presets'), { ok: true, value: [] });
    // This page has made its one move already; the next one moves the list,
    // and is reloaded at once, wherever its move has got to. The page after
    // it finishes what is left.
    await p.js("localStorage.setItem('corvanta.stream-presets', arguments[0]);", JSON.stringify(legacy));
    await reload(p);
    await reload(p);
    await openLive(session);
    const names = await waitFor('the moved destinations, and the former list gone', async () => {
      const chips = await p.chips();
      const left = await p.js("return localStorage.getItem('corvanta.stream-presets');");
      return chips.length === 3 && left === null ? chips.map((c) => c.name) : null;
    });
    assert.deepEqual(names, ['Desk', 'desk 2', 'Destination']);
    assert.deepEqual(
      presets().map((d) => [d.name, d.url]),
      [
        ['Desk', peers.rtmpAddress()],
        ['desk 2', `rtmp://127.0.0.1:${peers.closedPort}/live`],
        ['Destination', `${peers.whipBase}/whip/404`],
      ],
    );
    assert.doesNotMatch(readFileSync(presetsFile(), 'utf8'), new RegExp(KEY));
    // Never tested: every chip says so.
    assert.deepEqual((await p.chips()).map((c) => [c.line, c.warning, c.title]), [
      ['RTMP · Not tested', true, 'Not tested'],
      ['RTMP · Not tested', true, 'Not tested'],
      ['WHIP · Not tested', true, 'Not tested'],
    ]);
  });

  test('a pasted address with its key switches the protocol, and Undo restores the form', async () => {
    await p.click('WHIP');
    await p.type('WHIP endpoint URL', `${peers.whipBase}/whip/ok`);
    await p.type('Bearer token', 'bearer-1');
    assert.equal(await p.paste('WHIP endpoint URL', `  ${peers.rtmpAddress()}/${KEY}?a=1 `), false);
    assert.deepEqual(await p.field('Stream URL'), { type: 'text', value: peers.rtmpAddress(), disabled: false, label: 'Destination' });
    assert.deepEqual(await p.field('Stream key'), { type: 'password', value: `${KEY}?a=1`, disabled: false, label: null });
    assert.equal(await p.text('.undo-hint'), 'Switched to RTMP. Undo');
    assert.equal(await p.text('.key-hint'), 'Not saved. Paste a full rtmp:// or rtmps:// address to split the key out.');

    // Control+Z from the key field undoes the switch exactly.
    assert.equal(await p.key('Stream key', { key: 'z', code: 'KeyZ', ctrlKey: true }), false);
    assert.equal(await p.value('WHIP endpoint URL'), `${peers.whipBase}/whip/ok`);
    assert.equal(await p.value('Bearer token'), 'bearer-1');
    assert.equal(await p.text('.undo-hint'), null);
    // Without a switch to undo, Control+Z is the field's own.
    assert.equal(await p.key('Bearer token', { key: 'z', code: 'KeyZ', ctrlKey: true }), true);

    // An https address pasted into the RTMP form switches to WHIP and keeps the key.
    await p.click('RTMP');
    assert.equal(await p.value('Stream URL'), '');
    await p.type('Stream key', 'kept-key');
    assert.equal(await p.paste('Stream URL', `${peers.whipBase}/whip/ok`), false);
    assert.equal(await p.value('WHIP endpoint URL'), `${peers.whipBase}/whip/ok`);
    assert.equal(await p.value('Bearer token'), 'kept-key');
    await p.click('Undo');
    assert.equal(await p.value('Stream URL'), '');
    assert.equal(await p.value('Stream key'), 'kept-key');
    // Plain text is pasted as usual.
    assert.equal(await p.paste('Stream URL', 'hello there'), true);

    // The key shows only while asked to.
    assert.deepEqual(await p.buttonState('Show stream key'), { disabled: false, tip: '', pressed: 'false', text: 'Show' });
    await p.click('Show stream key');
    assert.equal((await p.field('Stream key')).type, 'text');
    assert.deepEqual(await p.buttonState('Hide stream key'), { disabled: false, tip: '', pressed: 'true', text: 'Hide' });
    await p.click('Hide stream key');
    assert.equal((await p.field('Stream key')).type, 'password');

    // Leaving the view drops the undo; the form itself stays.
    await p.paste('Stream URL', `${peers.whipBase}/whip/ok`);
    await openScreen(session, ['Screens', 'Studio']);
    await openLive(session);
    assert.equal(await p.text('.undo-hint'), null);
    assert.equal(await p.value('WHIP endpoint URL'), `${peers.whipBase}/whip/ok`);
    // No key ever goes to local storage.
    assert.doesNotMatch(await p.js('return JSON.stringify(Object.entries(localStorage));'), /kept-key|bearer-1|sk-live/);
  });

  test('saving destinations: names, server forms, and a second unnamed endpoint of its own', async () => {
    await p.type('Bearer token', KEY);
    await p.type('WHIP endpoint URL', `${peers.whipBase}/whip/ok?room=1&authorization=${KEY}`);
    assert.equal((await p.buttonState('Save destination')).tip, 'Save the server address');
    await p.click('Save destination');
    await waitFor('the fourth destination', async () => (await p.chips()).length === 4);
    await p.type('WHIP endpoint URL', `${peers.whipBase}/whip/500`);
    await p.click('Save destination');
    await waitFor('the fifth destination', async () => (await p.chips()).length === 5);
    await p.click('RTMP');
    await p.type('Stream URL', `${peers.rtmpAddress()}/${KEY}`);
    await p.type('Preset name', ' Studio A ');
    await p.click('Save destination');
    // The same server as "Desk": that destination takes the new name.
    await waitFor('the renamed destination', async () => (await p.chips())[0]?.name === 'Studio A');
    assert.deepEqual(presets().map((d) => [d.name, d.url]), [
      ['Studio A', peers.rtmpAddress()],
      ['desk 2', `rtmp://127.0.0.1:${peers.closedPort}/live`],
      ['Destination', `${peers.whipBase}/whip/404`],
      [`${peers.whipBase}/whip/ok`, `${peers.whipBase}/whip/ok?room=1`],
      [`${peers.whipBase}/whip/500`, `${peers.whipBase}/whip/500`],
    ]);
    assert.equal(await p.value('Preset name'), '');
    assert.doesNotMatch(readFileSync(presetsFile(), 'utf8'), new RegExp(KEY));

    // An address without a host cannot be saved.
    await p.type('Stream URL', 'rtmp://');
    assert.deepEqual(await p.buttonState('Save destination'), {
      disabled: true,
      tip: 'Enter an rtmp://, rtmps://, or https:// address with a host.',
      pressed: null,
      text: 'Save',
    });

    // Choosing a saved destination keeps the key; its chip is marked.
    await p.type('Stream key', KEY);
    await p.js("[...document.querySelectorAll('.destinations .chip')].find((c) => c.querySelector('strong').textContent === arguments[0]).click();",
      `${peers.whipBase}/whip/ok`);
    assert.equal(await p.value('WHIP endpoint URL'), `${peers.whipBase}/whip/ok?room=1`);
    assert.equal(await p.value('Bearer token'), KEY);
    assert.deepEqual((await p.chips()).filter((c) => c.on).map((c) => c.name), [`${peers.whipBase}/whip/ok`]);
  });

  test('Test: each outcome in its words, recorded on its destination', async () => {
    const expectProbe = async (pattern) =>
      waitFor(`a probe like ${pattern}`, async () => {
        const probe = await p.probe();
        return probe && pattern.test(probe) ? probe : null;
      });

    // WHIP 201 with the bearer token, which reaches the endpoint as a header.
    await p.click('Test connection');
    await expectProbe(/^201 · \d+ ms · Endpoint reachable$/);
    const offer = peers.whipRequests().find((r) => r.method === 'POST' && r.url.startsWith('/whip/ok'));
    assert.deepEqual(offer, { method: 'POST', url: '/whip/ok?room=1', authorization: `Bearer ${KEY}`, contentType: 'application/sdp', sdp: true });
    assert.equal(peers.whipRequests().filter((r) => r.method === 'DELETE').length, 1);
    assert.equal(await p.text('.last-test'), 'WHIP endpoint answered 201. Nothing was published.');
    await p.js("document.querySelector('.probe-summary').click();");
    assert.match(await p.text('.probe-detail'), /^status 201 · \d+ ms · \d{1,2}:\d{2}/);
    assert.equal(await p.js("return document.querySelector('.probe-summary').getAttribute('aria-expanded');"), 'true');
    assert.deepEqual(await p.toasts(), []);
    // The result reaches the destination's chip once it is recorded, after the probe shows.
    const chipLike = (name, pattern) =>
      waitFor(`the ${name} chip like ${pattern}`, async () => {
        const chip = (await p.chips()).find((c) => c.name === name);
        return chip && pattern.test(chip.line) ? chip : null;
      });
    const ok = await chipLike(`${peers.whipBase}/whip/ok`, /^WHIP · Connected · \d{1,2}:\d{2}/);
    assert.equal(ok.warning, false);
    // Any change of the key hides the result.
    await p.type('Bearer token', 'other');
    assert.equal(await p.probe(), null);
    await p.type('Bearer token', '');

    // A 4xx answer is the endpoint refusing; no toast, a failed destination.
    await p.type('WHIP endpoint URL', `${peers.whipBase}/whip/404`);
    await p.click('Test connection');
    await expectProbe(/^404 · \d+ ms · Endpoint refused$/);
    assert.deepEqual(await p.toasts(), []);
    const refused = await chipLike('Destination', /^WHIP · Not connected · /);
    assert.deepEqual([refused.warning, refused.title], [true, 'Last test failed']);

    // A 5xx answer is an error.
    await p.type('WHIP endpoint URL', `${peers.whipBase}/whip/500`);
    await p.click('Test connection');
    await expectProbe(/^500 · \d+ ms · Endpoint refused$/);
    assert.deepEqual(await oneToast(p, 'the 500 toast'), [['WHIP endpoint answered 500.', null]]);

    // Nothing listens: the view's words for a destination it cannot reach, not libcurl's.
    await p.type('WHIP endpoint URL', `http://127.0.0.1:${peers.closedPort}/whip`);
    await p.click('Test connection');
    await expectProbe(/^\d+ ms · Endpoint unreachable$/);
    assert.deepEqual(await oneToast(p, 'the unreachable toast'), [["Couldn't reach 127.0.0.1. Check the URL.", null]]);

    // RTMP: nginx takes the connect; the key never reaches it.
    await p.click('RTMP');
    await p.type('Stream URL', peers.rtmpAddress());
    await p.type('Stream key', KEY);
    assert.equal((await p.buttonState('Test connection')).tip, 'Check the RTMP or RTMPS server without publishing');
    await p.click('Test connection');
    await expectProbe(/^\d+ ms · Endpoint reachable$/);
    assert.equal(await p.text('.last-test'), `Connected to 127.0.0.1:${peers.rtmpPort}/live. Nothing was published.`);
    assert.match(peers.rtmpLog(), /connect: app='live'/);
    assert.doesNotMatch(peers.rtmpLog(), new RegExp(KEY));

    // A closed port: the short sentence, with the program's own as its detail.
    await p.type('Stream URL', `rtmp://127.0.0.1:${peers.closedPort}/live`);
    await p.click('Test connection');
    await expectProbe(/^\d+ ms · Endpoint unreachable$/);
    assert.deepEqual(await oneToast(p, 'the refused toast'), [
      ["Couldn't reach that destination. Check the URL.",
        `capture failed: rtmp connect to 127.0.0.1:${peers.closedPort}: Connection refused (os error 111)`],
    ]);
    // The short sentence stands in for the raw text under the buttons.
    assert.equal(await p.text('.last-test'), null);
    assert.doesNotMatch(readFileSync(presetsFile(), 'utf8'), new RegExp(KEY));
  });

  test('Test all and Retest failed', async () => {
    const before = peers.whipRequests().length;
    await p.click('Test all');
    const note = await waitFor('the batch note', () => p.text('.batch-note'), 30000);
    assert.equal(note, '2 passed, 3 failed. Studio A RTMP passed, desk 2 RTMP failed, Destination WHIP failed, ' +
      `${peers.whipBase}/whip/ok WHIP passed, ${peers.whipBase}/whip/500 WHIP failed`);
    assert.deepEqual((await p.chips()).map((c) => c.warning), [false, true, true, false, true]);
    // Saved destinations are tested as stored, without the form's key.
    const batch = peers.whipRequests().slice(before).filter((r) => r.method === 'POST');
    assert.deepEqual(batch.map((r) => [r.url, r.authorization]), [
      ['/whip/404', null],
      ['/whip/ok?room=1', null],
      ['/whip/500', null],
    ]);

    const again = peers.whipRequests().length;
    await p.click('Retest failed');
    await waitFor('the retest', async () => peers.whipRequests().slice(again).filter((r) => r.method === 'POST').length === 2);
    await waitFor('its note', async () => (await p.text('.batch-note')).startsWith('0 passed, 3 failed.'));
    assert.equal(await p.text('.batch-note'), '0 passed, 3 failed. desk 2 RTMP failed, Destination WHIP failed, ' +
      `${peers.whipBase}/whip/500 WHIP failed`);
    // Neither batch shows a toast.
    assert.deepEqual(await p.toasts(), []);
  });

  test('Start: the test before going live, the unsupported publisher, and the chord', async () => {
    const switches = await p.js("return [...document.querySelectorAll('.switch-row')].map((r) => [r.textContent, r.querySelector('[role=switch]').getAttribute('aria-checked')]);");
    assert.deepEqual(switches, [['Test before Go live', 'false'], ['Retest stale destinations when Corvanta opens', 'false']]);
    await p.js("document.querySelector('.switch-row [role=switch]').click();");
    assert.equal(await p.js("return localStorage.getItem('corvanta.auto-test');"), '1');

    // A failed test stops the start and is recorded.
    await p.type('Stream URL', `rtmp://127.0.0.1:${peers.closedPort}/live`);
    assert.equal((await p.buttonState('Start Ctrl+Shift+L')).tip, 'Ctrl+Shift+L');
    const calls = await watchCalls(session);
    const failedStart = await calls.mark();
    await p.click('Start Ctrl+Shift+L');
    assert.deepEqual(await oneToast(p, 'the test error'), [
      ["Couldn't reach that destination. Check the URL.",
        `capture failed: rtmp connect to 127.0.0.1:${peers.closedPort}: Connection refused (os error 111)`],
    ]);
    // The start has run its course: the test and its record are answered, and no stream was asked for.
    await calls.idle(/^(test_stream|remember_stream_test|start_stream)$/);
    assert.deepEqual(await calls.since(failedStart, 'start_stream'), []);
    assert.deepEqual(await p.toasts(), []);
    assert.equal(await p.text('.live-badge'), 'Idle');

    // A passing test goes on to the publisher, which this platform lacks.
    await p.type('Stream URL', peers.rtmpAddress());
    await p.click('Start Ctrl+Shift+L');
    assert.deepEqual(await oneToast(p, 'the start error'), [[UNSUPPORTED, null]]);
    assert.match(await p.probe(), /Endpoint reachable$/);
    assert.equal(await p.text('.live-badge'), 'Idle');
    assert.deepEqual(await p.buttonState('Stop'), { disabled: true, tip: 'Stop stays off until a stream is live.', pressed: null, text: 'Stop' });
    assert.equal(await p.text('.idle-line'), 'RTMP · Screen');
    assert.equal(await p.text('.live-transport .clock'), '127.0.0.1');

    // A WHIP address starts without a test.
    const whipBefore = peers.whipRequests().length;
    await p.click('WHIP');
    await p.type('WHIP endpoint URL', `${peers.whipBase}/whip/ok`);
    await p.click('Start Ctrl+Shift+L');
    assert.deepEqual(await oneToast(p, 'the WHIP start error'), [[UNSUPPORTED, null]]);
    assert.equal(peers.whipRequests().length, whipBefore);

    // The chord from another view, and the menu's Go Live, which opens the view.
    await openScreen(session, ['Screens', 'Library']);
    await session.actions({ async: true }).keyDown('\uE009').keyDown('\uE008').sendKeys('l').keyUp('\uE008').keyUp('\uE009').perform();
    assert.deepEqual(await oneToast(p, 'the chord start error'), [[UNSUPPORTED, null]]);
    assert.equal(await p.heading(), 'Library');
    await openScreen(session, ['Record', 'Go Live']);
    await waitFor('Go Live', async () => (await p.heading()) === 'Go live');
    assert.deepEqual(await oneToast(p, 'the menu start error'), [[UNSUPPORTED, null]]);

    // Nothing to start without an address.
    await p.type('WHIP endpoint URL', '');
    assert.deepEqual(await p.buttonState('Start Ctrl+Shift+L'), { disabled: true, tip: 'Add a WHIP URL.', pressed: null, text: 'Start Ctrl+Shift+L' });
    assert.equal(await p.text('.idle-line'), 'WHIP · Screen · Add a WHIP URL.');
    await p.js("document.querySelector('.switch-row [role=switch]').click();");
  });

  test('a real pointer click reaches the preset field and the transport; tooltips show only on hover and focus', async () => {
    await p.click('RTMP');
    await p.type('Stream URL', peers.rtmpAddress());
    const shownTips = () => p.js("return [...document.querySelectorAll('.live-view .tip')].filter((t) => getComputedStyle(t).visibility === 'visible').map((t) => t.textContent);");
    assert.deepEqual(await shownTips(), []);
    // The focus shows the button's tooltip over the page, and only that one.
    await p.js("document.querySelector('.live-transport button[aria-label=\"Test connection\"]').focus();");
    assert.deepEqual(await shownTips(), ['Check the RTMP or RTMPS server without publishing']);
    await p.js('document.activeElement.blur();');
    assert.deepEqual(await shownTips(), []);

    // WebDriver's element click fails when another element would receive it.
    // The forms scroll on their own: a person scrolls to a field first.
    const pointer = async (by) => {
      const element = await session.findElement(by);
      await p.js("arguments[0].scrollIntoView({ block: 'nearest' });", element);
      await element.click();
    };
    const transport = (label) => ({ xpath: `//footer[contains(@class, 'live-transport')]//button[normalize-space()='${label}']` });
    await pointer({ css: 'input[aria-label="Preset name"]' });
    assert.equal(await p.js("return document.activeElement.getAttribute('aria-label');"), 'Preset name');
    await pointer({ css: '.live-transport button[aria-label="Test connection"]' });
    await waitFor('the probe', async () => /Endpoint reachable$/.test((await p.probe()) ?? ''));
    await pointer({ css: '.live-transport .btn.primary' });
    assert.deepEqual(await oneToast(p, 'the start error'), [[UNSUPPORTED, null]]);
    // Stop, Share and Sign in are off here; the click still lands on them.
    await pointer(transport('Stop'));
    await pointer(transport('Share'));
    await pointer({ xpath: "//section[contains(@class, 'share-form')]//button[normalize-space()='Sign in']" });
    assert.deepEqual(await p.toasts(), []);
    // The pointer rests on Sign in, whose tooltip says why it is off.
    assert.deepEqual(await shownTips(), ['Enter the base URL first.']);

    // Over Test, one tooltip: the page's own, inside the window. No button
    // with a tooltip of the page has a title, whose native tooltip would
    // repeat it.
    const testButton = await session.findElement({ css: '.live-transport button[aria-label="Test connection"]' });
    await session.actions({ async: true }).move({ origin: testButton }).perform();
    await waitFor('the Test tooltip alone', async () => {
      const tips = await shownTips();
      return tips.length === 1 && tips[0] === 'Check the RTMP or RTMPS server without publishing';
    });
    assert.deepEqual(await p.js(`const r = document.querySelector('.live-transport .tip-anchor:hover > .tip').getBoundingClientRect();
      return [r.left >= 0, r.top >= 0, r.right <= window.innerWidth, r.bottom <= window.innerHeight];`), [true, true, true, true]);
    assert.deepEqual(await p.js("return [...document.querySelectorAll('.tip-anchor > button[title]')].map((b) => b.textContent);"), []);

    await p.type('Stream URL', '');
    await p.click('WHIP');
    await p.type('WHIP endpoint URL', '');
  });

  test('the stream-state event: a failure is reported, other words are not', async () => {
    // A listener of the test's own, after the page's: an event it has had, the page has handled.
    await collect(session, 'stream-state');
    assert.equal(await p.emit('stream-state', 'failed:   '), true);
    assert.deepEqual(await oneToast(p, 'the stopped toast'), [['The stream stopped', null]]);
    await p.emit('stream-state', `failed: rtmp connect to 'edge.example:1935': Connection refused`);
    assert.deepEqual(await oneToast(p, 'the failure toast'), [
      ["Couldn't reach edge.example. Check the URL.", "rtmp connect to 'edge.example:1935': Connection refused"],
    ]);
    await p.emit('stream-state', 'stopped');
    await p.emit('stream-state', 'something');
    await waitFor('the events delivered', async () => (await collected(session, 'stream-state')).includes('something'));
    await frames(session);
    assert.deepEqual(await p.toasts(), []);
  });

  test('the LiveKit panel against the lk tool', async () => {
    peers.planLk('list', JSON.stringify({ items: [] }));
    await p.select('WHIP provider', 'livekit');
    assert.equal(await p.text('.provider-hint'), 'Paste the WHIP URL from your LiveKit ingress. A project hostname ending in /rtc/whip is not an ingress.');
    await waitFor('the listing', async () => peers.lkCalls().some((c) => c.join(' ') === 'ingress list --json'));
    assert.equal(await p.text('.no-ingress'), 'No ingress yet');
    assert.equal(await p.js("return !!document.querySelector('.saved-ingress');"), false);

    // Create with a blank room: the room "corvanta", and the form filled.
    const whipOk = `${peers.whipBase}/whip/ok`;
    peers.planLk('create', `IngressID: IN_desk\nURL: ${whipOk} Stream Key: sk_ingress_1\n`);
    peers.planLk('list', JSON.stringify({ items: [
      { ingress_id: 'IN_desk', name: 'corvanta', state: { status: 'ENDPOINT_INACTIVE' }, enable_transcoding: false },
      { ingress_id: 'IN_old', name: 'old', state: 'ENDPOINT_PUBLISHING', created_at: '2024-05-01T10:00:00Z', enable_transcoding: true },
    ] }));
    peers.planLk('list-id', JSON.stringify({ items: [{ ingress_id: 'IN_desk', state: { status: 'ENDPOINT_BUFFERING', error: '' }, enable_transcoding: true }] }));
    await p.type('LiveKit room', '  ');
    await p.click('Create ingress');
    await waitFor('the filled form', async () => (await p.value('WHIP endpoint URL')) === whipOk);
    assert.deepEqual(await p.field('Bearer token'), { type: 'password', value: 'sk_ingress_1', disabled: false, label: null });
    const create = peers.lkCalls().find((c) => c[1] === 'create');
    assert.equal(JSON.parse(create[2]).room_name, 'corvanta');
    assert.equal(JSON.parse(create[2]).name, 'corvanta');
    const status = await waitFor('the status', async () => {
      const t = await p.text('.ingress-status-button');
      return t && t !== 'Refresh status' ? t : null;
    });
    assert.equal(status, 'ENDPOINT_BUFFERING · Transcoding on');
    const rows = await waitFor('the rows', async () => {
      const r = await p.js("return [...document.querySelectorAll('[aria-label=\"LiveKit ingresses\"] li')].map((li) => [...li.children].map((c) => c.textContent + (c.className.startsWith('ingress-status') ? '|' + c.className : '')));");
      return r.length === 2 ? r : null;
    });
    assert.deepEqual(rows[0].slice(0, 4), ['IN_desk', 'corvanta', 'ENDPOINT_INACTIVE|ingress-status is-inactive', 'Transcoding off']);
    assert.notEqual(rows[0][4], 'Unknown');
    assert.equal(rows[0][5], 'In use');
    assert.deepEqual(rows[1].slice(0, 4), ['IN_old', 'old', 'ENDPOINT_PUBLISHING|ingress-status is-publishing', 'Transcoding on']);
    assert.equal(rows[1].length, 5);
    assert.match(await p.text('.saved-ingress .hint'), /^corvanta · \w{3} \d{1,2}, \d{1,2}:\d{2}/);
    const saved = readFileSync(join(harness.home, '.corvanta', 'livekit-ingress.json'), 'utf8');
    assert.doesNotMatch(saved, /sk_ingress_1/);

    // Reuse fills the form from the saved ingress.
    peers.planLk('list-id', JSON.stringify([{ ingressId: 'IN_desk', URL: whipOk, streamKey: 'sk_ingress_2' }]));
    await p.click('Reuse');
    await waitFor('the reused key', async () => (await p.value('Bearer token')) === 'sk_ingress_2');

    // Delete asks first.
    await p.click('Delete ingress');
    assert.deepEqual([await p.buttonState('Delete this ingress'), await p.buttonState('Cancel')].map((b) => b?.disabled), [false, false]);
    await p.click('Cancel');
    await p.click('Delete ingress');
    peers.planLk('list', JSON.stringify({ items: [] }));
    await p.click('Delete this ingress');
    await waitFor('no ingress', async () => (await p.text('.no-ingress')) === 'No ingress yet');
    assert.ok(peers.lkCalls().some((c) => c[1] === 'delete' && c.includes('IN_desk')), JSON.stringify(peers.lkCalls()));
    assert.equal(existsSync(join(harness.home, '.corvanta', 'livekit-ingress.json')), false);
    await waitFor('the listing after the delete', async () =>
      (await p.js("return document.querySelectorAll('[aria-label=\"LiveKit ingresses\"] li').length;")) === 0);
    assert.equal(await p.js("return !!document.querySelector('.saved-ingress');"), false);

    // Without the tool: the listing error, the install note and its docs link.
    peers.setLkInstalled(false);
    await p.select('WHIP provider', '');
    await p.select('WHIP provider', 'livekit');
    const note = await waitFor('the install note', () => p.text('.install-note'));
    assert.equal(note, 'Install the LiveKit CLI (lk) and set LIVEKIT_URL, LIVEKIT_API_KEY, and LIVEKIT_API_SECRET. Nothing was published. LiveKit CLI install docs');
    // The listing error says the same sentence, which shows once.
    assert.equal(await p.text('.livekit-panel .error-line'), null);
    await p.click('LiveKit CLI install docs');
    await waitFor('the docs page', async () => sharePeer.openedPages().includes('https://docs.livekit.io/home/cli/cli-setup/'));
    // A create that works hides the note again.
    peers.setLkInstalled(true);
    peers.planLk('create', `IngressID: IN_two\nURL: ${whipOk} Stream Key: sk_ingress_3\n`);
    peers.planLk('list-id', JSON.stringify({ items: [{ ingress_id: 'IN_two', state: { status: 'ENDPOINT_INACTIVE', error: '' } }] }));
    await p.click('Create ingress');
    await waitFor('the note gone', async () => (await p.text('.install-note')) === null);
    await waitFor('the new key', async () => (await p.value('Bearer token')) === 'sk_ingress_3');
    assert.deepEqual(await p.toasts(), []);
    await p.click('Forget');
    await waitFor('forgotten', async () => !(await p.js("return !!document.querySelector('.saved-ingress');")));
  });

  test('sign in for sharing fills the desktop token', async () => {
    const signIn = () => p.buttonState('Sign in');
    assert.deepEqual(await signIn(), { disabled: true, tip: 'Enter the base URL first.', pressed: null, text: 'Sign in' });
    await p.type('Base URL', 'share dot example');
    assert.deepEqual(await signIn(), { disabled: true, tip: 'Enter an https:// address.', pressed: null, text: 'Sign in' });
    assert.equal((await p.buttonState('Share')).tip, 'Sign in before sharing.');
    await p.type('Base URL', ` ${sharePeer.base} `);
    assert.deepEqual(await signIn(), { disabled: false, tip: 'Sign this computer in', pressed: null, text: 'Sign in' });
    await p.click('Sign in');
    const opened = await waitFor('the sign-in page', async () =>
      sharePeer.openedPages().find((u) => u.startsWith(`${sharePeer.base}/auth/desktop-login`)));
    const state = /state=([0-9a-f]{32})$/.exec(opened)[1];
    await harness.runProgram([`brightquarry://auth?token=desktop-token-1&state=${state}`]);
    await waitFor('the token', async () => (await p.value('Desktop token')) === 'desktop-token-1');
    assert.equal((await p.field('Desktop token')).type, 'password');
    assert.deepEqual(await p.buttonState('Share'), { disabled: true, tip: 'Record a take first.', pressed: null, text: 'Share' });

    mkdirSync(artifacts, { recursive: true });
    writeFileSync(join(artifacts, 'go-live.png'), await screenshot(session), 'base64');
  });

  test('stale destinations are retested when the page opens, once', async () => {
    await p.js("localStorage.setItem('corvanta.retest-stale', '1');");
    const file = presets();
    // One destination tested two days ago, the rest just now.
    file[0].lastTestUnixMs = Date.now() - 2 * 86_400_000;
    writeFileSync(presetsFile(), JSON.stringify(file, null, 2));
    const before = readFileSync(presetsFile(), 'utf8');
    await reload(p);
    await waitFor('the retest', async () => readFileSync(presetsFile(), 'utf8') !== before, 20000);
    const after = presets();
    assert.ok(after[0].lastTestUnixMs > Date.now() - 60000);
    assert.deepEqual(after.slice(1).map((d) => d.lastTestUnixMs), file.slice(1).map((d) => d.lastTestUnixMs));
    assert.equal(await p.js("return localStorage.getItem('corvanta.retest-stale');"), '1');
    await openLive(session);
    assert.deepEqual(await p.toasts(), []);
  });
});
