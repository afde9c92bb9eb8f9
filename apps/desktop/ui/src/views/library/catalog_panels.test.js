// What the project and folder cards count and list.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { listedProjectTakes } from './catalog_panels.js';

test('project takes: the Library listing once loaded, else the catalog rows; an unknown project counts as Quick takes', () => {
  const snapshot = {
    projectRecords: [{ id: 'p1' }],
    rows: [{ path: '/a.mp4', project_id: 'p1' }, { path: '/gone.mp4', trashed: true }],
  };
  // Takes found in the folder at first start have no rows yet.
  const entries = [{ path: '/a.mp4', project_id: 'p1' }, { path: '/b.mp4' }, { path: '/c.mp4', project_id: 'old' }, { path: '/d.mp4', project_id: '' }];
  const paths = (list) => list.map((e) => e.path);
  for (const [project, listing, expected] of [
    ['', entries, ['/b.mp4', '/c.mp4', '/d.mp4']],
    ['p1', entries, ['/a.mp4']],
    ['', null, []],
    ['p1', null, ['/a.mp4']],
  ]) {
    assert.deepEqual(paths(listedProjectTakes(snapshot, project, listing)), expected, `${project || 'Quick takes'} ${listing ? 'listed' : 'rows'}`);
  }
});
