// The page's shortcut model: the actions with their default accelerators and
// the catalog binding that may replace them, the label shown for an
// accelerator, and whether a key press matches one.

export const SHORTCUT_ACTIONS = Object.freeze({
  record: { accelerator: 'CommandOrControl+Shift+R', binding: 'record' },
  goLive: { accelerator: 'CommandOrControl+Shift+L', binding: 'go_live' },
  camera: { accelerator: 'C', binding: null },
  hide: { accelerator: 'CommandOrControl+Shift+H', binding: 'bubble_hide' },
  fit: { accelerator: 'F', binding: null },
  prompterPause: { accelerator: 'CommandOrControl+Shift+P', binding: 'pause' },
  library: { accelerator: 'CommandOrControl+Shift+Y', binding: 'library' },
  editor: { accelerator: 'CommandOrControl+Shift+E', binding: 'editor' },
});

const COMMAND_PARTS = ['CommandOrControl', 'Command', 'Cmd', 'Super'];
// The key to press here: Command-style parts match the Ctrl key (see
// matchesAccelerator), so they read "Ctrl", as Linux programs write it.
const KEY_WORDS = {
  CommandOrControl: 'Ctrl',
  Command: 'Ctrl',
  Cmd: 'Ctrl',
  Super: 'Ctrl',
  Control: 'Ctrl',
  Ctrl: 'Ctrl',
  Shift: 'Shift',
  Alt: 'Alt',
  Option: 'Alt',
};

function parts(accelerator) {
  return String(accelerator ?? '')
    .split('+')
    .filter((p) => p !== '');
}

// The accelerator in force for an action: the stored binding, trimmed, else the default.
export function acceleratorFor(action, bindings = {}) {
  const entry = SHORTCUT_ACTIONS[action];
  if (!entry) return '';
  const stored = entry.binding ? bindings?.[entry.binding] : undefined;
  const text = typeof stored === 'string' ? stored.trim() : '';
  return text || entry.accelerator;
}

export function acceleratorLabel(accelerator) {
  return parts(accelerator)
    .map((p) => KEY_WORDS[p] ?? (p.length === 1 ? p.toUpperCase() : p))
    .join('+');
}

export function shortcutLabel(action, bindings) {
  return acceleratorLabel(acceleratorFor(action, bindings));
}

const single = (text) => (typeof text === 'string' && [...text].length === 1 ? text.toUpperCase() : null);

export function matchesAccelerator(event, accelerator) {
  if (event.repeat) return false;
  const list = parts(accelerator);
  if (list.length === 0) return false;
  const key = list[list.length - 1];
  const modifiers = list.slice(0, -1);
  if (modifiers.includes('Shift') !== Boolean(event.shiftKey)) return false;
  if ((modifiers.includes('Alt') || modifiers.includes('Option')) !== Boolean(event.altKey)) return false;
  if (modifiers.some((m) => COMMAND_PARTS.includes(m))) {
    if (!event.metaKey && !event.ctrlKey) return false;
  } else if (modifiers.includes('Control') || modifiers.includes('Ctrl')) {
    if (!event.ctrlKey || event.metaKey) return false;
  } else if (event.metaKey || event.ctrlKey) {
    return false;
  }
  const pressed = single(event.key);
  if (pressed !== null && pressed === single(key)) return true;
  if (pressed !== null && key.length === 4 && key.startsWith('Key') && key.slice(3).toUpperCase() === pressed)
    return true;
  return Boolean(event.code) && (event.code === key || event.code === `Key${key}`);
}

// Whether a key press was typed into a text field.
export function isTextTarget(target) {
  if (!target || typeof target !== 'object') return false;
  const tag = String(target.tagName ?? '').toUpperCase();
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || Boolean(target.isContentEditable);
}
