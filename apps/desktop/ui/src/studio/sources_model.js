// Source picking's pure rules: source keys, labels split into name and mark,
// which listed sources show, the applications on screen, the one-line
// summaries, and what a listing failure means.

export const AUTO_KEY = 'display:any';

export const SOURCE_SENTENCES = Object.freeze({
  sourceWhileRecording: 'Stop the recording before changing the source.',
  audioWhileRecording: 'Stop the recording before changing system audio.',
  micsWhileRecording: 'Stop the recording before changing microphones.',
  hideWhileRecording: 'Stop the recording before hiding apps.',
  hideWhileLive: 'Stop the live stream before hiding apps.',
  permissionOff: 'Screen Recording is off. CGPreflightScreenCaptureAccess returned false.',
});

export const LISTING_HINTS = Object.freeze({
  permission: 'Corvanta needs Screen Recording to list displays.',
  restart: 'Screen Recording is on. Quit Corvanta and open it again.',
  failed: "Corvanta can't list displays. Screen Recording may be off.",
});

export const isDisplay = (source) => String(source?.kind ?? '').includes('display');
export const isWindow = (source) => String(source?.kind ?? '').includes('window');

export function sourceKey(source) {
  return `${isWindow(source) ? 'window' : 'display'}:${source.id}`;
}

// "name · 1920x1080 · 2": the name, and the size-and-number tail as its mark.
export function splitLabel(label) {
  const text = String(label ?? '');
  const m = /^(.*?)( · \d+x\d+(?: · \d+)?)$/.exec(text);
  if (!m) return { name: text, mark: '' };
  return { name: m[1], mark: m[2].slice(3) };
}

// A window's name is "application — title"; without a title the whole name is the application.
export function splitWindowName(name) {
  const parts = String(name ?? '').split(' — ');
  const app = parts[0].trim();
  return { app: app || String(name ?? '').trim(), title: parts.slice(1).join(' — ').trim() };
}

const SYSTEM_APPS = [
  'control center',
  'controlcenter',
  'dock',
  'systemuiserver',
  'notification center',
  'window server',
  'spotlight',
  'loginwindow',
  'wallpaper',
  'textinputmenuagent',
  'windowmanager',
  'window manager',
];

const PRIVATE_NAMES = [
  '1password',
  'bitwarden',
  'keepass',
  'lastpass',
  'dashlane',
  'enpass',
  'nordpass',
  'roboform',
  'proton pass',
];

function windowParts(source) {
  return splitWindowName(splitLabel(source.label).name);
}

export function isSystemWindow(source) {
  const { app, title } = windowParts(source);
  if (SYSTEM_APPS.includes(app.toLowerCase())) return true;
  if (title === 'Logo' || title.startsWith('Item-')) return true;
  const label = String(source.label ?? '').toLowerCase();
  return label.includes('backstop') || label.endsWith('menubar') || label.endsWith('menu bar');
}

export function isPrivateWindow(source) {
  const { app, title } = windowParts(source);
  const a = app.toLowerCase();
  const t = title.toLowerCase();
  if (PRIVATE_NAMES.some((n) => a.includes(n)) || a === 'passwords' || a === 'keychain access') return true;
  if ([...PRIVATE_NAMES, 'passwords', 'keychain access', 'keepassxc'].includes(t)) return true;
  return t.includes('lock screen') && PRIVATE_NAMES.some((n) => a.includes(n) || t.includes(n));
}

// The rows of the Sources section, in order: displays, then pinned windows in
// listing order, then the others by label.
export function visibleSources(list, { hidePrivate, hideFinder, filter }) {
  const needle = String(filter ?? '').trim().toLowerCase();
  const kept = (Array.isArray(list) ? list : []).filter((s) => {
    if (!s || (!isDisplay(s) && !isWindow(s))) return false;
    if (isDisplay(s)) return true;
    if (isSystemWindow(s)) return false;
    if (hidePrivate && isPrivateWindow(s)) return false;
    if (hideFinder && String(s.label ?? '').startsWith('Finder')) return false;
    if (needle && !`${s.label ?? ''} ${s.alias ?? ''}`.toLowerCase().includes(needle)) return false;
    return true;
  });
  const displays = kept.filter(isDisplay);
  const windows = kept.filter((s) => !isDisplay(s));
  const pinned = windows.filter((s) => s.pinned);
  const rest = windows.filter((s) => !s.pinned).sort((a, b) => String(a.label).localeCompare(String(b.label)));
  return [...displays, ...pinned, ...rest];
}

// The applications that have a window on screen, for "Hide from capture".
export function appsOnScreen(list) {
  const seen = new Set();
  const apps = [];
  for (const s of Array.isArray(list) ? list : []) {
    if (!isWindow(s)) continue;
    const name = splitWindowName(String(s.label ?? '')).app.replace(/ · \d+x\d+(?: · \d+)?$/, '').trim();
    const key = name.toLowerCase();
    if (!name || key.includes('corvanta') || seen.has(key)) continue;
    seen.add(key);
    apps.push(name);
  }
  return apps.sort((a, b) => a.localeCompare(b));
}

// A plain listing (an older answer form) or a SourceListing, read alike.
export function readListing(answer) {
  if (Array.isArray(answer)) {
    const display = answer.find(isDisplay);
    return {
      sources: answer,
      auto: display ? `Auto · ${String(display.label ?? '').split(' · ')[0]}` : '',
      autoDisplayId: display ? display.id : null,
    };
  }
  const a = answer && typeof answer === 'object' ? answer : {};
  return {
    sources: Array.isArray(a.sources) ? a.sources : [],
    auto: typeof a.auto === 'string' ? a.auto : '',
    autoDisplayId: a.auto_display_id ?? null,
  };
}

// Why the listing failed, from what the access check said.
export const listingErrorKind = (granted) => (granted === true ? 'restart' : 'failed');

export function isSelectedRow(source, selectedKey, autoDisplayId) {
  if (sourceKey(source) === selectedKey) return true;
  return selectedKey === AUTO_KEY && isDisplay(source) && autoDisplayId !== null && source.id === autoDisplayId;
}

export function sourceSummary({ selectedKey, autoLabel, visible, sharedSource }) {
  if (selectedKey === AUTO_KEY) return autoLabel;
  const row = (visible ?? []).find((s) => sourceKey(s) === selectedKey);
  if (row) return String(row.alias ?? '').trim() || splitLabel(row.label).name;
  return sharedSource || 'Screen';
}

export function cameraSummary(cameraOn, cameras, selected) {
  const camera = (cameras ?? []).find((c) => c.index === selected);
  return `${cameraOn ? 'On' : 'Off'}${camera ? ` · ${camera.label}` : ''}`;
}

export const systemAudioSummary = (on) => (on ? 'Included' : 'Excluded');

export function microphonesSummary(ids, microphones) {
  if (!ids || ids.length === 0) return 'None';
  const labels = (microphones ?? []).filter((m) => ids.includes(m.id)).map((m) => m.label);
  return labels.length > 0 ? labels.join(', ') : `${ids.length} included`;
}

// The display a selected source key stands for, or null for the automatic one.
export function keyDisplayId(key) {
  const m = /^display:(.+)$/.exec(String(key ?? ''));
  if (!m || m[1] === 'any') return null;
  const n = Number(m[1]);
  return Number.isFinite(n) ? n : null;
}

// Where a tooltip or pop-up goes beside an element, inside the window.
export function tipPlacement(rect, windowWidth, windowHeight, tipHeight) {
  const left = Math.max(8, Math.min(rect.left, windowWidth - 328));
  let top = rect.bottom + 6;
  if (top + tipHeight > windowHeight) top = Math.max(8, rect.top - tipHeight);
  return { left, top };
}
