// The projects and their folders: pick, create, rename and trash a project,
// assign the Library's take to it, choose its brand kit, and see and add its
// folders with the takes filed in them.
import { useEffect, useState } from 'preact/hooks';
import { catalogSnapshot, studioCatalog } from '../api/catalog.js';
import { convertFileSrc } from '../bridge.js';
import { useStore } from '../lib/store.js';
import { currentProjectId, listedProjectTakes, projectFolders, projectRecords, takeName } from '../views/library/catalog_panels.js';
import { library } from '../views/library/library_store.js';
import { countOf } from '../lib/plural.js';

export const PROJECT_SENTENCES = Object.freeze({
  noName: 'Enter a name to create a project.',
  noRename: 'Enter a name to rename the project.',
  noFolder: 'Enter a folder name.',
});

export function AddFolderForm({ projectId, onChange, onError }) {
  const [name, setName] = useState('');
  const submit = async (e) => {
    e.preventDefault();
    const trimmed = name.trim();
    if (!trimmed) {
      onError(PROJECT_SENTENCES.noFolder);
      return;
    }
    try {
      await studioCatalog('add_folder', { projectId, name: trimmed });
      setName('');
      onChange();
    } catch (err) {
      onError(err);
    }
  };
  return (
    <form class="add-folder" onSubmit={submit}>
      <label class="field">
        Folder name
        <input
          aria-label="Folder name"
          placeholder="Interviews, notes, drafts"
          value={name}
          onInput={(e) => setName(e.currentTarget.value)}
        />
      </label>
      <button type="submit" class="btn secondary">
        Add folder
      </button>
    </form>
  );
}

function TakeList({ rows }) {
  return (
    <ul class="take-list">
      {rows.map((r) => (
        <li key={r.path}>{takeName(r)}</li>
      ))}
    </ul>
  );
}

export function ProjectBar({ selectedPath, revision, onChange, onError }) {
  const [snapshot, setSnapshot] = useState(null);
  const [name, setName] = useState('');
  const listing = useStore(library);
  const entries = listing.loaded ? listing.entries : null;
  const reload = () =>
    catalogSnapshot().then(
      (s) => setSnapshot(s),
      (e) => onError(e),
    );
  useEffect(() => {
    reload();
  }, [revision]);
  const act = async (action, payload, after) => {
    try {
      await studioCatalog(action, payload);
      after?.();
      onChange();
      await reload();
    } catch (e) {
      onError(e);
    }
  };
  const current = currentProjectId(snapshot);
  const records = projectRecords(snapshot);
  const project = records.find((p) => p.id === current) ?? null;
  const projects = Array.isArray(snapshot?.projects) ? snapshot.projects : [];
  const kits = Array.isArray(snapshot?.kits) ? snapshot.kits : [];
  const groupId = project ? project.id : '';
  const takes = listedProjectTakes(snapshot, groupId, entries);
  const folders = projectFolders(snapshot, groupId);
  const folderIds = new Set(folders.map((f) => f.id));
  const unfiled = takes.filter((r) => !folderIds.has(r.folder_id));

  return (
    <div class="project-bar">
      <div class="project-card">
        <span class="kicker">PROJECTS</span>
        <div class="project-list">
          <button
            type="button"
            class={!project ? 'project-button chosen' : 'project-button'}
            aria-pressed={!project ? 'true' : 'false'}
            onClick={() => act('open_project', { id: '' })}
          >
            <span class="dot" />
            <span>Quick takes</span>
            <span class="hint">{countOf(listedProjectTakes(snapshot, '', entries).length, 'recording')}</span>
          </button>
          {projects.map((p) => (
            <button
              key={p.id}
              type="button"
              class={p.id === current ? 'project-button chosen' : 'project-button'}
              aria-pressed={p.id === current ? 'true' : 'false'}
              onClick={() => act('open_project', { id: p.id })}
            >
              {p.thumbnail ? <img class="take-thumb" src={convertFileSrc(p.thumbnail)} alt="" /> : <span class="dot" />}
              <span>{p.name}</span>
              <span class="hint">{countOf(p.recordings ?? 0, 'recording')}</span>
            </button>
          ))}
        </div>
        <label class="field">
          Project name
          <input aria-label="Project name" placeholder="Name the project" value={name} onInput={(e) => setName(e.currentTarget.value)} />
        </label>
        <div class="actions">
          <button
            type="button"
            class="btn primary"
            onClick={() =>
              name.trim() ? act('create_project', { name: name.trim() }, () => setName('')) : onError(PROJECT_SENTENCES.noName)
            }
          >
            New project
          </button>
          {project ? (
            <>
              <button
                type="button"
                class="btn secondary"
                onClick={() =>
                  name.trim()
                    ? act('rename_project', { id: project.id, name: name.trim() }, () => setName(''))
                    : onError(PROJECT_SENTENCES.noRename)
                }
              >
                Rename
              </button>
              <button type="button" class="btn secondary" onClick={() => act('trash_project', { id: project.id })}>
                Trash project
              </button>
              <button
                type="button"
                class="btn secondary"
                disabled={!selectedPath}
                title={selectedPath ? 'Assign the Library take to this project' : 'Choose a take in Library first'}
                onClick={() => act('assign', { path: selectedPath, projectId: project.id })}
              >
                Assign take
              </button>
            </>
          ) : null}
        </div>
        <label class="field">
          Brand kit
          <select
            aria-label="Brand kit"
            value={project?.brand_kit_id ?? ''}
            disabled={!project}
            onChange={(e) => act('pick_brand', { projectId: project.id, kitId: e.currentTarget.value })}
          >
            {!project?.brand_kit_id ? <option value="" /> : null}
            {kits.map((k) => (
              <option key={k.id} value={k.id}>
                {k.name}
              </option>
            ))}
          </select>
        </label>
        <p class="hint">Kits are saved under Settings. This chooses one for the project.</p>
      </div>
      <div class="project-card">
        <span class="kicker">Folders</span>
        {project ? <p class="note">{project.name}</p> : null}
        {folders.length === 0 ? <p class="hint">No folders yet.</p> : null}
        {folders.map((f) => {
          const filed = takes.filter((r) => r.folder_id === f.id);
          return (
            <div key={f.id} class="folder-group">
              <strong>{f.name}</strong>
              {filed.length === 0 ? <p class="hint">No takes in this folder.</p> : <TakeList rows={filed} />}
            </div>
          );
        })}
        <div class="folder-group">
          <strong>Not filed</strong>
          {unfiled.length === 0 ? <p class="hint">No unfiled takes.</p> : <TakeList rows={unfiled} />}
        </div>
        <AddFolderForm projectId={groupId} onChange={() => {
          onChange();
          reload();
        }} onError={onError} />
      </div>
    </div>
  );
}
