// The catalog revision: raised after every change to the studio catalog made
// from the page (presets, projects, folders, display names), so the views
// that show catalog data read it again.
import { createStore } from './store.js';

export const catalogRevision = createStore(0);
export const bumpCatalog = () => catalogRevision.set((n) => n + 1);
