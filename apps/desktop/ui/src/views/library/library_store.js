// The library as the page knows it, shared by every view: the takes, the
// projects and folders of the catalog, the selected take and the catalog
// revision that makes the catalog panels reload.
import { catalogSnapshot, studioCatalog } from '../../api/catalog.js';
import { ensureLibraryThumbnails, listLibrary } from '../../api/library.js';
import { STORAGE_KEYS, readStoredText, removeKey } from '../../lib/storage.js';
import { createStore } from '../../lib/store.js';
import { migrateLegacyFolders } from './folder_migration.js';

export const library = createStore({
  entries: [],
  projectNames: new Map(),
  currentProject: '',
  folders: [],
  categories: [],
  loaded: false,
});
export const selectedTake = createStore(null);
export { bumpCatalog, catalogRevision } from '../../lib/catalog_revision.js';

function projectState(snapshot) {
  const projectNames = new Map();
  for (const p of snapshot?.projects ?? []) projectNames.set(p.id, p.name);
  return { projectNames, currentProject: snapshot?.currentProject ?? '' };
}

let reloads = 0;

// Lists the takes again; the selection stays only while its take is listed.
export async function reloadLibrary(report) {
  const mine = ++reloads;
  let entries;
  try {
    entries = await listLibrary();
  } catch (error) {
    report(error);
    return;
  }
  const snapshot = await catalogSnapshot().catch(() => null);
  if (!Array.isArray(entries)) entries = [];
  library.set((s) => ({ ...s, ...projectState(snapshot), entries, loaded: true }));
  const selected = selectedTake.get();
  if (selected && !entries.some((e) => e.path === selected)) selectedTake.set(null);
  if (entries.some((e) => !e.thumbnail)) {
    ensureLibraryThumbnails()
      .then(async (made) => {
        if (!Array.isArray(made) || made.length === 0) return;
        const again = await listLibrary();
        if (Array.isArray(again) && mine === reloads) library.set((s) => ({ ...s, entries: again }));
      })
      .catch(() => {});
  }
}

export async function reloadProjects() {
  try {
    const snapshot = await catalogSnapshot();
    library.set((s) => ({ ...s, ...projectState(snapshot) }));
  } catch {
    // The names stay as they were.
  }
}

export async function reloadFolders(report) {
  try {
    const [a, b] = await Promise.all([catalogSnapshot(), catalogSnapshot()]);
    library.set((s) => ({
      ...s,
      folders: (a?.folders ?? []).map((f) => ({ ...f, open: true })),
      categories: b?.categories ?? [],
    }));
  } catch (error) {
    report(error);
  }
}

// At page start: the takes, the folders, and once the old page's folders.
export function loadLibraryAtStart(report) {
  reloadLibrary(report);
  reloadFolders(report);
  migrateLegacyFolders({
    keys: { folders: STORAGE_KEYS.folders, folderMembers: STORAGE_KEYS.folderMembers },
    read: readStoredText,
    remove: removeKey,
    catalog: studioCatalog,
  }).then(
    async (moved) => {
      if (!moved) return;
      await reloadFolders(report);
      await reloadLibrary(report);
    },
    (error) => report(error),
  );
}
