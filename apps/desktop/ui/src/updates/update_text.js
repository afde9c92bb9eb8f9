// The update flow's words and rules that need no page: version matching,
// the signature wording, sizes, times, the status line and the diagnostics.

export const FOUR_HOURS_MS = 14_400_000;
export const ALREADY_CHECKING = 'Already checking for updates.';
export const NO_NEWER_BUILD = 'The signed feed has no newer build for this app.';
export const UNREACHABLE = 'Update feed unreachable';

export const DEFAULT_PREFS = Object.freeze({
  autoCheck: true,
  autoDownload: false,
  autoInstall: false,
  dismissedVersion: '',
});

// The stored preferences over the defaults; values of the wrong type keep the default.
export function mergePrefs(answer) {
  const out = { ...DEFAULT_PREFS };
  if (!answer || typeof answer !== 'object') return out;
  for (const key of ['autoCheck', 'autoDownload', 'autoInstall'])
    if (typeof answer[key] === 'boolean') out[key] = answer[key];
  if (typeof answer.dismissedVersion === 'string') out.dismissedVersion = answer.dismissedVersion;
  return out;
}

export function normalizeVersion(text) {
  return String(text ?? '')
    .trim()
    .replace(/^[vV]/, '');
}

// Both present and equal character for character ("1.2" does not match "1.2.0").
export function versionsMatch(a, b) {
  const x = normalizeVersion(a);
  const y = normalizeVersion(b);
  return x !== '' && x === y;
}

export function withSignatureWording(text) {
  const t = String(text ?? '');
  return /signature|pubkey|minisign/i.test(t) ? `${t} Signature check failed. Nothing was installed.` : t;
}

export function formatSize(bytes) {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export function formatCheckedAt(ms, format = (d) => d.toLocaleString()) {
  if (!ms) return 'Not yet';
  return format(new Date(ms));
}

export function progressPercent(received, total) {
  return Math.min(100, Math.round((received / total) * 100));
}

// Whether the page should check by itself: preferences loaded, automatic
// checking on, and no check in the last four hours.
export function autoCheckDue({ prefsLoaded, autoCheck, checkedAt }, now) {
  if (!prefsLoaded || !autoCheck) return false;
  return !checkedAt || now - checkedAt >= FOUR_HOURS_MS;
}

// The feed as the page keeps it: a newer answer never gives way to an older one.
export function laterFeed(current, incoming) {
  if (!incoming) return current;
  if (current && (current.checkedAt ?? 0) >= (incoming.checkedAt ?? 0)) return current;
  return incoming;
}

export function statusLine(feed, version, phase) {
  if (phase === 'checking') return 'Checking…';
  if (phase === 'downloading') return 'Downloading the update…';
  if (phase === 'restarting') return 'Restarting…';
  if (phase === 'ready' && feed?.latest) return `Version ${feed.latest} is ready. Restart to update.`;
  if (!feed) return 'Check for updates to compare this install with the latest release.';
  const installed = feed.installed || version;
  switch (feed.status) {
    case 'up-to-date':
      return `You're up to date (v${installed}).`;
    case 'newer':
      return `This build (v${installed}) is newer than the published release (v${feed.latest}).`;
    case 'available':
      return `Version ${feed.latest} is available.`;
    case 'unavailable':
      return UNREACHABLE;
    default:
      return feed.error || UNREACHABLE;
  }
}

export function bannerShown(feed, prefs) {
  return Boolean(feed && feed.status === 'available' && feed.latest && feed.latest !== prefs.dismissedVersion);
}

export function mismatchError(downloaded, target) {
  const x = normalizeVersion(downloaded) || 'unknown';
  const y = normalizeVersion(target) || 'unknown';
  return `The downloaded update (${x}) does not match the latest release (${y}). Nothing was installed.`;
}

export function diagnosticsText({ feed, version, error, platform, firstEndpoint }) {
  const f = feed ?? {};
  return [
    `installed: ${f.installed || version || ''}`,
    `latest: ${f.latest ?? ''}`,
    `status: ${f.status ?? ''}`,
    `commit: ${f.commit ?? ''}`,
    `buildDate: ${f.buildDate ?? ''}`,
    `os: ${platform ?? ''}`,
    `feed: ${f.feedUrl || firstEndpoint || ''}`,
    `lastChecked: ${f.checkedAt ? String(f.checkedAt) : ''}`,
    `error: ${error || f.error || ''}`,
    'channel: stable',
  ].join('\n');
}
