// The take player: plays a library take from the loopback media server, shows
// its recorded clicks, drags and keys as markers on the scrub bar, edits and
// undoes click zooms, previews zooms and motion on the picture, and offers
// trim handles to the hosts that ask for them.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { takeMediaUrl } from '../api/library.js';
import { applyTakeZoom, removeTakeZoom, saveTakeEvents, takeClickEvents, takeMotionSpec } from '../api/take.js';
import { showError, showStatus } from '../lib/toasts.js';
import { motionState, overlayStyle, previewStyle } from './motion_preview.js';
import { MAGNITUDE, ZOOM_DURATION, commitNumber, fieldText } from './number_field_model.js';
import {
  clockMs,
  clockSeconds,
  describeMarker,
  isZoomed,
  keyLabel,
  kindLabel,
  markerClass,
  markerLanes,
  nearestMarker,
  recordedText,
  stepMarker,
  stepText,
  zoomValues,
} from './take_text.js';

export const CANNOT_PLAY = 'This take cannot play here. The file is still in the library.';
const EASINGS = ['linear', 'ease-in', 'ease-out', 'ease-in-out'];
const SPEEDS = [0.5, 1, 1.5, 2];

const isTextTarget = (el) =>
  !!el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT' || el.getAttribute?.('role') === 'listbox' || el.isContentEditable);

const copyEvents = (list) => list.map((e) => ({ ...e, zoom: e.zoom && typeof e.zoom === 'object' ? { ...e.zoom } : e.zoom }));

function MarkerCard({ marker, media, idPrefix = 'marker-tip-', bracketKeys, onSeek, onZoomHere, onEnter, onLeave }) {
  const still = useRef(null);
  const time = (Number(marker.time_ms) || 0) / 1000;
  const key = marker.kind === 'key';
  return (
    <div
      id={`${idPrefix}${marker.id}`}
      role="tooltip"
      class="marker-card"
      onMouseEnter={onEnter}
      onMouseLeave={onLeave}
      onClick={onSeek ? () => onSeek(marker) : undefined}
    >
      {media ? (
        <video
          ref={still}
          class="marker-still"
          src={media}
          muted
          playsInline
          preload="auto"
          onLoadedMetadata={(e) => {
            const v = e.currentTarget;
            v.pause();
            v.currentTime = Math.min(time, Number.isFinite(v.duration) ? v.duration : time);
          }}
        />
      ) : null}
      <span class="marker-kind">{kindLabel(marker)}</span>
      <span class="marker-time">{clockMs(marker.time_ms)}</span>
      {!key ? <span>Z to zoom</span> : null}
      {bracketKeys ? <span>[ previous click, ] next click</span> : null}
      {!key && onZoomHere ? (
        <span
          class="zoom-here"
          role="button"
          tabIndex={0}
          onClick={(e) => {
            e.stopPropagation();
            onZoomHere(marker);
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter' || e.key === ' ') {
              e.preventDefault();
              e.stopPropagation();
              onZoomHere(marker);
            }
          }}
        >
          Zoom here
        </span>
      ) : null}
    </div>
  );
}
export { MarkerCard };

export function TakePlayer(props) {
  const { path, title, recordedAt, inMs, outMs, onTrim, bracketKeys, seek, muted, muteControl, pictureHidden, afterFrame } = props;
  const latest = useRef(props);
  latest.current = props;
  const video = useRef(null);
  const scrub = useRef(null);
  const reverseTimer = useRef(null);
  const currentPath = useRef(path);
  currentPath.current = path;

  const [media, setMedia] = useState('');
  const [current, setCurrent] = useState(0);
  const [duration, setDuration] = useState(0);
  const [frame, setFrame] = useState({ w: 0, h: 0 });
  const [playing, setPlaying] = useState(false);
  const [shuttle, setShuttle] = useState(0);
  const [speed, setSpeed] = useState(1);
  const [volume, setVolume] = useState(1);
  const [userMute, setUserMute] = useState(false);
  const [events, setEvents] = useState([]);
  const [instances, setInstances] = useState([]);
  const [selectedId, setSelectedId] = useState(null);
  const [hoveredId, setHoveredId] = useState(null);
  const [step, setStep] = useState(null);
  const [editor, setEditor] = useState({ magnitude: 1, duration: 800, easing: 'ease-in-out' });
  // The zoom editor's number fields as typed; null once committed.
  const [drafts, setDrafts] = useState({ magnitude: null, duration: null });
  const [filters, setFilters] = useState({ click: true, drag: true, key: true });
  const [undo, setUndo] = useState([]);
  const [scrubWidth, setScrubWidth] = useState(0);
  const undoRef = useRef([]);

  const visible = useMemo(() => events.filter((e) => filters[markerClass(e.kind)]), [events, filters]);
  const selected = visible.find((e) => e.id === selectedId) ?? null;

  const stopReverse = () => {
    if (reverseTimer.current !== null) clearInterval(reverseTimer.current);
    reverseTimer.current = null;
  };

  // Loading: the media address, the clicks and the motion spec of the take.
  useEffect(() => {
    stopReverse();
    setMedia('');
    setCurrent(0);
    setDuration(0);
    setPlaying(false);
    setFrame({ w: 0, h: 0 });
    setShuttle(0);
    setEvents([]);
    setSelectedId(null);
    setStep(null);
    setUndo([]);
    setInstances([]);
    if (!path) return undefined;
    takeMediaUrl(path).then(
      (url) => currentPath.current === path && setMedia(String(url ?? '')),
      () => currentPath.current === path && showError(CANNOT_PLAY),
    );
    takeClickEvents(path).then(
      (list) => currentPath.current === path && setEvents(Array.isArray(list) ? list : []),
      () => currentPath.current === path && setEvents([]),
    );
    return stopReverse;
  }, [path]);

  // The motion preview follows every zoom edit.
  useEffect(() => {
    if (!path) return;
    takeMotionSpec(path).then(
      (spec) => currentPath.current === path && setInstances(Array.isArray(spec?.instances) ? spec.instances : []),
      () => currentPath.current === path && setInstances([]),
    );
  }, [path, events]);

  // The zoom editor shows the selected marker's zoom.
  useEffect(() => {
    const z = zoomValues(events.find((e) => e.id === selectedId));
    setEditor({ magnitude: z.magnitude, duration: z.duration_ms, easing: z.easing });
    setDrafts({ magnitude: null, duration: null });
  }, [selectedId, events]);

  // The scrub bar's width places the marker lanes.
  useEffect(() => {
    const el = scrub.current;
    if (!el || typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(() => setScrubWidth(el.clientWidth));
    observer.observe(el);
    setScrubWidth(el.clientWidth);
    return () => observer.disconnect();
  }, [path, events.length]);

  // The host's seek target.
  useEffect(() => {
    const v = video.current;
    if (!v || seek == null || !Number.isFinite(Number(seek))) return;
    let target = Math.max(0, Number(seek) / 1000);
    if (Number.isFinite(v.duration) && v.duration > 0) target = Math.min(target, v.duration);
    if (Math.abs(v.currentTime - target) >= 0.05) {
      v.currentTime = target;
      setCurrent(target);
    }
  }, [seek, media]);

  // The clock follows the picture on every frame while it plays.
  useEffect(() => {
    if (!playing) return undefined;
    let id = requestAnimationFrame(function tick() {
      if (video.current) setCurrent(video.current.currentTime);
      id = requestAnimationFrame(tick);
    });
    return () => cancelAnimationFrame(id);
  }, [playing]);

  const timeMs = Math.round(current * 1000);
  const motion = useMemo(() => motionState(instances, events, frame.w, frame.h, timeMs), [instances, events, frame, timeMs]);

  const playAt = (rate) => {
    const v = video.current;
    if (!v) return;
    stopReverse();
    setShuttle(rate);
    v.playbackRate = rate;
    setSpeed(rate);
    v.play().catch(() => showError(CANNOT_PLAY));
  };
  const pause = () => {
    stopReverse();
    setShuttle(0);
    video.current?.pause();
  };
  const runBackwards = (rate) => {
    const v = video.current;
    if (!v) return;
    v.pause();
    stopReverse();
    setShuttle(-rate);
    reverseTimer.current = setInterval(() => {
      const next = Math.max(0, v.currentTime - rate / 20);
      v.currentTime = next;
      setCurrent(next);
      if (next <= 0) {
        stopReverse();
        setShuttle(0);
      }
    }, 50);
  };
  const seekTo = (s) => {
    const v = video.current;
    if (!v) return;
    const upper = Number.isFinite(v.duration) && v.duration > 0 ? v.duration : s;
    const t = Math.min(Math.max(0, s), upper);
    v.currentTime = t;
    setCurrent(t);
    latest.current.onScrub?.(Math.round(t * 1000));
  };
  const goToMarker = (m, withStep) => {
    setSelectedId(m.id);
    setStep(withStep ? stepText(visible, m.id) : null);
    seekTo((Number(m.time_ms) || 0) / 1000);
  };

  // Zoom edits, each undoable.
  const applyZoom = async (id, magnitude, durationMs, easing, { quiet = false } = {}) => {
    const snapshot = copyEvents(events);
    setUndo((u) => [...u, snapshot]);
    try {
      const list = await applyTakeZoom(path, id, magnitude, durationMs, easing);
      if (currentPath.current !== path) return false;
      setEvents(Array.isArray(list) ? list : []);
      if (!quiet) setSelectedId(id);
      return true;
    } catch (error) {
      setUndo((u) => u.filter((s) => s !== snapshot));
      showError(String(error));
      return false;
    }
  };
  const zoomHere = (m) => {
    if (isZoomed(m)) return;
    const z = zoomValues(m);
    applyZoom(m.id, z.magnitude, z.duration_ms, z.easing, { quiet: true });
  };
  const removeZoom = async (id) => {
    const snapshot = copyEvents(events);
    setUndo((u) => [...u, snapshot]);
    try {
      const list = await removeTakeZoom(path, id);
      if (currentPath.current !== path) return false;
      setEvents(Array.isArray(list) ? list : []);
      setSelectedId(id);
      return true;
    } catch (error) {
      setUndo((u) => u.filter((s) => s !== snapshot));
      showError(String(error));
      return false;
    }
  };
  const undoZoom = async () => {
    const stack = undoRef.current;
    if (!stack.length) return;
    const snapshot = stack[stack.length - 1];
    setUndo(stack.slice(0, -1));
    try {
      const list = await saveTakeEvents(path, snapshot);
      if (currentPath.current === path) setEvents(Array.isArray(list) ? list : []);
    } catch (error) {
      setUndo((u) => [...u, snapshot]);
      showError(String(error));
    }
  };
  // The zoom editor's values with the fields' typed text taken as if they were left.
  const committedZoom = () => ({
    ...editor,
    magnitude: drafts.magnitude === null ? editor.magnitude : commitNumber(drafts.magnitude, editor.magnitude, MAGNITUDE),
    duration: drafts.duration === null ? editor.duration : commitNumber(drafts.duration, editor.duration, ZOOM_DURATION),
  });
  const commitZoomField = (name) => {
    if (drafts[name] === null) return;
    const z = committedZoom();
    setEditor((e) => ({ ...e, [name]: z[name] }));
    setDrafts((d) => ({ ...d, [name]: null }));
  };
  const toggleNearestZoom = async () => {
    const m = nearestMarker(visible, timeMs);
    if (!m) return;
    if (isZoomed(m)) {
      if (await removeZoom(m.id)) showStatus(`Zoom off. ${describeMarker(m)}`);
      return;
    }
    const typed = committedZoom();
    const z = m.id === selectedId ? { magnitude: typed.magnitude, duration_ms: typed.duration, easing: typed.easing } : zoomValues(m);
    if (await applyZoom(m.id, z.magnitude, z.duration_ms, z.easing)) showStatus(`Zoom on. ${describeMarker(m)}`);
  };

  // The keys act on the latest state through this object.
  const keys = useRef({});
  keys.current = { playing, shuttle, visible, timeMs, selectedId, bracketKeys, playAt, pause, runBackwards, seekTo, goToMarker, toggleNearestZoom, undoZoom };
  undoRef.current = undo;

  useEffect(() => {
    const onKey = (e) => {
      const k = keys.current;
      if (isTextTarget(e.target) || e.metaKey || e.ctrlKey || e.altKey) return;
      const v = video.current;
      if (!v) return;
      const handled = () => e.preventDefault();
      switch (e.key) {
        case ' ': {
          const t = e.target;
          if (t && (t.tagName === 'BUTTON' || t.tagName === 'A' || t.getAttribute?.('role') === 'button')) return;
          handled();
          if (v.paused) k.playAt(1);
          else k.pause();
          return;
        }
        case 'k':
        case 'K':
          handled();
          k.pause();
          return;
        case 'l':
        case 'L':
          handled();
          k.playAt(k.shuttle > 0 ? Math.min(4, k.shuttle * 2) : 1);
          return;
        case 'j':
        case 'J':
          handled();
          k.runBackwards(k.shuttle < 0 ? Math.min(4, -k.shuttle * 2) : 1);
          return;
        case 'ArrowLeft':
        case 'ArrowRight': {
          handled();
          const m = stepMarker(k.visible, k.timeMs, e.key === 'ArrowLeft' ? -1 : 1, k.selectedId);
          if (m) k.goToMarker(m, false);
          return;
        }
        case '[':
        case ']': {
          if (!k.bracketKeys) return;
          handled();
          const m = stepMarker(k.visible, k.timeMs, e.key === '[' ? -1 : 1, k.selectedId);
          if (m) k.goToMarker(m, true);
          return;
        }
        case ',':
        case '.':
          if (!v.paused) return;
          handled();
          k.seekTo(v.currentTime + (e.key === ',' ? -1 : 1) / 30);
          return;
        case 'z':
        case 'Z':
          if (e.shiftKey) return;
          handled();
          if (!e.repeat) k.toggleNearestZoom();
          return;
        default:
      }
    };
    const onUndo = (e) => {
      if ((e.key !== 'z' && e.key !== 'Z') || !(e.metaKey || e.ctrlKey) || e.shiftKey || e.altKey) return;
      if (isTextTarget(document.activeElement) || isTextTarget(e.target)) return;
      if (!undoRef.current.length) return;
      e.preventDefault();
      e.stopPropagation();
      keys.current.undoZoom();
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('keydown', onUndo, true);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('keydown', onUndo, true);
    };
  }, []);

  // Trim handles follow the pointer over the whole window.
  const startTrim = (which) => (e) => {
    e.preventDefault();
    e.stopPropagation();
    const bar = scrub.current;
    const toMs = (x) => {
      const r = bar.getBoundingClientRect();
      if (!r.width) return 0;
      return Math.round(Math.min(1, Math.max(0, (x - r.left) / r.width)) * duration * 1000);
    };
    const move = (x) => {
      const p = latest.current;
      const a = Number(p.inMs) || 0;
      const b = Number(p.outMs) > 0 ? Number(p.outMs) : Math.round(duration * 1000);
      const at = toMs(x);
      if (which === 'in') p.onTrim(Math.min(at, b), b);
      else p.onTrim(a, Math.max(at, a));
    };
    move(e.clientX);
    const onMove = (ev) => move(ev.clientX);
    const onUp = () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
  };

  const { lanes, count } = markerLanes(visible, duration * 1000, scrubWidth);
  const known = frame.w > 1 && frame.h > 1;
  const aspect = known ? `${frame.w} / ${frame.h}` : '16 / 9';
  // The same ratio as a number, for hosts that fit the frame to a height.
  const ratio = String(known ? frame.w / frame.h : 16 / 9);
  const picture = previewStyle(events, motion, frame.w, frame.h, timeMs) ?? {};
  const recorded = recordedAt != null ? recordedText(recordedAt) : '';
  const nearest = nearestMarker(visible, timeMs);
  const hovered = visible.find((m) => m.id === hoveredId) ?? null;

  return (
    <section class="take-player" aria-label="Take player">
      {title || recorded ? (
        <div class="player-heading">
          {title ? <h3>{title}</h3> : null}
          {recorded ? <span class="note">Recorded {recorded}</span> : null}
        </div>
      ) : null}
      <div class={`player-frame${pictureHidden ? ' hidden-picture' : ''}`} style={{ aspectRatio: aspect, '--frame-ar': ratio }}>
        <video
          ref={video}
          class="player-video"
          src={media || undefined}
          playsInline
          muted={Boolean(muted || userMute)}
          style={picture}
          onLoadedMetadata={(e) => {
            const v = e.currentTarget;
            v.volume = volume;
            v.muted = Boolean(latest.current.muted || userMute);
            setDuration(Number.isFinite(v.duration) ? v.duration : 0);
            setFrame({ w: v.videoWidth || 0, h: v.videoHeight || 0 });
          }}
          onError={() => media && showError(CANNOT_PLAY)}
          onPlay={() => setPlaying(true)}
          onPause={() => setPlaying(false)}
          onTimeUpdate={(e) => {
            const v = e.currentTarget;
            setCurrent(v.currentTime);
            latest.current.onTime?.(Math.round(v.currentTime * 1000));
            if (!v.paused && shuttle >= 0) {
              const m = motionState(instances, events, frame.w, frame.h, Math.round(v.currentTime * 1000));
              const wanted = Math.min(4, Math.max(0.25, (shuttle === 0 ? 1 : shuttle) * m.rate));
              if (Math.abs(v.playbackRate - wanted) > 0.03) v.playbackRate = wanted;
            }
          }}
        />
        {motion.overlays.map((o, i) => (
          <div key={i} class={`motion-overlay ${o.kind}`} style={overlayStyle(o, frame.w, frame.h)}>
            {o.kind === 'bubble-move' ? '' : o.text}
          </div>
        ))}
        {motion.fade > 0.001 ? <div class="motion-fade" style={{ opacity: motion.fade }} /> : null}
      </div>
      {afterFrame ?? null}
      <div class="scrub-row">
        <div class="scrub-bar" ref={scrub} style={{ height: `${28 + 14 * (count - 1)}px` }}>
          {duration > 0
            ? visible.map((m) => (
                <button
                  type="button"
                  key={m.id}
                  class={`marker ${markerClass(m.kind)}${isZoomed(m) ? ' zoomed' : ''}${m.id === selectedId ? ' selected' : ''}`}
                  style={{ left: `${((Number(m.time_ms) || 0) / 1000 / duration) * 100}%`, top: `${8 + 14 * (lanes.get(m.id) ?? 0)}px` }}
                  aria-label={`${kindLabel(m)} at ${clockMs(m.time_ms)}`}
                  aria-pressed={m.id === selectedId ? 'true' : 'false'}
                  aria-describedby={hoveredId === m.id ? `marker-tip-${m.id}` : undefined}
                  onPointerDown={(e) => e.stopPropagation()}
                  onClick={() => goToMarker(m, false)}
                  onMouseEnter={() => setHoveredId(m.id)}
                  onFocus={() => setHoveredId(m.id)}
                  onMouseLeave={(e) => !e.relatedTarget?.closest?.('.marker-card') && setHoveredId(null)}
                  onBlur={(e) => !e.relatedTarget?.closest?.('.marker-card') && setHoveredId(null)}
                />
              ))
            : null}
          {onTrim && duration > 0 ? (
            <>
              {inMs != null ? (
                <span class="trim-handle in" role="slider" aria-label="Trim in" style={{ left: `${(inMs / 1000 / duration) * 100}%` }} onPointerDown={startTrim('in')} />
              ) : null}
              <span
                class="trim-handle out"
                role="slider"
                aria-label="Trim out"
                style={{ left: `${(Number(outMs) > 0 ? outMs / 1000 / duration : 1) * 100}%` }}
                onPointerDown={startTrim('out')}
              />
            </>
          ) : null}
          {hovered ? (
            <MarkerCard
              marker={hovered}
              media={media}
              bracketKeys={bracketKeys}
              onSeek={(m) => {
                setStep(null);
                seekTo((Number(m.time_ms) || 0) / 1000);
              }}
              onZoomHere={zoomHere}
              onLeave={() => setHoveredId(null)}
            />
          ) : null}
        </div>
        <input
          type="range"
          aria-label="Timeline"
          min="0"
          max={duration}
          step="0.01"
          value={Math.min(current, duration)}
          disabled={duration === 0}
          onInput={(e) => {
            setStep(null);
            seekTo(Number(e.currentTarget.value));
          }}
        />
        {bracketKeys && step ? (
          <span class="step-text" style={{ left: `${duration > 0 ? (current / duration) * 100 : 0}%` }}>
            {step}
          </span>
        ) : null}
        <span class="clock" aria-label="Playhead time">{`${clockSeconds(current)} / ${clockSeconds(duration)}`}</span>
      </div>
      <div class="player-row">
        <button type="button" class="btn primary" onClick={() => (playing ? pause() : playAt(speed || 1))}>
          {playing ? 'Pause' : 'Play'}
        </button>
        <span class="clock">{`${clockSeconds(current)} / ${clockSeconds(duration)}`}</span>
        <label class="field">
          Speed
          <select
            aria-label="Speed"
            value={String(speed)}
            onChange={(e) => {
              const r = Number(e.currentTarget.value);
              setSpeed(r);
              if (playing) playAt(r);
              else if (video.current) video.current.playbackRate = r;
            }}
          >
            {SPEEDS.map((r) => (
              <option key={r} value={String(r)}>{`${r}×`}</option>
            ))}
          </select>
        </label>
        <label class="field">
          Volume
          <input
            type="range"
            aria-label="Volume"
            min="0"
            max="1"
            step="0.05"
            value={volume}
            onInput={(e) => {
              const v = Number(e.currentTarget.value);
              setVolume(v);
              if (video.current) {
                video.current.volume = v;
                video.current.muted = Boolean(muted || userMute);
              }
            }}
          />
        </label>
        {muteControl ? (
          <button type="button" class="btn secondary" aria-pressed={userMute ? 'true' : 'false'} onClick={() => setUserMute((m) => !m)}>
            {userMute ? 'Unmute' : 'Mute'}
          </button>
        ) : null}
        <button type="button" class="btn secondary" disabled={undo.length === 0} onClick={undoZoom}>
          Undo zoom
        </button>
        <button type="button" class="btn secondary" onClick={() => video.current?.requestFullscreen?.()}>
          Fullscreen
        </button>
      </div>
      <div class="player-tools">
        <div class="legend" role="group" aria-label="Marker types">
          {[
            ['click', 'Clicks'],
            ['drag', 'Drags'],
            ['key', 'Keys'],
          ].map(([k, label]) => (
            <button type="button" key={k} class="btn secondary" aria-pressed={filters[k] ? 'true' : 'false'} onClick={() => setFilters((f) => ({ ...f, [k]: !f[k] }))}>
              {label}
            </button>
          ))}
        </div>
        {visible.length ? (
          <ul class="marker-rows">
            {visible.map((m) => (
              <li key={m.id} class={nearest && nearest.id === m.id ? 'current' : ''}>
                <button type="button" class="btn secondary" onClick={() => goToMarker(m, false)}>
                  {`${m.kind === 'key' ? 'Key' : kindLabel(m)} ${clockMs(m.time_ms)}`}
                </button>
                {m.kind === 'key' ? <span class="key-chip">{keyLabel(m.key)}</span> : null}
                {bracketKeys && m.kind !== 'key' ? (
                  <button type="button" class="btn secondary" aria-pressed={isZoomed(m) ? 'true' : 'false'} onClick={() => zoomHere(m)}>
                    Zoom on this click
                  </button>
                ) : null}
              </li>
            ))}
          </ul>
        ) : null}
        {selected ? (
          <div class="zoom-editor">
            <span>{`${selected.id} ${selected.kind} at ${selected.time_ms} ms`}</span>
            <label class="field">
              Magnitude
              <input
                type="number"
                aria-label="Zoom magnitude"
                min="0.05"
                max="1"
                step="0.05"
                value={fieldText(drafts.magnitude, editor.magnitude)}
                onInput={(e) => setDrafts((d) => ({ ...d, magnitude: e.currentTarget.value }))}
                onBlur={() => commitZoomField('magnitude')}
                onKeyDown={(e) => e.key === 'Enter' && commitZoomField('magnitude')}
              />
            </label>
            <label class="field">
              Duration ms
              <input
                type="number"
                aria-label="Zoom duration"
                min="80"
                max="8000"
                step="10"
                value={fieldText(drafts.duration, editor.duration)}
                onInput={(e) => setDrafts((d) => ({ ...d, duration: e.currentTarget.value }))}
                onBlur={() => commitZoomField('duration')}
                onKeyDown={(e) => e.key === 'Enter' && commitZoomField('duration')}
              />
            </label>
            <label class="field">
              Easing
              <select aria-label="Zoom easing" value={editor.easing} onChange={(e) => setEditor((z) => ({ ...z, easing: e.currentTarget.value }))}>
                {EASINGS.map((name) => (
                  <option key={name} value={name}>
                    {name}
                  </option>
                ))}
              </select>
            </label>
            <button
              type="button"
              class="btn secondary"
              onClick={() => {
                const z = committedZoom();
                applyZoom(selected.id, z.magnitude, z.duration, z.easing);
              }}
            >
              Apply zoom
            </button>
            <button type="button" class="btn secondary" disabled={!isZoomed(selected)} onClick={() => removeZoom(selected.id)}>
              Remove zoom
            </button>
          </div>
        ) : null}
      </div>
    </section>
  );
}
