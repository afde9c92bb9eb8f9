// The Editor view: one take as a small multi-track timeline. Every edit is the
// back end's editor protocol; the view shows the record it answers. Its rules
// are in editor_model.js; the dock, the tracks and the source fields are
// small parts beside it.
import { useEffect, useRef, useState } from 'preact/hooks';
import { catalogSnapshot, studioCatalog } from '../../api/catalog.js';
import { editorTake, exportEditor } from '../../api/editor.js';
import { listLibrary, takeDurationMs } from '../../api/library.js';
import { errorText } from '../../bridge.js';
import { useFrame } from '../../frame/context.js';
import { STORAGE_KEYS } from '../../lib/storage.js';
import { showError, showStatus } from '../../lib/toasts.js';
import { TakePlayer } from '../../player/TakePlayer.jsx';
import { defaultTakeName } from '../library/library_rules.js';
import { EditorDock } from './EditorDock.jsx';
import {
  PREVIEW_PX,
  SCRUB_REST_MS,
  TIME_HINT,
  VIDEO_HIDDEN,
  answerNote,
  dragTrim,
  hiddenKinds,
  laneMs,
  mergeDurations,
  openingListing,
  recordSelection,
  trashNote,
  trimOf,
  typedTrim,
} from './editor_model.js';
import { clampPreview, takeOptionLabel, takesOfProject } from './editor_rules.js';
import { EditorSources } from './EditorSources.jsx';
import { EditorSplitter } from './EditorSplitter.jsx';
import { EditorTracks } from './EditorTracks.jsx';

function readPreviewPx() {
  try {
    const n = Number.parseFloat(localStorage.getItem(STORAGE_KEYS.editorPreviewPx) ?? '');
    return Number.isFinite(n) && n > 0 ? clampPreview(n) : PREVIEW_PX;
  } catch {
    return PREVIEW_PX;
  }
}

export function EditorView() {
  const frame = useFrame();
  const report = frame.reportError;
  const [entries, setEntries] = useState([]);
  const [projects, setProjects] = useState([]);
  const [folders, setFolders] = useState([]);
  const [project, setProject] = useState('');
  const [path, setPath] = useState('');
  const [record, setRecord] = useState(null);
  const [playhead, setPlayhead] = useState(0);
  const [seek, setSeek] = useState(null);
  const [clipId, setClipId] = useState(null);
  const [trim, setTrim] = useState({ start: 0, end: 0, startText: '0:00.0', endText: '0:00.0' });
  const [durations, setDurations] = useState({});
  const [name, setName] = useState('');
  const [source, setSource] = useState({ kind: 'input', label: '', path: '' });
  const [instruction, setInstruction] = useState('');
  const [previewPx, setPreviewPx] = useState(readPreviewPx);
  const scrubTimer = useRef(null);
  const selected = useRef(path);
  selected.current = path;
  // Editor actions go out one after another, so the back end never runs an
  // edit of a take before the take's opening.
  const queue = useRef(Promise.resolve());
  const send = (take, action, payload) => {
    const next = queue.current.then(() => editorTake(take, action, payload));
    queue.current = next.catch(() => {});
    return next;
  };
  const state = useRef({});
  state.current = { record, clipId, trim, playhead };

  const cancelScrub = () => {
    if (scrubTimer.current !== null) clearTimeout(scrubTimer.current);
    scrubTimer.current = null;
  };

  useEffect(() => {
    Promise.all([listLibrary(), catalogSnapshot()]).then(
      ([list, snapshot]) => {
        const opening = openingListing(list, snapshot);
        setProjects(opening.projects);
        setFolders(opening.folders);
        setEntries(opening.entries);
        setProject(opening.project);
        setPath(opening.path);
      },
      (error) => report(error),
    );
    return cancelScrub;
  }, []);

  // Durations of the listed takes, probed once each.
  const listed = entries.map((e) => e.path).join('\n');
  useEffect(() => {
    let current = true;
    const missing = entries.filter((e) => !(durations[e.path] > 0));
    Promise.all(missing.map((e) => takeDurationMs(e.path).then((n) => [e.path, Number(n) || 0], () => [e.path, 0]))).then((found) => {
      if (!current) return;
      setDurations((d) => mergeDurations(d, entries, found));
    });
    return () => {
      current = false;
    };
  }, [listed]);

  const applyRecord = (answer, seeking) => {
    setRecord(answer);
    if (seeking) {
      setPlayhead(answer?.playheadMs ?? 0);
      setSeek(answer?.playheadMs ?? 0);
    }
    const clipBefore = state.current.clipId;
    const clips = answer?.clips ?? [];
    const clip = clips.find((c) => c.id === clipBefore) ?? clips[0];
    if (clip) {
      setClipId(clip.id);
      setTrim((t) => recordSelection(answer, clipBefore, t).trim);
    }
  };

  const entry = entries.find((e) => e.path === path) ?? null;
  const projectName = projects.find((p) => p.id === project)?.name ?? 'Quick takes';

  useEffect(() => {
    cancelScrub();
    setName(String(entry?.title ?? '').trim());
    // The dock waits for this take's own record.
    setRecord(null);
    if (!path) return;
    const asked = path;
    send(asked, 'open', { project: projectName }).then(
      (answer) => selected.current === asked && applyRecord(answer, true),
      (error) => selected.current === asked && report(error),
    );
  }, [path]);

  const run = async (action, payload, { seeking = true } = {}) => {
    const asked = selected.current;
    if (!asked) return;
    try {
      const answer = await send(asked, action, payload);
      if (selected.current !== asked) return;
      applyRecord(answer, seeking);
      const note = answerNote(action, payload, answer);
      if (note !== null) showStatus(note);
    } catch (error) {
      report(error);
    }
  };

  const scrubbed = (ms) => {
    setPlayhead(ms);
    cancelScrub();
    const asked = selected.current;
    scrubTimer.current = setTimeout(() => {
      scrubTimer.current = null;
      if (selected.current === asked) run('scrub', { atMs: ms }, { seeking: false });
    }, SCRUB_REST_MS);
  };

  const ask = async () => {
    await run('scrub', { atMs: playhead }, { seeking: false });
    if (selected.current) run('ask', { instruction });
  };

  const trimByText = () => {
    const typed = typedTrim(trim);
    if (!typed) {
      showError(TIME_HINT);
      return;
    }
    setTrim(trimOf(typed.start, typed.end));
    run('trim', { clipId, startMs: typed.start, endMs: typed.end });
  };

  const rename = async () => {
    const asked = path;
    const title = name.trim();
    try {
      await studioCatalog('rename_take', { path: asked, title });
    } catch (error) {
      report(error);
      return;
    }
    if (selected.current !== asked) return;
    setEntries((list) => list.map((e) => (e.path === asked ? { ...e, title } : e)));
    setName(title);
    showStatus(title ? 'Name saved. The file stays where it is.' : 'Name cleared. The file stays where it is.');
  };

  const { videoHidden, audioHidden } = hiddenKinds(record?.tracks ?? []);

  const exportEdit = async () => {
    if (videoHidden) {
      showError(VIDEO_HIDDEN);
      return;
    }
    try {
      const file = await exportEditor(path);
      showStatus(`Exported ${errorText(file)}. Hiding audio leaves the sound in the file.`);
    } catch (error) {
      report(error);
    }
  };

  const setHeight = (px) => {
    const h = clampPreview(px);
    setPreviewPx(h);
    try {
      localStorage.setItem(STORAGE_KEYS.editorPreviewPx, String(h));
    } catch {
      // The height stays for this opening only.
    }
  };

  const D = record?.durationMs || durations[path] || 0;
  const takes = takesOfProject(entries, project, projects);
  const clips = record?.clips ?? [];
  const selectedClip = clips.find((c) => c.id === clipId) ?? null;

  const startHandle = (which, lane) => (e) => {
    e.preventDefault();
    e.stopPropagation();
    if (!(D > 0) || !selectedClip) return;
    const id = selectedClip.id;
    let { start, end } = state.current.trim;
    const move = (ev) => {
      ({ start, end } = dragTrim(which, laneMs(ev.clientX, lane.getBoundingClientRect(), D), start, end));
      setTrim(trimOf(start, end));
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      if (end > start) run('trim', { clipId: id, startMs: start, endMs: end });
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  const resizeHandle = <EditorSplitter previewPx={previewPx} setHeight={setHeight} />;

  const folder = entry && folders.find((f) => f.id === String(entry.folder_id ?? '').trim());
  const removed = record?.removed?.length ?? 0;

  const chooseClip = (id) => {
    const c = clips.find((x) => x.id === id);
    if (!c) return;
    setClipId(c.id);
    setTrim(trimOf(c.start_ms, c.end_ms));
  };

  // One screen: the player beside the take and source fields, the editing
  // toolbar with the clip fields under it, then the tracks.
  return (
    <div class="view editor-view" style={{ '--editor-preview': `${previewPx}px` }}>
      <header class="top">
        <div class="title">
          <h1>Editor</h1>
          <p>Video, audio, and input tracks for this project. Trash keeps the file.</p>
        </div>
        <label class="field editor-project">
          <span class="kicker">PROJECT</span>
          <select
            aria-label="Project"
            value={project}
            onChange={(e) => {
              const next = e.currentTarget.value;
              setProject(next);
              const list = takesOfProject(entries, next, projects);
              if (!list.some((t) => t.path === path)) setPath(list[0]?.path ?? '');
            }}
          >
            <option value="">Quick takes</option>
            {projects.map((p) => (
              <option key={p.id} value={p.id}>
                {p.name}
              </option>
            ))}
          </select>
        </label>
      </header>
      {takes.length === 0 ? (
        <p class="note">{project ? 'This project has no takes yet.' : 'No quick takes yet.'}</p>
      ) : (
        <div class={`editor-layout${path && record ? ' with-record' : ''}`}>
          <div class="editor-take">
            <span class="note">{folder ? `Folder · ${folder.name}` : 'Not filed'}</span>
            <label class="field">
              Take
              <select aria-label="Take" value={path} onChange={(e) => setPath(e.currentTarget.value)}>
                {takes.map((t) => (
                  <option key={t.path} value={t.path}>
                    {takeOptionLabel(t, t.path === path && record?.durationMs ? record.durationMs : durations[t.path] ?? 0)}
                  </option>
                ))}
              </select>
            </label>
            <div class="editor-row">
              <label class="field grow">
                Name
                <input aria-label="Take name" placeholder="Display name" value={name} onInput={(e) => setName(e.currentTarget.value)} onKeyDown={(e) => e.key === 'Enter' && rename()} />
              </label>
              <button type="button" class="btn secondary" onClick={rename}>
                Rename
              </button>
            </div>
          </div>
          {path && record ? (
            <>
              <div class="editor-player">
                {videoHidden ? <p class="note">The video track is hidden.</p> : null}
                <TakePlayer
                  path={path}
                  title={entry ? takeOptionLabel(entry, D) : defaultTakeName({ path })}
                  seek={seek}
                  muted={audioHidden}
                  pictureHidden={videoHidden}
                  onTime={setPlayhead}
                  onScrub={scrubbed}
                  afterFrame={resizeHandle}
                />
              </div>
              <EditorDock
                playhead={playhead}
                clips={clips}
                clipId={clipId}
                trim={trim}
                setTrim={setTrim}
                canUndo={record.undo >= 1}
                run={run}
                chooseClip={chooseClip}
                trimByText={trimByText}
                exportEdit={exportEdit}
              />
              <EditorTracks record={record} scene={entry?.scene} D={D} clipId={clipId} trim={trim} playhead={playhead} run={run} chooseClip={chooseClip} startHandle={startHandle} />
              <EditorSources run={run} source={source} setSource={setSource} instruction={instruction} setInstruction={setInstruction} ask={ask} />
              <div class="editor-foot">
                <p class="hint">{`${record.captionNote ? `${record.captionNote} ` : ''}These edits are not burned into the file.`}</p>
                <p class="hint">{trashNote(removed)}</p>
              </div>
            </>
          ) : null}
        </div>
      )}
    </div>
  );
}
