// Injected by the program into every window's page before the page's own
// scripts run (it is not part of the bundle): window.__CORVANTA_IPC__, a
// frozen object through which the page calls commands (answered with the
// command's JSON value or rejected with its error value) and listens to
// events. The program answers each call with one JSON text
// {"ok":true,"value":V} or {"ok":false,"error":E}, and delivers events by
// calling deliver({event, payload}).
(() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  if (!handler || window.__CORVANTA_IPC__) return;
  const listeners = new Map();
  async function invoke(command, args) {
    const text = await handler.postMessage(JSON.stringify({ cmd: String(command), args: args ?? {} }));
    const answer = JSON.parse(text);
    if (answer.ok) return answer.value;
    throw answer.error;
  }
  async function listen(event, callback) {
    const id = await invoke('plugin:event|listen', { event });
    let forEvent = listeners.get(event);
    if (!forEvent) listeners.set(event, (forEvent = new Map()));
    forEvent.set(id, callback);
    return () => {
      forEvent.delete(id);
      return invoke('plugin:event|unlisten', { event, eventId: id }).catch(() => {});
    };
  }
  function deliver(message) {
    const forEvent = listeners.get(message.event);
    if (!forEvent) return;
    for (const [id, callback] of [...forEvent]) {
      try {
        callback({ event: message.event, id, payload: message.payload });
      } catch (error) {
        console.error(error);
      }
    }
  }
  Object.defineProperty(window, '__CORVANTA_IPC__', {
    value: Object.freeze({ invoke, listen, deliver }),
    writable: false,
    configurable: false,
  });
})();
