// The take player: plays a library take from the loopback media server, shows
// its recorded clicks, drags and keys as markers on the scrub bar, edits and
// undoes click zooms, previews zooms and motion on the picture, and offers
// trim handles to the hosts that ask for them. Its rules are in
// player_model.js; its rows are small components beside it.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { takeMediaUrl } from '../api/library.js';
import { takeClickEvents, takeMotionSpec } from '../api/take.js';
import { showError, showStatus } from '../lib/toasts.js';
import { MarkerTools } from './MarkerTools.jsx';
import { motionState, overlayStyle, previewStyle } from './motion_preview.js';
import { PlayerControls } from './PlayerControls.jsx';
import {
  CANNOT_PLAY,
  REVERSE_TICK_MS,
  clampSeek,
  frameShape,
  pointerMs,
  reverseStep,
  trimTo,
  visibleMarkers,
  wantedRate,
} from './player_model.js';
import { ScrubRow } from './ScrubRow.jsx';
import { describeMarker, isZoomed, markerLanes, nearestMarker, recordedText, stepText, zoomValues } from './take_text.js';
import { usePlayerKeys } from './usePlayerKeys.js';
import { useZoomEdits } from './useZoomEdits.js';
import { watchSize } from '../lib/watch_size.js';

export { CANNOT_PLAY } from './player_model.js';
export { MarkerCard } from './MarkerCard.jsx';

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
  const [filters, setFilters] = useState({ click: true, drag: true, key: true });
  const [scrubWidth, setScrubWidth] = useState(0);

  const { editor, setEditor, drafts, setDrafts, undo, applyZoom, zoomHere, removeZoom, undoZoom, committedZoom, commitZoomField } = useZoomEdits({
    path,
    currentPath,
    events,
    setEvents,
    selectedId,
    setSelectedId,
  });

  const visible = useMemo(() => visibleMarkers(events, filters), [events, filters]);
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

  // The scrub bar's width places the marker lanes.
  useEffect(() => {
    const el = scrub.current;
    if (!el) return undefined;
    setScrubWidth(el.clientWidth);
    return watchSize([el], () => setScrubWidth(el.clientWidth));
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
      const next = reverseStep(v.currentTime, rate);
      v.currentTime = next;
      setCurrent(next);
      if (next <= 0) {
        stopReverse();
        setShuttle(0);
      }
    }, REVERSE_TICK_MS);
  };
  const seekTo = (s) => {
    const v = video.current;
    if (!v) return;
    const t = clampSeek(s, v.duration);
    v.currentTime = t;
    setCurrent(t);
    latest.current.onScrub?.(Math.round(t * 1000));
  };
  const goToMarker = (m, withStep) => {
    setSelectedId(m.id);
    setStep(withStep ? stepText(visible, m.id) : null);
    seekTo((Number(m.time_ms) || 0) / 1000);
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
  keys.current = { shuttle, visible, timeMs, selectedId, bracketKeys, canUndo: undo.length > 0, playAt, pause, runBackwards, seekTo, goToMarker, toggleNearestZoom, undoZoom };
  usePlayerKeys(keys, video);

  // Trim handles follow the pointer over the whole window.
  const startTrim = (which) => (e) => {
    e.preventDefault();
    e.stopPropagation();
    const bar = scrub.current;
    const move = (x) => {
      const p = latest.current;
      const [a, b] = trimTo(which, pointerMs(x, bar.getBoundingClientRect(), duration), p.inMs, p.outMs, duration);
      p.onTrim(a, b);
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
  const { aspect, ratio } = frameShape(frame);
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
              const wanted = wantedRate(shuttle, m.rate);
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
      <ScrubRow
        scrub={scrub}
        visible={visible}
        lanes={lanes}
        count={count}
        duration={duration}
        current={current}
        selectedId={selectedId}
        hovered={hovered}
        setHoveredId={setHoveredId}
        media={media}
        bracketKeys={bracketKeys}
        step={step}
        trim={onTrim ? { inMs, outMs, start: startTrim } : null}
        onMarker={(m) => goToMarker(m, false)}
        onSeekMarker={(m) => {
          setStep(null);
          seekTo((Number(m.time_ms) || 0) / 1000);
        }}
        onZoomHere={zoomHere}
        onSlide={(s) => {
          setStep(null);
          seekTo(s);
        }}
      />
      <PlayerControls
        playing={playing}
        current={current}
        duration={duration}
        speed={speed}
        volume={volume}
        userMute={userMute}
        muteControl={muteControl}
        canUndo={undo.length > 0}
        onPlayPause={() => (playing ? pause() : playAt(speed || 1))}
        onSpeed={(r) => {
          setSpeed(r);
          if (playing) playAt(r);
          else if (video.current) video.current.playbackRate = r;
        }}
        onVolume={(v) => {
          setVolume(v);
          if (video.current) {
            video.current.volume = v;
            video.current.muted = Boolean(muted || userMute);
          }
        }}
        onToggleMute={() => setUserMute((m) => !m)}
        onUndo={undoZoom}
        onFullscreen={() => video.current?.requestFullscreen?.()}
      />
      <MarkerTools
        filters={filters}
        onFilter={(k) => setFilters((f) => ({ ...f, [k]: !f[k] }))}
        visible={visible}
        nearest={nearest}
        bracketKeys={bracketKeys}
        onMarker={(m) => goToMarker(m, false)}
        onZoomHere={zoomHere}
        selected={selected}
        zoom={{
          editor,
          drafts,
          setDrafts,
          setEditor,
          commitField: commitZoomField,
          onApply: () => {
            const z = committedZoom();
            applyZoom(selected.id, z.magnitude, z.duration, z.easing);
          },
          onRemove: () => removeZoom(selected.id),
        }}
      />
    </section>
  );
}
