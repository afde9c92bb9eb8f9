// The Library's rules: take names, scene labels, filtering, grouping by
// project and folder, and picture addresses.
import { convertFileSrc } from '../../bridge.js';
import { recordedText } from '../../player/take_text.js';

export const SCENE_LABELS = { screen: 'Screen', camera: 'Camera', screen_and_camera: 'Screen + camera' };

// In a row an unknown scene shows as it is; in the footer it shows nothing.
export function sceneLabel(scene, { raw = true } = {}) {
  const s = scene == null || scene === '' ? 'screen' : scene;
  return SCENE_LABELS[s] ?? (raw ? String(s) : '');
}

export function fileName(path) {
  const p = String(path ?? '');
  const last = p.split(/[/\\]/).pop();
  return last || p;
}

// The take's recording time, else the time in a "take-<ms>" file name, as
// "Jan 5, 2025, 3:07 PM"; "Take" without one.
export function defaultTakeName(entry) {
  let ms = Number(entry?.created_unix_ms) || 0;
  if (!ms) {
    const m = /^take-(\d{10,})/i.exec(fileName(entry?.path));
    if (m) ms = Number(m[1]);
  }
  if (!ms) return 'Take';
  return recordedText(ms) || 'Take';
}

export function displayName(entry) {
  const title = String(entry?.title ?? '').trim();
  return title || defaultTakeName(entry);
}

export function matchesFilters(entry, { category = '', tag = '', search = '' }) {
  if (category && entry.category_id !== category) return false;
  if (tag) {
    const wanted = tag.toLowerCase();
    if (!(entry.tags ?? []).some((t) => String(t).toLowerCase().includes(wanted))) return false;
  }
  const q = search.trim().toLowerCase();
  if (q && !`${entry.title ?? ''} ${entry.transcript ?? ''}`.toLowerCase().includes(q)) return false;
  return true;
}

// Quick takes first, then one group per project; each with its folders, the
// entries filed in each folder and the entries not filed.
export function groupEntries(entries, projectNames, folders) {
  const known = new Set(projectNames.keys());
  const groupOf = (projectId) => (projectId && known.has(projectId) ? projectId : '');
  const groups = [{ id: '', name: 'Quick takes' }, ...[...projectNames].map(([id, name]) => ({ id, name }))];
  return groups.map((g) => {
    const mine = entries.filter((e) => groupOf(e.project_id) === g.id);
    const groupFolders = folders.filter((f) => (f.project_id ?? '') === g.id);
    const folderIds = new Set(groupFolders.map((f) => f.id));
    return {
      ...g,
      entries: mine,
      folders: groupFolders.map((f) => ({ folder: f, entries: mine.filter((e) => e.folder_id && e.folder_id === f.id) })),
      notFiled: mine.filter((e) => !e.folder_id || !folderIds.has(e.folder_id)),
    };
  });
}

export function projectLabel(folder, projectNames) {
  const id = folder.project_id ?? '';
  return id && projectNames.has(id) ? projectNames.get(id) : 'Quick takes';
}

export function eligibleFolders(folders, projectNames) {
  return folders.filter((f) => !f.project_id || projectNames.has(f.project_id));
}

const KEPT_PREFIXES = ['http:', 'https:', 'data:', 'asset:', 'blob:', 'corvanta:'];

// A local picture may be asked for at the `width` it is shown at (in device
// pixels): the window then serves a smaller copy, and the page keeps less
// decoded.
export function pictureAddress(value, width) {
  const v = String(value ?? '');
  if (!v || KEPT_PREFIXES.some((p) => v.startsWith(p))) return v;
  return width ? `${convertFileSrc(v)}?width=${width}` : convertFileSrc(v);
}
