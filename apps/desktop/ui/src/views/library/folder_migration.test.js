// The one-time move of the old page's folders into the catalog.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { migrateLegacyFolders } from './folder_migration.js';

const keys = { folders: 'corvanta.folders', folderMembers: 'corvanta.folder-members' };

function fixture(stored, snapshot, { failOn } = {}) {
  const store = { ...stored };
  const calls = [];
  let next = 1;
  return {
    store,
    calls,
    deps: {
      keys,
      read: (k) => store[k] ?? null,
      remove: (k) => delete store[k],
      async catalog(action, payload) {
        calls.push([action, payload]);
        if (action === failOn) throw 'that take is not in the library';
        if (action === 'get') return snapshot;
        if (action === 'add_folder') return { id: `f${next++}` };
        return {};
      },
    },
  };
}

test('unreadable folders become "Desk" in Quick takes, and the keys go', async () => {
  const f = fixture({ [keys.folders]: '{oops', [keys.folderMembers]: 'also bad' }, { folders: [], projects: [], rows: [] });
  assert.equal(await migrateLegacyFolders(f.deps), true);
  assert.deepEqual(f.calls.slice(1), [['add_folder', { name: 'Desk', projectId: '' }]]);
  assert.deepEqual(f.store, {});
});

test('members are filed into a folder of the same name in their project, made once', async () => {
  const f = fixture(
    {
      [keys.folders]: JSON.stringify([{ id: 'a', name: 'Cuts' }, { id: 'b', name: 'Desk' }]),
      [keys.folderMembers]: JSON.stringify({ '/1.mp4': 'a', '/2.mp4': 'a', '/3.mp4': 'a', '/4.mp4': 'gone' }),
    },
    {
      folders: [{ id: 'desk-1', name: 'Desk', project_id: 'p1' }],
      projects: [{ id: 'p1' }],
      rows: [
        { path: '/1.mp4', project_id: 'p1' },
        { path: '/2.mp4', projectId: 'p1' },
        { path: '/3.mp4', project_id: 'deleted' },
      ],
    },
  );
  assert.equal(await migrateLegacyFolders(f.deps), true);
  assert.deepEqual(f.calls.slice(1), [
    ['add_folder', { name: 'Cuts', projectId: 'p1' }],
    ['file_take', { path: '/1.mp4', folderId: 'f1' }],
    ['file_take', { path: '/2.mp4', folderId: 'f1' }],
  ]);
});

test('a failure keeps both keys for the next start', async () => {
  const stored = { [keys.folders]: JSON.stringify([{ id: 'a', name: 'Cuts' }]), [keys.folderMembers]: JSON.stringify({ '/1.mp4': 'a' }) };
  const f = fixture(stored, { folders: [], projects: [], rows: [] }, { failOn: 'file_take' });
  await assert.rejects(migrateLegacyFolders(f.deps));
  assert.deepEqual(Object.keys(f.store).sort(), [keys.folders, keys.folderMembers].sort());
});
