// The page's local storage: every key, its values and its default, in one
// place. A missing key, text that does not parse, or a value outside the
// key's set reads as the default. Nothing else is kept in browser storage.

export const STORAGE_KEYS = Object.freeze({
  sourceFit: 'corvanta.source-fit',
  sourceCrop: 'corvanta.source-crop',
  sourceFillAspect: 'corvanta.source-fill-aspect',
  editorPreviewPx: 'corvanta.editor-preview-px',
  autoTest: 'corvanta.auto-test',
  retestStale: 'corvanta.retest-stale',
  // Older lists, read once and moved to the back end by their views.
  streamPresets: 'corvanta.stream-presets',
  folders: 'corvanta.folders',
  folderMembers: 'corvanta.folder-members',
});

export const SOURCE_FITS = ['fit', 'fill', 'stretch'];
export const SOURCE_CROPS = ['center', 'top', 'left'];
export const FILL_ASPECTS = ['16:9', '9:16'];

function store() {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

function readText(key) {
  const s = store();
  return s ? s.getItem(key) : null;
}

function writeText(key, value) {
  const s = store();
  if (s) s.setItem(key, value);
}

export function removeKey(key) {
  const s = store();
  if (s) s.removeItem(key);
}

// A JSON object from source key to one of `allowed`; other entries are dropped.
export function readSourceMap(key, allowed, text = readText(key)) {
  let parsed;
  try {
    parsed = JSON.parse(text ?? '');
  } catch {
    return {};
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
  const out = {};
  for (const [source, value] of Object.entries(parsed)) if (allowed.includes(value)) out[source] = value;
  return out;
}

export function sourceValue(key, allowed, fallback, source) {
  return readSourceMap(key, allowed)[source] ?? fallback;
}

export function setSourceValue(key, allowed, source, value) {
  const map = readSourceMap(key, allowed);
  map[source] = value;
  writeText(key, JSON.stringify(map));
}

// "1" or "0"; anything else reads as off.
export function readFlag(key, text = readText(key)) {
  return text === '1';
}

export function writeFlag(key, on) {
  writeText(key, on ? '1' : '0');
}

// The take player's height in pixels, kept within 140 to 900.
export function readEditorPreviewPx(text = readText(STORAGE_KEYS.editorPreviewPx)) {
  const n = Number.parseFloat(text ?? '');
  if (!Number.isFinite(n)) return 420;
  return Math.min(900, Math.max(140, n));
}

export function writeEditorPreviewPx(px) {
  writeText(STORAGE_KEYS.editorPreviewPx, String(readEditorPreviewPx(String(px))));
}

// An older JSON list or object, once; none when missing or damaged.
export function readLegacy(key, text = readText(key)) {
  try {
    return text == null ? null : JSON.parse(text);
  } catch {
    return null;
  }
}
