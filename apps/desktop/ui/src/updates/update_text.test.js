import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  autoCheckDue,
  diagnosticsText,
  formatCheckedAt,
  formatSize,
  mergePrefs,
  statusLine,
  versionsMatch,
  withSignatureWording,
} from './update_text.js';

test('the status line for each phase and status', () => {
  const feed = (status, more = {}) => ({ status, installed: '0.1.17', latest: '0.2.0', ...more });
  const cases = [
    [feed('available'), 'checking', 'Checking…'],
    [feed('available'), 'downloading', 'Downloading the update…'],
    [feed('available'), 'restarting', 'Restarting…'],
    [feed('available'), 'ready', 'Version 0.2.0 is ready. Restart to update.'],
    [null, 'ready', 'Check for updates to compare this install with the latest release.'],
    [feed('up-to-date'), 'idle', "You're up to date (v0.1.17)."],
    [feed('up-to-date', { installed: '' }), 'idle', "You're up to date (v9.9)."],
    [feed('newer'), 'idle', 'This build (v0.1.17) is newer than the published release (v0.2.0).'],
    [feed('available'), 'idle', 'Version 0.2.0 is available.'],
    [feed('unavailable', { error: 'x: status code 404' }), 'idle', 'Update feed unreachable'],
    [feed('odd', { error: 'strange' }), 'idle', 'strange'],
    [feed('odd'), 'idle', 'Update feed unreachable'],
  ];
  for (const [f, phase, line] of cases) assert.equal(statusLine(f, '9.9', phase), line);
});

test('versions match only when both are there and equal once normalised', () => {
  const cases = [
    ['v1.2.0', '1.2.0', true],
    [' V1.2 ', '1.2', true],
    ['1.2', '1.2.0', false],
    ['', '', false],
    [undefined, 'v', false],
  ];
  for (const [a, b, same] of cases) assert.equal(versionsMatch(a, b), same, `${a} ${b}`);
});

test('signature failures say that nothing was installed', () => {
  const tail = ' Signature check failed. Nothing was installed.';
  assert.equal(withSignatureWording('the update SIGNATURE does not match'), `the update SIGNATURE does not match${tail}`);
  assert.equal(withSignatureWording('bad pubkey'), `bad pubkey${tail}`);
  assert.equal(withSignatureWording('not a Minisign key'), `not a Minisign key${tail}`);
  assert.equal(withSignatureWording('no connection'), 'no connection');
});

test('sizes, times and preferences', () => {
  assert.deepEqual([1023, 1024, 1536000, 2_500_000].map(formatSize), ['1023 B', '1 KB', '1.5 MB', '2.4 MB']);
  assert.equal(formatCheckedAt(0), 'Not yet');
  assert.equal(formatCheckedAt(undefined), 'Not yet');
  assert.equal(formatCheckedAt(86_400_000, (d) => d.toISOString()), '1970-01-02T00:00:00.000Z');
  assert.deepEqual(mergePrefs({ autoCheck: 'false', autoInstall: true, dismissedVersion: 3 }), {
    autoCheck: true,
    autoDownload: false,
    autoInstall: true,
    dismissedVersion: '',
  });
});

test('an automatic check is due after four hours, or when none is known', () => {
  const hour = 3_600_000;
  const now = 100 * hour;
  const due = (checkedAt, more = {}) => autoCheckDue({ prefsLoaded: true, autoCheck: true, checkedAt, ...more }, now);
  assert.equal(due(now - 3 * hour), false);
  assert.equal(due(now - 5 * hour), true);
  assert.equal(due(now - 4 * hour), true);
  assert.equal(due(0), true);
  assert.equal(due(undefined), true);
  assert.equal(due(0, { autoCheck: false }), false);
  assert.equal(due(0, { prefsLoaded: false }), false);
});

test('the diagnostics are ten lines, with a prefix alone for what is missing', () => {
  const text = diagnosticsText({
    feed: { installed: '0.1.17', latest: '0.2.0', status: 'available', commit: 'abc', checkedAt: 42, error: 'e' },
    version: '0.1.17',
    error: '',
    platform: 'Linux x86_64',
    firstEndpoint: 'https://f/latest.json',
  });
  assert.deepEqual(text.split('\n'), [
    'installed: 0.1.17',
    'latest: 0.2.0',
    'status: available',
    'commit: abc',
    'buildDate: ',
    'os: Linux x86_64',
    'feed: https://f/latest.json',
    'lastChecked: 42',
    'error: e',
    'channel: stable',
  ]);
});
