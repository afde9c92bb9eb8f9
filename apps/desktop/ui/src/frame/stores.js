// The frame's state, in stores that the frame and the views watch: which
// view shows and what was asked of it, what records, and the shortcut
// bindings as stored. The page-long parts (the studio, the storage form, the
// update and Go Live flows) keep their own stores.
import { createStore } from '../lib/store.js';
import { START_VIEW } from './routes.js';

export const navigation = createStore({
  view: START_VIEW,
  reviewTake: null,
  // Every "Review" brings the review into view, also one already open.
  reviewRequests: 0,
  quickRecordRequests: 0,
});

export const recording = createStore({ takeRecording: false, projectRecording: false });

export const shortcutBindings = createStore({});

// Changes some fields of a store's object; an unchanged value tells nobody.
export function patch(store, part) {
  store.set((value) => (Object.entries(part).every(([k, v]) => Object.is(value[k], v)) ? value : { ...value, ...part }));
}
