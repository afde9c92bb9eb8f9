// Moves the folders an older page kept in local storage into the catalog,
// once: every member take is filed into a catalog folder of the same name in
// its project, and the old keys are removed. A failure leaves the keys, so
// the move runs again at the next start.

// `deps`: {read(key) -> text or null, remove(key), catalog(action, payload),
// keys: {folders, folderMembers}, live() -> whether to go on}. Answers true
// when the keys were removed.
export async function migrateLegacyFolders(deps) {
  const { read, remove, catalog, keys, live = () => true } = deps;
  const members = parseObject(read(keys.folderMembers));
  const foldersText = read(keys.folders);
  if (foldersText != null && foldersText !== '') {
    const legacy = parseFolders(foldersText);
    const snapshot = await catalog('get', {});
    if (!live()) return false;
    const working = [...(snapshot?.folders ?? [])];
    const projects = new Set((snapshot?.projects ?? []).map((p) => p.id));
    const rows = snapshot?.rows ?? [];
    const made = new Map();
    for (const [path, legacyId] of Object.entries(members)) {
      const folder = legacy.find((f) => f.id === legacyId);
      if (!folder) continue;
      const row = rows.find((r) => r.path === path);
      const project = row?.project_id ?? row?.projectId ?? '';
      if (project && !projects.has(project)) continue;
      const key = `${folder.name}\u0000${project}`;
      let id = made.get(key) ?? working.find((f) => f.name === folder.name && (f.project_id ?? '') === project)?.id;
      if (!id) {
        const answer = await catalog('add_folder', { name: folder.name, projectId: project });
        if (!live()) return false;
        id = answer?.id;
        working.push({ id, name: folder.name, project_id: project });
      }
      made.set(key, id);
      await catalog('file_take', { path, folderId: id });
      if (!live()) return false;
    }
    for (const folder of legacy) {
      if (working.some((f) => f.name === folder.name)) continue;
      const answer = await catalog('add_folder', { name: folder.name, projectId: '' });
      if (!live()) return false;
      working.push({ id: answer?.id, name: folder.name, project_id: '' });
    }
  }
  remove(keys.folders);
  remove(keys.folderMembers);
  return true;
}

function parseObject(text) {
  try {
    const v = JSON.parse(text ?? '');
    return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
  } catch {
    return {};
  }
}

// Unreadable text stands for the one folder the old page started with.
function parseFolders(text) {
  try {
    const v = JSON.parse(text);
    return Array.isArray(v) ? v.filter((f) => f && typeof f.name === 'string') : [];
  } catch {
    return [{ id: 'desk', name: 'Desk', open: true }];
  }
}
