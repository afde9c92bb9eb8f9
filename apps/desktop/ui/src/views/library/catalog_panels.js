// What the catalog panels read of a catalog snapshot: the current project,
// the takes of a project or of Quick takes, and a take's shown name.

export function currentProjectId(snapshot) {
  return typeof snapshot?.currentProject === 'string' ? snapshot.currentProject : '';
}

export const projectRecords = (snapshot) => (Array.isArray(snapshot?.projectRecords) ? snapshot.projectRecords : []);

// The takes of a project ('' for Quick takes: no project, or one that is gone).
export function projectTakes(snapshot, projectId) {
  const known = new Set(projectRecords(snapshot).map((p) => p.id));
  const rows = Array.isArray(snapshot?.rows) ? snapshot.rows : [];
  return rows.filter((r) => {
    if (!r || r.trashed) return false;
    const id = typeof r.project_id === 'string' ? r.project_id : '';
    return projectId ? id === projectId : !id || !known.has(id);
  });
}

// The same takes as the Library lists them, once its listing has loaded: a
// take found in the recording folder has no catalog row until something is
// stored about it, so the rows alone miss it.
export function listedProjectTakes(snapshot, projectId, entries) {
  if (!Array.isArray(entries)) return projectTakes(snapshot, projectId);
  const known = new Set(projectRecords(snapshot).map((p) => p.id));
  return entries.filter((e) => {
    const id = typeof e?.project_id === 'string' ? e.project_id : '';
    return projectId ? id === projectId : !id || !known.has(id);
  });
}

export function takeName(row) {
  const title = String(row?.title ?? '').trim();
  if (title) return title;
  const file = String(row?.path ?? '').split(/[\\/]/).pop() ?? '';
  return file.replace(/\.(mp4|mov|mkv)$/i, '');
}

// The folders of a project ('' for Quick takes), in catalog order.
export function projectFolders(snapshot, projectId) {
  const folders = Array.isArray(snapshot?.folders) ? snapshot.folders : [];
  return folders.filter((f) => (f.project_id ?? '') === projectId);
}
