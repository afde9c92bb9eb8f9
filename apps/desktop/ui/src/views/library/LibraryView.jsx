// The Library view: every take grouped by project and folder, with filters,
// names, tags, filing, Trash, captions, sharing, and one take at a time in
// detail with its player.
import { useEffect, useRef, useState } from 'preact/hooks';
import { studioCatalog } from '../../api/catalog.js';
import { copyTakeFile, revealTake } from '../../api/library.js';
import { shareLast } from '../../api/share.js';
import { useFrame } from '../../frame/context.js';
import { useStore } from '../../lib/store.js';
import { showStatus } from '../../lib/toasts.js';
import { TakePlayer } from '../../player/TakePlayer.jsx';
import { DEFAULT_SHARE_BASE } from '../live/go_live_flow.js';
import { CaptionsPanel } from './CaptionsPanel.jsx';
import { TrashPanel } from '../../panels/CatalogPanels.jsx';
import { bumpCatalog, catalogRevision, library, reloadFolders, reloadLibrary, reloadProjects, selectedTake } from './library_store.js';
import {
  displayName,
  eligibleFolders,
  fileName,
  groupEntries,
  matchesFilters,
  pictureAddress,
  projectLabel,
  sceneLabel,
} from './library_rules.js';
import { TakeNameEditor } from '../../panels/TakeNameEditor.jsx';
import { countOf } from '../../lib/plural.js';

function renamed(path, title) {
  library.set((s) => ({ ...s, entries: s.entries.map((e) => (e.path === path ? { ...e, title } : e)) }));
}

// The thumbnails are shown 72 CSS pixels wide: twice that stays sharp on a
// screen of two device pixels per CSS pixel.
const THUMB_WIDTH = 144;

function TakeRow({ entry, picked, onPick, onSelect, report }) {
  const name = displayName(entry);
  return (
    <div class="library-row take-row" role="button" tabIndex={0} onClick={() => onSelect(entry.path)} onKeyDown={(e) => e.key === 'Enter' && e.target === e.currentTarget && onSelect(entry.path)}>
      <input type="checkbox" aria-label={`Select ${name}`} checked={picked} onClick={(e) => e.stopPropagation()} onChange={() => onPick(entry.path)} />
      <span class="col-thumb">
        {entry.thumbnail ? <img class="take-thumb" alt="" src={pictureAddress(entry.thumbnail, THUMB_WIDTH)} /> : <span class="dot" style={{ background: '#e6e6e6' }} />}
      </span>
      <span class="col-name"><TakeNameEditor entry={entry} report={report} onSaved={renamed} /></span>
      <span class="col-scene">{sceneLabel(entry.scene)}</span>
      <span class="col-time" />
      <span class="col-size" />
      <span class="col-file">{fileName(entry.path)}</span>
    </div>
  );
}

export function LibraryView() {
  const frame = useFrame();
  const report = frame.reportError;
  const state = useStore(library);
  const selected = useStore(selectedTake);
  const revision = useStore(catalogRevision);
  const recordingFolder = useStore(frame.storage.store).folder;
  const [picked, setPicked] = useState([]);
  const [filters, setFilters] = useState({ category: '', tag: '', search: '' });
  const [newFolder, setNewFolder] = useState('');
  const [bulkTag, setBulkTag] = useState('');
  const [moveTo, setMoveTo] = useState('');
  const [closed, setClosed] = useState(() => new Set());
  const stage = useRef(null);

  const reload = () => reloadLibrary(report);

  useEffect(() => {
    reload();
    reloadFolders(report);
  }, []);
  useEffect(() => {
    if (revision === 0) return;
    reloadFolders(report);
    reloadProjects();
  }, [revision]);
  useEffect(() => setClosed(new Set()), [state.folders]);
  useEffect(() => {
    stage.current?.closest('main')?.scrollTo?.(0, 0);
  }, [selected]);

  const { entries, projectNames, folders, categories } = state;
  const entry = selected ? entries.find((e) => e.path === selected) : null;
  const select = (path) => selectedTake.set(path);
  const eligible = eligibleFolders(folders, projectNames);
  const folderLabel = (f) => `${projectLabel(f, projectNames)} · ${f.name}`;

  const addFolder = async () => {
    const name = newFolder.trim();
    if (!name) return;
    try {
      await studioCatalog('add_folder', { name, projectId: state.currentProject });
    } catch (error) {
      report(error);
      return;
    }
    setNewFolder('');
    reloadFolders(report);
  };

  // One catalog action per picked take, in pick order; the first failure
  // stops the rest, and the view reloads either way so no row shows a stale state.
  const eachPicked = async (action, payload) => {
    let failed = false;
    for (const path of picked) {
      try {
        await studioCatalog(action, { path, ...payload });
      } catch (error) {
        report(error);
        failed = true;
        break;
      }
    }
    bumpCatalog();
    await reload();
    return !failed;
  };
  const tagSelected = async () => {
    const tag = bulkTag.trim();
    if (!tag) return;
    if (await eachPicked('add_tag', { tag })) setBulkTag('');
  };
  const moveSelected = () => moveTo && eachPicked('file_take', { folderId: moveTo });
  const trashSelected = async () => {
    if (await eachPicked('trash_take', {})) setPicked([]);
  };

  const fileSelected = async (folderId) => {
    if (!selected) return;
    try {
      await studioCatalog('file_take', { path: selected, folderId });
    } catch (error) {
      report(error);
    }
    reload();
  };
  const trashSelectedTake = async () => {
    if (!selected) return;
    try {
      await studioCatalog('trash_take', { path: selected });
    } catch (error) {
      report(error);
      return;
    }
    selectedTake.set(null);
    bumpCatalog();
    reload();
  };

  const share = async () => {
    const flow = frame.goLive;
    if (!selected || !flow) return;
    let baseUrl = flow.state.baseUrl.trim();
    if (!baseUrl) {
      baseUrl = DEFAULT_SHARE_BASE;
      flow.setShareField('baseUrl', baseUrl);
    }
    try {
      const link = await shareLast({ baseUrl, token: flow.state.token, email: flow.state.email, path: selected });
      flow.set({ watchLink: String(link ?? '') });
    } catch (error) {
      report(error);
    }
  };

  const togglePick = (path) => setPicked((list) => (list.includes(path) ? list.filter((p) => p !== path) : [...list, path]));
  const rows = (list) =>
    list.map((e) => <TakeRow key={e.path} entry={e} picked={picked.includes(e.path)} onPick={togglePick} onSelect={select} report={report} />);

  const newFolderControls = (
    <div class="new-folder">
      <input aria-label="New folder name" placeholder="New folder" value={newFolder} onInput={(e) => setNewFolder(e.currentTarget.value)} onKeyDown={(e) => e.key === 'Enter' && addFolder()} />
      <button type="button" class="btn secondary" onClick={addFolder}>
        New folder
      </button>
      <span class="note">New folder in {projectNames.get(state.currentProject) ?? 'Quick takes'}</span>
    </div>
  );

  const shown = entries.filter((e) => matchesFilters(e, filters));
  const groups = groupEntries(shown, projectNames, folders);

  return (
    <div class="view library-view" ref={stage}>
      {entry ? (
        <header class="top">
          <div class="title">
            <button type="button" class="btn secondary" onClick={() => selectedTake.set(null)}>
              Back to Library
            </button>
            <h1>
              <TakeNameEditor entry={entry} report={report} onSaved={renamed} />
            </h1>
          </div>
          {newFolderControls}
        </header>
      ) : (
        <header class="top">
          <div class="title">
            <h1>Library</h1>
            <p>A take sits in one project, and in one folder or not filed.</p>
            {recordingFolder ? (
              <button type="button" class="link recording-to" onClick={() => frame.showView('settings')}>
                {`Recording to ${recordingFolder}`}
              </button>
            ) : null}
          </div>
          {newFolderControls}
        </header>
      )}

      {entry ? null : (
        <div class="filter-row">
          <label>
            Category{' '}
            <select aria-label="Category" value={filters.category} onChange={(e) => setFilters((f) => ({ ...f, category: e.currentTarget.value }))}>
              <option value="">All categories</option>
              {categories.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.name}
                </option>
              ))}
            </select>
          </label>
          <input aria-label="Tag" placeholder="Tag" value={filters.tag} onInput={(e) => setFilters((f) => ({ ...f, tag: e.currentTarget.value }))} />
          <input aria-label="Search transcripts" placeholder="Search transcripts" value={filters.search} onInput={(e) => setFilters((f) => ({ ...f, search: e.currentTarget.value }))} />
          <input aria-label="Bulk tag" placeholder="Tag the selected takes" value={bulkTag} onInput={(e) => setBulkTag(e.currentTarget.value)} />
          <button type="button" class="btn secondary" disabled={picked.length === 0 || !bulkTag.trim()} onClick={tagSelected}>
            Tag selected
          </button>
          <select aria-label="Move to folder" value={moveTo} onChange={(e) => setMoveTo(e.currentTarget.value)}>
            <option value="">Move to folder</option>
            {eligible.map((f) => (
              <option key={f.id} value={f.id}>
                {folderLabel(f)}
              </option>
            ))}
          </select>
          <button type="button" class="btn secondary" disabled={picked.length === 0 || !moveTo} onClick={moveSelected}>
            Move selected
          </button>
          <button type="button" class="btn secondary" disabled={picked.length === 0} onClick={trashSelected}>
            Trash selected
          </button>
        </div>
      )}

      {entry ? null : <TrashPanel report={report} onChange={reload} />}

      {entry ? (
        <div class="library-detail">
          {/* The picture first, with its scrub bar and transport on the first screen. */}
          <TakePlayer path={entry.path} recordedAt={entry.created_unix_ms || undefined} bracketKeys />
          <div class="chips">
            <button type="button" class="btn secondary" onClick={() => revealTake(entry.path).catch(report)}>
              Show in folder
            </button>
            <button
              type="button"
              class="btn secondary"
              onClick={() =>
                copyTakeFile(entry.path).then(
                  () => showStatus('Copied the take'),
                  (e) => report(e),
                )
              }
            >
              Copy file
            </button>
            <button type="button" class="btn secondary" onClick={trashSelectedTake}>
              Move to Trash
            </button>
          </div>
          <div class="chips folder-chips">
            {eligible.map((f) => (
              <button type="button" key={f.id} class="chip" onClick={() => fileSelected(f.id)}>
                File in {folderLabel(f)}
              </button>
            ))}
          </div>
        </div>
      ) : (
        <div class="library-list">
          <div class="library-row header">
            <span class="col-pick" />
            <span class="col-thumb" />
            <span class="col-name">TAKE</span>
            <span class="col-scene">SCENE</span>
            <span class="col-time">TIME</span>
            <span class="col-size">SIZE</span>
            <span class="col-file">FILE</span>
          </div>
          {groups.map((g) => (
            <section class="library-group" key={g.id || 'quick'}>
              <h2 class="library-section-heading">{`${g.name} · ${countOf(g.entries.length, 'take')}`}</h2>
              {g.folders.map(({ folder, entries: filed }) => {
                const open = !closed.has(folder.id);
                return (
                  <div class="library-folder" key={folder.id}>
                    <button
                      type="button"
                      class="folder-row"
                      aria-expanded={open ? 'true' : 'false'}
                      onClick={() =>
                        setClosed((s) => {
                          const next = new Set(s);
                          if (open) next.add(folder.id);
                          else next.delete(folder.id);
                          return next;
                        })
                      }
                    >
                      <span class="dot" style={{ background: open ? '#f5c400' : '#e6e6e6' }} />
                      <span class="folder-name">{folder.name}</span>
                      <span class="note">{`${open ? 'Open' : 'Closed'} · ${countOf(filed.length, 'take')}`}</span>
                    </button>
                    {open ? rows(filed) : null}
                  </div>
                );
              })}
              {g.notFiled.length ? (
                <div class="library-folder not-filed">
                  <h3 class="folder-row">
                    <span class="dot" />
                    Not filed <span class="note">{countOf(g.notFiled.length, 'take')}</span>
                  </h3>
                  {rows(g.notFiled)}
                </div>
              ) : null}
            </section>
          ))}
          <p class="note">File the selected take into a folder, then share that take through the desktop exchange.</p>
        </div>
      )}
      <CaptionsPanel path={selected} report={report} onChange={reload} />

      <footer class="library-footer">
        <div class="clock library-clock">{entry ? fileName(entry.path) : 'No take selected'}</div>
        <div class="note">{entry ? sceneLabel(entry.scene, { raw: false }) : ''}</div>
        <button type="button" class="btn primary" disabled={!entry} title={entry ? undefined : 'Choose a take to share'} onClick={share}>
          Share
        </button>
      </footer>
    </div>
  );
}
