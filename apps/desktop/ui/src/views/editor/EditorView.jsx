// The Editor view: one take as a small multi-track timeline. Every edit is the
// back end's editor protocol; the view shows the record it answers.
import { useEffect, useRef, useState } from 'preact/hooks';
import { catalogSnapshot, studioCatalog } from '../../api/catalog.js';
import { editorTake, exportEditor } from '../../api/editor.js';
import { listLibrary, takeDurationMs } from '../../api/library.js';
import { errorText } from '../../bridge.js';
import { useFrame } from '../../frame/context.js';
import { STORAGE_KEYS } from '../../lib/storage.js';
import { showError, showStatus } from '../../lib/toasts.js';
import { TakePlayer } from '../../player/TakePlayer.jsx';
import { clockMs } from '../../player/take_text.js';
import { defaultTakeName } from '../library/library_rules.js';
import { clampPreview, clipLabel, readTime, takeOptionLabel, takesOfProject, trackName, waveformSlice } from './editor_rules.js';

const TIME_HINT = 'Use a time like 0:02.0.';
const VIDEO_HIDDEN = 'The video track is hidden. Show it before export.';
const isVideo = (t) => ['video', 'screen', 'display', 'camera'].includes(t.kind);

function readPreviewPx() {
  try {
    const n = Number.parseFloat(localStorage.getItem(STORAGE_KEYS.editorPreviewPx) ?? '');
    return Number.isFinite(n) && n > 0 ? clampPreview(n) : 420;
  } catch {
    return 420;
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
        const known = (snapshot?.projectRecords ?? [])
          .map((p) => ({ id: p.id, name: String(p.name ?? '').trim() }))
          .filter((p) => p.name);
        const live = (Array.isArray(list) ? list : []).filter((e) => !e.trashed);
        live.sort((a, b) => (b.created_unix_ms ?? 0) - (a.created_unix_ms ?? 0));
        setProjects(known);
        setFolders(snapshot?.folders ?? []);
        setEntries(live);
        const newest = live[0];
        const first = newest && known.some((p) => p.id === newest.project_id) ? newest.project_id : '';
        setProject(first);
        const take = takesOfProject(live, first, known)[0];
        setPath(take?.path ?? '');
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
      setDurations((d) => {
        const next = {};
        for (const e of entries) if (d[e.path] > 0) next[e.path] = d[e.path];
        for (const [p, n] of found) if (n > 0) next[p] = n;
        return next;
      });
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
    const clips = answer?.clips ?? [];
    const clip = clips.find((c) => c.id === state.current.clipId) ?? clips[0];
    if (clip) {
      const sameClip = clip.id === state.current.clipId;
      setClipId(clip.id);
      // An answer that leaves the selected clip as it was keeps what the user is typing.
      setTrim((t) =>
        sameClip && t.start === clip.start_ms && t.end === clip.end_ms
          ? t
          : { start: clip.start_ms, end: clip.end_ms, startText: clockMs(clip.start_ms), endText: clockMs(clip.end_ms) },
      );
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
      const captionsAsked = action === 'captions' || (action === 'ask' && /caption/i.test(String(payload.instruction ?? '')));
      if (captionsAsked) {
        showStatus(answer?.captionNote || (answer?.captions > 0 ? 'Captions are on the timeline.' : ''));
      } else if (answer?.note === 'asked') showStatus('Applied on the tracks.');
      else if (answer?.note === 'undone') showStatus('Undone.');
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
    }, 160);
  };

  const ask = async () => {
    await run('scrub', { atMs: playhead }, { seeking: false });
    if (selected.current) run('ask', { instruction });
  };

  const trimByText = () => {
    const start = readTime(trim.startText, trim.start);
    const end = readTime(trim.endText, trim.end);
    if (start == null || end == null || end <= start) {
      showError(TIME_HINT);
      return;
    }
    setTrim({ start, end, startText: clockMs(start), endText: clockMs(end) });
    run('trim', { clipId, startMs: start, endMs: end });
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

  const tracks = record?.tracks ?? [];
  const videoHidden = tracks.some((t) => isVideo(t) && t.hidden);
  const audioHidden = tracks.some((t) => t.kind === 'audio' && t.hidden);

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
  const ordered = selectedClip ? [...clips.filter((c) => c.id !== clipId), selectedClip] : clips;

  const startHandle = (which, lane) => (e) => {
    e.preventDefault();
    e.stopPropagation();
    if (!(D > 0) || !selectedClip) return;
    const id = selectedClip.id;
    let { start, end } = state.current.trim;
    const at = (x) => {
      const r = lane.getBoundingClientRect();
      return Math.round(Math.min(1, Math.max(0, (x - r.left) / (r.width || 1))) * D);
    };
    const move = (ev) => {
      if (which === 'start') start = Math.min(at(ev.clientX), end - 1);
      else end = Math.max(at(ev.clientX), start + 1);
      setTrim({ start, end, startText: clockMs(start), endText: clockMs(end) });
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      if (end > start) run('trim', { clipId: id, startMs: start, endMs: end });
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  const resizeHandle = (
    <div
      class="editor-splitter"
      role="separator"
      aria-orientation="horizontal"
      aria-label="Resize preview"
      aria-valuemin="140"
      aria-valuemax="900"
      aria-valuenow={previewPx}
      tabIndex={0}
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.preventDefault();
        e.currentTarget.setPointerCapture?.(e.pointerId);
        const y0 = e.clientY;
        const h0 = previewPx;
        const move = (ev) => setHeight(h0 + (ev.clientY - y0));
        const up = (ev) => {
          setHeight(h0 + (ev.clientY - y0));
          window.removeEventListener('pointermove', move);
          window.removeEventListener('pointerup', up);
        };
        window.addEventListener('pointermove', move);
        window.addEventListener('pointerup', up);
      }}
      onKeyDown={(e) => {
        if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
        e.preventDefault();
        const step = e.shiftKey ? 48 : 16;
        setHeight(previewPx + (e.key === 'ArrowDown' ? step : -step));
      }}
    />
  );

  const folder = entry && folders.find((f) => f.id === String(entry.folder_id ?? '').trim());
  const removed = record?.removed?.length ?? 0;

  const chooseClip = (id) => {
    const c = clips.find((x) => x.id === id);
    if (!c) return;
    setClipId(c.id);
    setTrim({ start: c.start_ms, end: c.end_ms, startText: clockMs(c.start_ms), endText: clockMs(c.end_ms) });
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
              <div class="editor-dock">
                <span class="editor-playhead" aria-label="Playhead">
                  Playhead {clockMs(playhead)}
                </span>
                <button type="button" class="btn secondary" onClick={() => run('split', { atMs: playhead })}>
                  Split
                </button>
                <button type="button" class="btn secondary" disabled={clips.length <= 1} onClick={() => run('trash', { clipId })}>
                  Trash clip
                </button>
                <button type="button" class="btn secondary" disabled={!(record.undo >= 1)} onClick={() => run('undo', {})}>
                  Undo
                </button>
                <span class="editor-dock-gap" />
                <label class="field">
                  Clip
                  <select value={clipId ?? ''} onChange={(e) => chooseClip(e.currentTarget.value)}>
                    {clips.map((c) => (
                      <option key={c.id} value={c.id}>
                        {clipLabel(c)}
                      </option>
                    ))}
                  </select>
                </label>
                <label class="field time-field">
                  Start
                  <input aria-label="Trim start" inputMode="decimal" placeholder="0:02.0" value={trim.startText} onInput={(e) => setTrim((t) => ({ ...t, startText: e.currentTarget.value }))} />
                </label>
                <label class="field time-field">
                  End
                  <input aria-label="Trim end" inputMode="decimal" placeholder="0:08.0" value={trim.endText} onInput={(e) => setTrim((t) => ({ ...t, endText: e.currentTarget.value }))} />
                </label>
                <button type="button" class="btn secondary" onClick={trimByText}>
                  Trim
                </button>
                <button type="button" class="btn primary editor-export" onClick={exportEdit}>
                  Export
                </button>
              </div>
              <div class="editor-tracks">
                {tracks.map((track) => (
                  <div class={`editor-track${track.hidden ? ' hidden-track' : ''}`} key={track.id}>
                    <button type="button" class="btn secondary" onClick={() => run(track.hidden ? 'show' : 'hide', { track: track.id })}>
                      {track.hidden ? 'Show' : 'Hide'}
                    </button>
                    <div class="track-lane" data-kind={track.kind}>
                      <span class="track-name">{trackName(track, entry?.scene)}</span>
                      {isVideo(track) || (track.kind === 'audio' && record.hasAudio)
                        ? ordered.map((c) => {
                            const label = clipLabel(c);
                            const left = D > 0 ? (c.start_ms / D) * 100 : 0;
                            const width = D > 0 ? Math.max(2, ((c.end_ms - c.start_ms) / D) * 100) : 2;
                            return (
                              <button
                                type="button"
                                key={c.id}
                                class={`editor-clip${c.id === clipId ? ' selected' : ''}${track.kind === 'audio' ? ' audio-clip' : ''}`}
                                style={{ left: `${left}%`, width: `${width}%` }}
                                title={label}
                                aria-label={label}
                                onClick={() => chooseClip(c.id)}
                              >
                                {c.id === clipId ? label : null}
                                {track.kind === 'audio'
                                  ? waveformSlice(record.waveform, c.start_ms, c.end_ms, D).map((p, i) => <i key={i} class="peak" style={{ height: `${Math.max(8, p * 100)}%` }} />)
                                  : null}
                              </button>
                            );
                          })
                        : null}
                      {track.kind === 'video' && selectedClip ? (
                        <>
                          <span
                            class="trim-handle start"
                            role="slider"
                            aria-label="Trim start handle"
                            style={{ left: `${D > 0 ? (trim.start / D) * 100 : 0}%` }}
                            onPointerDown={(e) => startHandle('start', e.currentTarget.parentElement)(e)}
                          />
                          <span
                            class="trim-handle end"
                            role="slider"
                            aria-label="Trim end handle"
                            style={{ left: `${D > 0 ? (trim.end / D) * 100 : 100}%` }}
                            onPointerDown={(e) => startHandle('end', e.currentTarget.parentElement)(e)}
                          />
                        </>
                      ) : null}
                      <span class="lane-playhead" style={{ left: `${D > 0 ? (playhead / D) * 100 : 0}%` }} />
                    </div>
                  </div>
                ))}
              </div>
              <div class="editor-sources">
                <div class="editor-row">
                  <label class="field">
                    Kind
                    <select aria-label="Source kind" value={source.kind} onChange={(e) => setSource((s) => ({ ...s, kind: e.currentTarget.value }))}>
                      <option value="video">Video</option>
                      <option value="audio">Audio</option>
                      <option value="input">Input</option>
                    </select>
                  </label>
                  <label class="field grow">
                    Label
                    <input aria-label="Source label" value={source.label} onInput={(e) => setSource((s) => ({ ...s, label: e.currentTarget.value }))} />
                  </label>
                </div>
                <div class="editor-row">
                  <label class="field grow">
                    Path
                    <input aria-label="Source path" value={source.path} onInput={(e) => setSource((s) => ({ ...s, path: e.currentTarget.value }))} />
                  </label>
                  <button
                    type="button"
                    class="btn secondary"
                    onClick={async () => {
                      await run('add', { kind: source.kind, label: source.label, source: source.path });
                      setSource((s) => ({ ...s, label: '', path: '' }));
                    }}
                  >
                    Add source
                  </button>
                </div>
                <div class="editor-row">
                  <label class="field grow">
                    Ask Grok
                    <input aria-label="Edit instruction" placeholder="split at 0:10" value={instruction} onInput={(e) => setInstruction(e.currentTarget.value)} onKeyDown={(e) => e.key === 'Enter' && ask()} />
                  </label>
                  <button type="button" class="btn secondary" onClick={ask}>
                    Ask
                  </button>
                </div>
              </div>
              <div class="editor-foot">
                <p class="hint">{`${record.captionNote ? `${record.captionNote} ` : ''}These edits are not burned into the file.`}</p>
                <p class="hint">
                  {`${removed} clip${removed === 1 ? '' : 's'} in the editor trash. The media file stays. Ask can trim, split, move the camera bubble, add captions, or hide a source. It does not record, publish, or upload.`}
                </p>
              </div>
            </>
          ) : null}
        </div>
      )}
    </div>
  );
}
