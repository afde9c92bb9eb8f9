import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { test } from 'node:test';
import vm from 'node:vm';

const source = await readFile(new URL('./page_bridge.js', import.meta.url), 'utf8');

// Values made inside the page's realm, compared as plain data.
const plain = (v) => JSON.parse(JSON.stringify(v));

// A window whose message handler answers each call with `answer(call)`.
function pageWith(answer) {
  const calls = [];
  const window = {
    webkit: {
      messageHandlers: {
        ipc: {
          postMessage: async (text) => {
            const call = JSON.parse(text);
            calls.push(call);
            return JSON.stringify(answer(call));
          },
        },
      },
    },
  };
  window.window = window;
  vm.runInNewContext(source, { window, console: { error: () => {} } });
  return { ipc: window.__CORVANTA_IPC__, calls, window };
}

test('a call resolves with the value or rejects with the error value, and its arguments default to {}', async () => {
  const { ipc, calls } = pageWith(({ cmd }) => (cmd === 'good' ? { ok: true, value: { n: 1 } } : { ok: false, error: 'no such take' }));
  assert.deepEqual(plain(await ipc.invoke('good')), { n: 1 });
  await assert.rejects(ipc.invoke('bad', { path: '/t' }), (e) => e === 'no such take');
  assert.deepEqual(calls, [
    { cmd: 'good', args: {} },
    { cmd: 'bad', args: { path: '/t' } },
  ]);
});

test('events reach their listeners until unlistened; a throwing listener does not stop the others', async () => {
  let next = 7;
  const { ipc, calls } = pageWith(({ cmd }) => ({ ok: true, value: cmd === 'plugin:event|listen' ? next++ : null }));
  const heard = [];
  await ipc.listen('tick', () => {
    throw new Error('listener fault');
  });
  const stop = await ipc.listen('tick', (e) => heard.push(e));
  ipc.deliver({ event: 'tick', payload: 1 });
  ipc.deliver({ event: 'other', payload: 2 });
  await stop();
  ipc.deliver({ event: 'tick', payload: 3 });
  assert.deepEqual(plain(heard), [{ event: 'tick', id: 8, payload: 1 }]);
  assert.deepEqual(calls.at(-1), { cmd: 'plugin:event|unlisten', args: { event: 'tick', eventId: 8 } });
});

test('the bridge is installed once, frozen, and not at all without the message handler', () => {
  const { ipc, window } = pageWith(() => ({ ok: true, value: null }));
  assert.ok(Object.isFrozen(ipc));
  vm.runInNewContext(source, { window, console });
  assert.equal(window.__CORVANTA_IPC__, ipc);
  const bare = {};
  bare.window = bare;
  vm.runInNewContext(source, { window: bare, console });
  assert.equal(bare.__CORVANTA_IPC__, undefined);
});
