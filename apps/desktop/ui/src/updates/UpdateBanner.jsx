// The banner at the top of every view while a newer release is available and
// not put off with "Later".
import { bannerShown } from './update_text.js';

export function UpdateBanner({ flow, state }) {
  const { feed, prefs, progress, downloadSize, phase, notesOpen, error } = state;
  if (!bannerShown(feed, prefs)) return null;
  const busy = phase === 'downloading' || phase === 'restarting';
  let main = 'Restart to update';
  if (phase === 'downloading') main = progress || 'Downloading…';
  if (phase === 'restarting') main = 'Restarting…';
  let line = '';
  if (progress) line = downloadSize ? `${progress} · ${downloadSize}` : progress;
  else if (downloadSize) line = `Download size ${downloadSize}`;
  return (
    <section class="update-banner" role="status">
      <div class="update-banner-text">
        <h2 class="update-banner-title">Update available — v{feed.latest}</h2>
        {notesOpen ? <p class="update-notes">{feed.notes || 'No release notes on the feed.'}</p> : null}
        {line ? <p class="hint">{line}</p> : null}
      </div>
      <div class="actions">
        <button type="button" class="btn secondary" onClick={() => flow.setNotesOpen(!notesOpen)}>
          {notesOpen ? 'Hide notes' : 'View notes'}
        </button>
        <button type="button" class="btn primary" disabled={busy} onClick={() => flow.restart()}>
          {main}
        </button>
        <button type="button" class="btn secondary" onClick={() => flow.later()}>
          Later
        </button>
        {error ? (
          <button type="button" class="btn secondary" onClick={() => flow.checkNow(true, false)}>
            Retry
          </button>
        ) : null}
      </div>
    </section>
  );
}
