// The Settings view's "updates" tab (the view carries the heading).
import { Switch } from '../components/Switch.jsx';
import { formatCheckedAt, statusLine } from './update_text.js';
import { FIRST_FEED } from './useUpdates.js';

export function UpdatesPanel({ flow, state }) {
  const { feed, version, phase, downloadSize, progress, error, prefs, copied } = state;
  const stamp = [feed?.commit, feed?.buildDate].filter(Boolean).join(' · ');
  const checking = phase === 'checking' || phase === 'downloading';
  const flip = (key) => flow.savePrefs({ ...prefs, [key]: !prefs[key] });
  return (
    <section class="updates-panel">
      <p id="update-version" class="status-line">
        Version {feed?.installed || version || '…'}
        {stamp ? ` · ${stamp}` : ''}
      </p>
      <p id="update-status-line" class="status-line">
        {statusLine(feed, version, phase)}
      </p>
      <p class="hint" id="update-checked">
        Last checked {formatCheckedAt(feed?.checkedAt)}
      </p>
      <p class="hint" id="update-feed">
        Feed {feed?.feedUrl || FIRST_FEED}
      </p>
      <div class="actions">
        <button type="button" class="chip" disabled title="Only the Stable channel is published.">
          Stable
        </button>
      </div>
      {feed?.status === 'available' && feed.notes ? <p class="note update-notes">{feed.notes}</p> : null}
      {downloadSize ? <p class="hint">Download size {downloadSize}</p> : null}
      {progress ? <p class="hint">{progress}</p> : null}
      <div class="actions">
        <button type="button" class="btn primary" disabled={checking} onClick={() => flow.checkNow(true, false)}>
          Check for updates
        </button>
        {error ? (
          <button type="button" class="btn secondary" onClick={() => flow.checkNow(true, false)}>
            Retry
          </button>
        ) : null}
        <button type="button" class="btn secondary" onClick={() => flow.copyDiagnostics()}>
          {copied ? 'Copied' : 'Copy diagnostics'}
        </button>
      </div>
      <div class="switches">
        <Switch label="Check for updates automatically" checked={prefs.autoCheck} onChange={() => flip('autoCheck')} />
        <Switch
          label="Download updates automatically, ask to restart"
          checked={prefs.autoDownload}
          onChange={() => flip('autoDownload')}
        />
        <Switch
          label="Install the downloaded update when quitting"
          checked={prefs.autoInstall}
          onChange={() => flip('autoInstall')}
        />
      </div>
      <p class="hint note">
        Check and download are saved on this computer. Install on quit applies a download that is already ready. It does not
        restart the app by itself. There is no tray icon.
      </p>
    </section>
  );
}
