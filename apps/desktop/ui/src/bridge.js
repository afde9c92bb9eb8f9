// The page's road to the program: named commands with one object of
// camelCase arguments, and named events. The window injects the channel as
// window.__CORVANTA_IPC__ before any page script runs. Only the wrappers in
// api/ call `invoke`.

function channel() {
  return typeof window !== 'undefined' ? window.__CORVANTA_IPC__ : undefined;
}

export function hasBridge() {
  return Boolean(channel());
}

// Answers the command's JSON value, or fails with its error value (for the
// program's own commands, the sentence to show).
export function invoke(command, args = {}) {
  const ipc = channel();
  if (!ipc) return Promise.reject('Open the desktop app.');
  return ipc.invoke(command, args);
}

// Listens to a named event; answers the function that stops listening.
export function listen(event, handler) {
  const ipc = channel();
  if (!ipc) return Promise.reject('Open the desktop app.');
  return ipc.listen(event, handler);
}

let nextChannel = 1;

// A one-way road from a service back to the page (download progress): an
// event of the page's own choosing, listened to before the call goes out.
// Answers {name, close}; `onMessage` gets each message the service sends.
export async function openChannel(onMessage) {
  const name = `channel://${Date.now().toString(36)}-${nextChannel++}`;
  const stop = await listen(name, (event) => onMessage(event.payload));
  return { name, close: stop };
}

// The asset address of a local file, for a picture's source. The window
// serves only files inside its asset scope.
export function convertFileSrc(path) {
  return `asset://localhost/${encodeURIComponent(path)}`;
}

// The text of a failed command, as the page shows it.
export function errorText(error) {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
