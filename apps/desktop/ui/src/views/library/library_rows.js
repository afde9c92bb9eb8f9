// The library listing the page keeps: read at start, after a take stops and
// after the library folder changes.
import { listLibrary } from '../../api/library.js';
import { createStore } from '../../lib/store.js';

export const libraryRows = createStore([]);

// Reads the listing again; a failure goes to `report`.
export function reloadLibrary(report) {
  return listLibrary().then(
    (rows) => libraryRows.set(Array.isArray(rows) ? rows : []),
    (e) => report?.(e),
  );
}
