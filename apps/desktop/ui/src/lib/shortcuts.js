// The page's shortcut model: the actions with their default accelerators and
// the catalog binding that may replace them, how an accelerator reads (by
// what it means, as the program reads it), the label shown for it, and
// whether a key press matches one.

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

// Modifier names, lower case, and the key each means. Ctrl and its spellings
// are the Control key; Command and its spellings the Super key, as the
// program registers them.
const MODIFIERS = {
  commandorcontrol: 'ctrl',
  cmdorctrl: 'ctrl',
  commandorctrl: 'ctrl',
  cmdorcontrol: 'ctrl',
  control: 'ctrl',
  ctrl: 'ctrl',
  super: 'super',
  command: 'super',
  cmd: 'super',
  meta: 'super',
  alt: 'alt',
  option: 'alt',
  shift: 'shift',
};

// Key names, lower case, as the program stores them.
const KEYS = {
  space: 'Space',
  enter: 'Enter',
  return: 'Enter',
  tab: 'Tab',
  escape: 'Escape',
  esc: 'Escape',
  backspace: 'Backspace',
  delete: 'Delete',
  del: 'Delete',
  insert: 'Insert',
  home: 'Home',
  end: 'End',
  pageup: 'PageUp',
  pagedown: 'PageDown',
  arrowup: 'ArrowUp',
  up: 'ArrowUp',
  arrowdown: 'ArrowDown',
  down: 'ArrowDown',
  arrowleft: 'ArrowLeft',
  left: 'ArrowLeft',
  arrowright: 'ArrowRight',
  right: 'ArrowRight',
  plus: 'Plus',
};

// The words of a Linux menu, where they differ from the stored name.
const KEY_WORDS = {
  ArrowUp: 'Up',
  ArrowDown: 'Down',
  ArrowLeft: 'Left',
  ArrowRight: 'Right',
  PageUp: 'Page Up',
  PageDown: 'Page Down',
};
// What the DOM's KeyboardEvent.key says for a stored key name, where it differs.
const EVENT_KEYS = { Space: ' ', Plus: '+' };

function keyOf(part) {
  const chars = [...part];
  if (chars.length === 1) {
    if (part < ' ' || part === '\u007f') return null;
    const upper = part.toUpperCase();
    return [...upper].length === 1 ? upper : part;
  }
  const lower = part.toLowerCase();
  if (/^key[a-z]$/.test(lower)) return lower.slice(3).toUpperCase();
  if (/^digit[0-9]$/.test(lower)) return lower.slice(5);
  if (KEYS[lower]) return KEYS[lower];
  const f = /^f([1-9][0-9]?)$/.exec(lower);
  if (f && Number(f[1]) <= 24) return `F${f[1]}`;
  return null;
}

// {super, ctrl, alt, shift, key} for an accelerator, or null when it does not
// read: parts joined by "+", case and blanks not counting, exactly one key.
export function readAccelerator(accelerator) {
  const text = String(accelerator ?? '').replace(/\s+/g, '');
  if (!text) return null;
  const chord = { super: false, ctrl: false, alt: false, shift: false, key: null };
  for (const part of text.split('+')) {
    if (!part || chord.key !== null) return null;
    const modifier = MODIFIERS[part.toLowerCase()];
    if (modifier) chord[modifier] = true;
    else if ((chord.key = keyOf(part)) === null) return null;
  }
  return chord.key === null ? null : chord;
}

// Whether two accelerators are one key: by meaning when both read, else as text.
export function sameAccelerator(a, b) {
  const left = readAccelerator(a);
  const right = readAccelerator(b);
  if (!left || !right) return String(a ?? '').trim() === String(b ?? '').trim();
  return ['super', 'ctrl', 'alt', 'shift', 'key'].every((k) => left[k] === right[k]);
}

// The accelerator in force for an action: the stored binding, trimmed, else the default.
export function acceleratorFor(action, bindings = {}) {
  const entry = SHORTCUT_ACTIONS[action];
  if (!entry) return '';
  const stored = entry.binding ? bindings?.[entry.binding] : undefined;
  const text = typeof stored === 'string' ? stored.trim() : '';
  return text || entry.accelerator;
}

// In the words Linux menus use ("Ctrl+Shift+L", "Super+Left"); text that
// does not read is shown as it is.
export function acceleratorLabel(accelerator) {
  const chord = readAccelerator(accelerator);
  if (!chord) return String(accelerator ?? '').trim();
  const words = [];
  if (chord.super) words.push('Super');
  if (chord.ctrl) words.push('Ctrl');
  if (chord.alt) words.push('Alt');
  if (chord.shift) words.push('Shift');
  words.push(KEY_WORDS[chord.key] ?? chord.key);
  return words.join('+');
}

export function shortcutLabel(action, bindings) {
  return acceleratorLabel(acceleratorFor(action, bindings));
}

const single = (text) => (typeof text === 'string' && [...text].length === 1 ? text.toUpperCase() : null);

// Every modifier held as the accelerator says (Super is the Meta key of the
// press), and its key by the character typed or the physical key.
export function matchesAccelerator(event, accelerator) {
  if (event.repeat) return false;
  const chord = readAccelerator(accelerator);
  if (!chord) return false;
  if (chord.shift !== Boolean(event.shiftKey) || chord.alt !== Boolean(event.altKey)) return false;
  if (chord.ctrl !== Boolean(event.ctrlKey) || chord.super !== Boolean(event.metaKey)) return false;
  const { key } = chord;
  if ([...key].length === 1) {
    if (single(event.key) === key) return true;
    return event.code === `Key${key}` || event.code === `Digit${key}`;
  }
  return event.key === (EVENT_KEYS[key] ?? key) || event.code === key;
}

// Whether a key press was typed into a text field.
export function isTextTarget(target) {
  if (!target || typeof target !== 'object') return false;
  const tag = String(target.tagName ?? '').toUpperCase();
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || Boolean(target.isContentEditable);
}
