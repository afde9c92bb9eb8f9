// The Library's names, filters and grouping.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { defaultTakeName, displayName, fileName, groupEntries, matchesFilters, pictureAddress, sceneLabel } from './library_rules.js';

test('take names: the title, else the recording time, else the time in the file name, else "Take"', () => {
  const at = Date.UTC(2025, 0, 5, 15, 7);
  const expected = new Date(at).toLocaleString('en-US', { month: 'short', day: 'numeric', year: 'numeric', hour: 'numeric', minute: '2-digit' });
  assert.equal(displayName({ title: '  Demo  ', created_unix_ms: at }), 'Demo');
  assert.equal(displayName({ title: '  ', created_unix_ms: at }), expected);
  assert.equal(defaultTakeName({ path: `/lib/TAKE-${at}.mp4` }), expected);
  assert.equal(defaultTakeName({ path: '/lib/take-123.mp4' }), 'Take');
  assert.equal(defaultTakeName({ path: '/lib/clip.mp4', created_unix_ms: 0 }), 'Take');
  assert.equal(fileName('C:\\takes\\a.mp4'), 'a.mp4');
  assert.equal(fileName('/takes/'), '/takes/');
  assert.deepEqual(['screen', undefined, 'screen_and_camera', 'odd'].map((s) => sceneLabel(s)), ['Screen', 'Screen', 'Screen + camera', 'odd']);
  assert.equal(sceneLabel('odd', { raw: false }), '');
});

test('filters: category, tag as a part in any case, and the trimmed search over title and transcript', () => {
  const e = { title: 'Launch', transcript: 'we ship Friday', category_id: 'c1', tags: ['Demo-Day'] };
  for (const [filters, shown] of [
    [{}, true],
    [{ category: 'c2' }, false],
    [{ tag: 'demo' }, true],
    [{ tag: 'demo ' }, false],
    [{ search: '  SHIP ' }, true],
    [{ search: 'launch we' }, true],
    [{ search: 'monday' }, false],
  ])
    assert.equal(matchesFilters(e, filters), shown, JSON.stringify(filters));
});

test('groups: unknown projects count as Quick takes; folders of a deleted project show nowhere', () => {
  const names = new Map([['p1', 'Launch']]);
  const folders = [
    { id: 'f1', name: 'Desk', project_id: '' },
    { id: 'f2', name: 'Cuts', project_id: 'p1' },
    { id: 'f3', name: 'Old', project_id: 'gone' },
  ];
  const entries = [
    { path: '/a', project_id: 'gone', folder_id: 'f3' },
    { path: '/b', project_id: 'p1', folder_id: 'f2' },
    { path: '/c', folder_id: 'f1' },
    { path: '/d', project_id: 'p1', folder_id: 'f1' },
  ];
  const [quick, launch] = groupEntries(entries, names, folders);
  assert.deepEqual([quick.name, quick.entries.map((e) => e.path)], ['Quick takes', ['/a', '/c']]);
  assert.deepEqual(quick.folders.map((f) => [f.folder.id, f.entries.map((e) => e.path)]), [['f1', ['/c']]]);
  assert.deepEqual(quick.notFiled.map((e) => e.path), ['/a']);
  assert.deepEqual(launch.folders.map((f) => [f.folder.id, f.entries.map((e) => e.path)]), [['f2', ['/b']]]);
  assert.deepEqual(launch.notFiled.map((e) => e.path), ['/d']);
  // An empty library still shows every group.
  assert.deepEqual(groupEntries([], names, []).map((g) => [g.name, g.entries.length]), [['Quick takes', 0], ['Launch', 0]]);
});

test('picture addresses: local paths become asset addresses, others stay', () => {
  assert.equal(pictureAddress('/home/a b/t.jpg'), 'asset://localhost/%2Fhome%2Fa%20b%2Ft.jpg');
  assert.equal(pictureAddress('/home/a b/t.jpg', 144), 'asset://localhost/%2Fhome%2Fa%20b%2Ft.jpg?width=144');
  assert.equal(pictureAddress('https://x/y.jpg', 144), 'https://x/y.jpg');
  for (const kept of ['', 'data:image/png;base64,AA', 'https://x/y.jpg', 'corvanta://localhost/a.png']) assert.equal(pictureAddress(kept), kept);
});
