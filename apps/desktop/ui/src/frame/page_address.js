// The main window's address says what it shows ("?view=library", and the
// take under review). The program loads the page again at that address after
// the page's process died, marked "reloaded=1": the page then comes back on
// that view and says once that it was loaded again. Any other start begins
// on Studio.
import { showStatus } from '../lib/toasts.js';
import { START_VIEW, VIEWS } from './routes.js';
import { navigation, patch } from './stores.js';

export const RELOADED_NOTICE = 'The page stopped and was loaded again.';

// What a start at this address shows: {reloaded, view, reviewTake}.
export function startOf(search) {
  const params = new URLSearchParams(search);
  const reloaded = params.get('reloaded') === '1';
  const view = params.get('view');
  if (!reloaded || !VIEWS.includes(view)) return { reloaded, view: START_VIEW, reviewTake: null };
  return { reloaded, view, reviewTake: params.get('take') || null };
}

// The address's query for what shows now, without the reload mark; other
// parameters are kept.
export function addressOf(search, { view, reviewTake }) {
  const params = new URLSearchParams(search);
  params.delete('reloaded');
  params.set('view', view);
  if (reviewTake) params.set('take', reviewTake);
  else params.delete('take');
  return `?${params}`;
}

// Before the frame shows: a reloaded page comes back on its view and says so
// once; from then on the address follows what shows. Answers the unwatch.
export function followAddress(win = window) {
  const start = startOf(win.location.search);
  if (start.reloaded) {
    patch(navigation, { view: start.view, reviewTake: start.reviewTake });
    showStatus(RELOADED_NOTICE);
  }
  let written = null;
  const write = (shown) => {
    const query = addressOf(win.location.search, shown);
    if (query === written) return;
    written = query;
    win.history.replaceState(win.history.state, '', `${win.location.pathname}${query}${win.location.hash}`);
  };
  write(navigation.get());
  return navigation.watch(write);
}
