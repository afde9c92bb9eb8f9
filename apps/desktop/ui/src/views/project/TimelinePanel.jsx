// The project's first cut as a timeline: motion graphics on chosen clicks,
// click zooms, the read-only rows, and the camera bubble's spans.
import { useEffect, useRef, useState } from 'preact/hooks';
import * as studio from '../../api/studio.js';
import { takeMediaUrl } from '../../api/library.js';
import { errorText } from '../../bridge.js';
import { showError } from '../../lib/toasts.js';
import { MarkerCard } from '../../player/MarkerCard.jsx';
import { describeMarker, markerClass } from '../../player/take_text.js';
import {
  bubbleBox,
  clicksText,
  contactNote,
  isDefaultPlacement,
  matchesKind,
  nextKindFilter,
  preferredTrack,
  recordFlags,
  segmentLabel,
  zoomLength,
} from './timeline_rules.js';

const PRESETS = [
  ['click-zoom', 'Click zoom'],
  ['pan', 'Pan'],
  ['bubble-move', 'Bubble'],
  ['lower-third', 'Lower third'],
  ['callout', 'Callout'],
  ['headline', 'Headline'],
  ['speed-ramp', 'Speed'],
  ['transition', 'Transition'],
];
const FORMATS = ['16:9', '9:16', '1:1'];
const EASINGS = ['linear', 'ease-in', 'ease-out', 'ease-in-out'];
const SHAPES = ['widescreen', 'square', 'portrait', 'circle'];
const GRAPHIC_NAMES = { opener: 'opener', lower_third: 'lower third', end_card: 'end card' };
const list = (v) => (Array.isArray(v) ? v : []);
const report = (e) => showError(errorText(e));

function SegmentEditor({ segment, frame, poster, busy, onChange }) {
  const [working, setWorking] = useState(segment);
  const saveTimer = useRef(null);
  const stage = useRef(null);
  const drag = useRef(null);
  const latest = useRef(working);
  latest.current = working;

  const save = async (copy) => {
    if (saveTimer.current) clearTimeout(saveTimer.current);
    saveTimer.current = null;
    try {
      onChange(list(await studio.studioSetBubble(copy)), false);
    } catch (e) {
      report(e);
    }
  };
  const flush = () => saveTimer.current && save(latest.current);
  useEffect(() => {
    flush();
    setWorking(segment);
  }, [segment]);
  useEffect(() => () => flush(), []);

  const later = (copy) => {
    setWorking(copy);
    if (saveTimer.current) clearTimeout(saveTimer.current);
    saveTimer.current = setTimeout(() => save(copy), 200);
  };
  const box = bubbleBox(working, frame.width, frame.height);
  const move = (e) => {
    const d = drag.current;
    const r = stage.current?.getBoundingClientRect();
    if (!d || !r || !r.width || !r.height) return;
    if (d.mode === 'move') {
      const bw = (box.width / 100) * r.width;
      const bh = (box.height / 100) * r.height;
      const x = Math.min(1, Math.max(0, (e.clientX - r.left - bw / 2) / Math.max(1, r.width - bw)));
      const y = Math.min(1, Math.max(0, (e.clientY - r.top - bh / 2) / Math.max(1, r.height - bh)));
      setWorking((w) => ({ ...w, x, y }));
    } else {
      const size = Math.min(0.6, Math.max(0.12, (((e.clientX - r.left) / r.width) * 100 - d.left) / 100));
      const b = bubbleBox({ ...latest.current, size }, frame.width, frame.height);
      const x = Math.min(1, Math.max(0, d.left / Math.max(0.1, 100 - Math.min(99.9, b.width))));
      const y = Math.min(1, Math.max(0, d.top / Math.max(0.1, 100 - Math.min(99.9, b.height))));
      setWorking((w) => ({ ...w, size, x, y }));
    }
  };
  const end = () => {
    if (!drag.current) return;
    drag.current = null;
    save(latest.current);
  };
  const slider = (key, min, max) => (
    <label>
      {key === 'size' ? 'Size' : key.toUpperCase()}{' '}
      <input
        type="range"
        min={min}
        max={max}
        step="0.01"
        value={working[key]}
        onInput={(e) => later({ ...latest.current, [key]: Number(e.currentTarget.value) })}
        onPointerUp={flush}
        onKeyUp={flush}
        onBlur={flush}
      />
      {key === 'size' ? null : <span>{Number(working[key]).toFixed(2)}</span>}
    </label>
  );
  return (
    <div class="segment-editor">
      <div
        class="bubble-stage"
        ref={stage}
        style={{ aspectRatio: `${Math.max(2, frame.width)} / ${Math.max(2, frame.height)}`, backgroundImage: poster ? `url(${poster})` : 'none' }}
        onPointerMove={move}
        onPointerUp={end}
        onPointerLeave={end}
      >
        <button
          type="button"
          class={`bubble-box ${working.shape}`}
          disabled={busy}
          style={{ left: `${box.left}%`, top: `${box.top}%`, width: `${box.width}%`, height: `${box.height}%` }}
          onPointerDown={(e) => {
            e.currentTarget.setPointerCapture?.(e.pointerId);
            drag.current = { mode: 'move' };
          }}
        >
          <span
            class="bubble-handle"
            onPointerDown={(e) => {
              e.stopPropagation();
              drag.current = { mode: 'resize', left: box.left, top: box.top };
            }}
          />
        </button>
      </div>
      {slider('x', 0, 1)}
      {slider('y', 0, 1)}
      {slider('size', 0.12, 0.6)}
      <div class="chips">
        {SHAPES.map((shape) => (
          <button
            type="button"
            key={shape}
            class={`chip${working.shape === shape ? ' current' : ''}`}
            onClick={() => {
              const copy = { ...latest.current, shape };
              setWorking(copy);
              save(copy);
            }}
          >
            {shape[0].toUpperCase() + shape.slice(1)}
          </button>
        ))}
      </div>
      <button type="button" class="btn secondary" onClick={() => navigator.clipboard?.writeText(recordFlags(box, working.shape)).catch(report)}>
        Copy as corv record flags
      </button>
    </div>
  );
}

// `timeline`, `durationMs`, `frame` {width, height}; `onEvents` and `onBubbles` take the new lists.
export function TimelinePanel({ timeline, durationMs, frame, onEvents, onBubbles }) {
  const events = list(timeline?.events);
  const bubbles = list(timeline?.bubbles);
  const D = durationMs > 0 ? durationMs : 60000;
  const [selected, setSelected] = useState([]);
  const [busy, setBusy] = useState(false);
  const [hovered, setHovered] = useState(null);
  const [hoveredRow, setHoveredRow] = useState(null);
  const [media, setMedia] = useState('');
  const [format, setFormat] = useState('16:9');
  const [beats, setBeats] = useState([]);
  const [contact, setContact] = useState('');
  const [kind, setKind] = useState('all');
  const [length, setLength] = useState(800);
  const [ease, setEase] = useState('ease-in-out');
  const [segmentId, setSegmentId] = useState(bubbles[0]?.id ?? '');
  const [poster, setPoster] = useState(null);
  const [mix, setMix] = useState(null);

  const track = preferredTrack(timeline?.tracks);
  useEffect(() => {
    setMedia('');
    if (track) takeMediaUrl(track.path).then((u) => setMedia(String(u ?? '')), () => {});
  }, [track?.path]);

  const loadBeats = () => studio.studioMotionSpec().then((spec) => setBeats(list(spec?.beats)), () => setBeats([]));
  useEffect(() => {
    loadBeats();
  }, [events]);

  const segment = bubbles.find((b) => b.id === segmentId) ?? bubbles[0] ?? null;
  useEffect(() => {
    if (segment && segment.id !== segmentId) setSegmentId(segment.id);
  }, [segment?.id]);
  const posterFor = useRef(null);
  useEffect(() => {
    posterFor.current = segment?.id ?? null;
    setPoster(null);
    if (!segment) return;
    const asked = segment.id;
    studio.studioSpanPoster(asked).then(
      (jpeg) => posterFor.current === asked && setPoster(jpeg ? `data:image/jpeg;base64,${jpeg}` : null),
      () => {},
    );
  }, [segment?.id]);

  const run = async (call) => {
    setBusy(true);
    try {
      onEvents(list(await call()));
    } catch (e) {
      report(e);
    } finally {
      setBusy(false);
    }
  };
  const bubble = async (call, select) => {
    try {
      const answer = await call();
      onBubbles(list(answer?.bubbles ?? answer), select);
      if (select && answer?.created) setSegmentId(answer.created);
    } catch (e) {
      report(e);
    }
  };

  const visible = events.filter((e) => matchesKind(kind, e));
  const noEvents = events.length === 0;
  const toggle = (id) => setSelected((s) => (s.includes(id) ? s.filter((x) => x !== id) : [...s, id]));
  const applyLength = () => {
    const ids = selected.filter((id) => events.find((e) => e.id === id)?.kind !== 'key');
    if (!ids.length) return report('a key marker cannot zoom.');
    if (!Number.isFinite(Number(length)) || String(length).trim() === '') return report('Zoom length has to be a number.');
    return run(() => studio.studioSetSelectionZoomLength(ids, Number(length), ease));
  };
  const separate = (timeline?.tracks ?? []).some((t) => t.kind === 'display' || t.kind === 'screen') && (timeline?.tracks ?? []).some((t) => t.kind === 'camera');

  return (
    <section class="timeline-panel panel-box" aria-label="Project timeline">
      <span class="kicker">MOTION</span>
      <div class="chips" role="group" aria-label="Motion presets">
        {PRESETS.map(([preset, label]) => (
          <button
            type="button"
            key={preset}
            class="btn secondary"
            disabled={busy || selected.length === 0}
            onClick={async () => {
              if (!selected[0]) return report('Select a marker first.');
              await run(() => studio.studioMotionApply(preset, selected[0]));
              loadBeats();
            }}
          >
            {label}
          </button>
        ))}
      </div>
      <div class="chips" role="group" aria-label="Motion format">
        {FORMATS.map((f) => (
          <button type="button" key={f} class="btn secondary" aria-pressed={format === f ? 'true' : 'false'} onClick={() => setFormat(f)}>
            {f}
          </button>
        ))}
        <button
          type="button"
          class="btn secondary"
          disabled={busy || noEvents}
          onClick={async () => {
            setBusy(true);
            try {
              const frames = await studio.studioMotionContact(format, Math.max(2, Math.round(frame.width)), Math.max(2, Math.round(frame.height)));
              setContact(contactNote(format, frames));
            } catch (e) {
              report(e);
            } finally {
              setBusy(false);
            }
          }}
        >
          Contact sheet
        </button>
      </div>
      {beats.length ? <p class="note" aria-label="Motion beats">{beats.map((b) => `${b.purpose} ${b.preset}`).join(' · ')}</p> : null}
      {contact ? <p class="note contact-note">{contact}</p> : null}

      <span class="kicker">TIMELINE</span>
      <div class="chips timeline-tools">
        <span>Suggest zooms</span>
        {[
          ['Tutorial', 'tutorial'],
          ['Demo', 'demo'],
          ['Talking head', 'talking head'],
        ].map(([label, preset]) => (
          <button type="button" key={preset} class="btn secondary" disabled={busy || noEvents} onClick={() => run(() => studio.studioSuggestZooms(preset))}>
            {label}
          </button>
        ))}
        {[
          ['Zoom single clicks', 'single'],
          ['Zoom double-clicks', 'double'],
          ['Zoom drags', 'drag'],
        ].map(([label, k]) => (
          <button type="button" key={k} class="btn secondary" disabled={busy || noEvents} onClick={() => run(() => studio.studioZoomKind(k))}>
            {label}
          </button>
        ))}
        {selected.length ? (
          <>
            <button type="button" class="btn secondary" disabled={busy} onClick={() => run(() => studio.studioSetZoom(selected, true))}>
              Zoom all
            </button>
            <button type="button" class="btn secondary" disabled={busy} onClick={() => run(() => studio.studioSetZoom(selected, false))}>
              Clear all
            </button>
            <label>
              Length ms{' '}
              <input type="number" aria-label="Zoom length for selected markers" min="80" max="8000" step="10" value={length} disabled={busy} onInput={(e) => setLength(e.currentTarget.value)} />
            </label>
            <label>
              Ease{' '}
              <select aria-label="Zoom ease for selected markers" value={ease} disabled={busy} onChange={(e) => setEase(e.currentTarget.value)}>
                {EASINGS.map((n) => (
                  <option key={n} value={n}>
                    {n}
                  </option>
                ))}
              </select>
            </label>
            <button type="button" class="btn secondary" disabled={busy} onClick={applyLength}>
              Apply length and ease
            </button>
          </>
        ) : null}
      </div>
      <div class="chips" role="group" aria-label="Click kind">
        {[
          ['Single', 'single'],
          ['Double', 'double'],
          ['Drag', 'drag'],
        ].map(([label, k]) => (
          <button
            type="button"
            key={k}
            class="btn secondary"
            aria-pressed={kind === k ? 'true' : 'false'}
            onClick={() => {
              const next = nextKindFilter(kind, k);
              setKind(next);
              setSelected((s) => s.filter((id) => {
                const e = events.find((x) => x.id === id);
                return e && matchesKind(next, e);
              }));
            }}
          >
            {label}
          </button>
        ))}
      </div>
      <div class="timeline-row">
        <span class="row-name">Clicks</span>
        <div class="row-lane">
          {visible.map((m) => (
            <button
              type="button"
              key={m.id}
              class={`marker ${markerClass(m.kind)}${zoomLength(m).zoomed ? ' zoomed' : ''}${selected.includes(m.id) ? ' selected' : ''}`}
              style={{ left: `${((Number(m.time_ms) || 0) / D) * 100}%` }}
              aria-label={describeMarker(m)}
              aria-pressed={selected.includes(m.id) ? 'true' : 'false'}
              onClick={() => toggle(m.id)}
              onMouseEnter={() => setHovered(m.id)}
              onFocus={() => setHovered(m.id)}
              onMouseLeave={() => setHovered(null)}
            />
          ))}
          {hovered && visible.find((m) => m.id === hovered) ? (
            <MarkerCard
              marker={visible.find((m) => m.id === hovered)}
              media={media}
              idPrefix="studio-marker-tip-"
              onZoomHere={busy ? undefined : (m) => run(() => studio.studioSetZoom([m.id], true))}
              onLeave={() => setHovered(null)}
            />
          ) : null}
        </div>
        <span class="row-file">{clicksText(visible.length)}</span>
      </div>
      {visible.map((m) => {
        const z = zoomLength(m);
        return (
          <div class="zoom-row" key={m.id} onMouseEnter={() => setHoveredRow(m.id)} onMouseLeave={() => setHoveredRow(null)}>
            <span>{describeMarker(m)}</span>
            {hoveredRow === m.id && media ? <video class="row-still" src={media} muted preload="auto" onLoadedMetadata={(e) => (e.currentTarget.currentTime = (Number(m.time_ms) || 0) / 1000)} /> : null}
            <label>
              <input type="checkbox" aria-label={`Zoom ${m.id}`} checked={z.zoomed} disabled={busy} onChange={(e) => run(() => studio.studioSetZoom([m.id], e.currentTarget.checked))} /> Zoom
            </label>
            <label>
              Duration ms{' '}
              <input
                key={z.duration}
                type="number"
                aria-label={`Zoom duration ${m.id}`}
                min="80"
                max="8000"
                step="10"
                defaultValue={z.duration}
                onBlur={(e) => {
                  const v = Number(e.currentTarget.value);
                  if (Number.isFinite(v) && e.currentTarget.value !== '' && v !== z.duration) run(() => studio.studioSetZoomLength(m.id, v, z.easing));
                }}
              />
            </label>
            <label>
              Easing{' '}
              <select aria-label={`Zoom easing ${m.id}`} value={z.easing} onChange={(e) => run(() => studio.studioSetZoomLength(m.id, z.duration, e.currentTarget.value))}>
                {EASINGS.map((n) => (
                  <option key={n} value={n}>
                    {n}
                  </option>
                ))}
              </select>
            </label>
          </div>
        );
      })}
      {timeline?.transcript ? (
        <p class="note">{`Transcript ${timeline.transcript.state}: ${timeline.transcript.reason ?? ''}${list(timeline.transcript.cues).length ? '' : ' No dialogue was invented.'}`}</p>
      ) : null}
      {list(timeline?.graphics).map((g) => (
        <div class="timeline-row" key={g.id}>
          <span class="row-name">{GRAPHIC_NAMES[g.kind] ?? g.kind}</span>
          <div class="row-lane">
            <span class="row-bar" style={{ left: `${(g.start_ms / D) * 100}%`, width: `${Math.max(4, (g.duration_ms / D) * 100)}%` }} />
          </div>
          <span class="row-file">{Object.values(g.bindings ?? {})[0] ?? ''}</span>
        </div>
      ))}
      {list(timeline?.tracks).map((t) => (
        <div class="timeline-row" key={t.id}>
          <span class="row-name">{t.label}</span>
          <div class="row-lane">
            <span class="row-bar" style={{ left: 0, width: '100%' }} />
          </div>
          <span class="row-file">{t.kind}</span>
        </div>
      ))}

      {!separate && bubbles.length === 0 ? (
        <p class="note">Move the bubble when the screen and the camera are separate tracks. A Quick take already has the bubble in the picture.</p>
      ) : (
        <div class="bubble-lane">
          <span class="kicker">CAMERA BUBBLE</span>
          <p class="note">Move and resize the bubble for the selected span. The recorded tracks stay. Other spans stay as they are.</p>
          {bubbles.length === 0 ? (
            <button
              type="button"
              class="btn secondary"
              disabled={busy}
              onClick={async () => {
                try {
                  const segs = list(await studio.studioSeedBubble());
                  onBubbles(segs);
                  if (segs[0]) setSegmentId(segs[0].id);
                } catch (e) {
                  report(e);
                }
              }}
            >
              Use the saved bubble
            </button>
          ) : (
            <>
              <div class="timeline-row">
                <span class="row-name">Bubble</span>
                <div class="row-lane">
                  {bubbles.map((b, i) => {
                    const label = segmentLabel(b, i);
                    const custom = !isDefaultPlacement(b);
                    return (
                      <button
                        type="button"
                        key={b.id}
                        class={`bubble-span${segment?.id === b.id ? ' selected' : ''}${custom ? ' custom' : ''}`}
                        title={custom ? `${label}. Custom bubble` : label}
                        style={{ left: `${(b.start_ms / D) * 100}%`, width: `${Math.max(4, ((b.end_ms - b.start_ms) / D) * 100)}%` }}
                        onClick={() => setSegmentId(b.id)}
                      >
                        {label}
                      </button>
                    );
                  })}
                </div>
              </div>
              {segment ? <SegmentEditor segment={segment} frame={frame} poster={poster} busy={busy} onChange={(segs) => onBubbles(segs)} /> : null}
            </>
          )}
          <div class="chips">
            <button type="button" class="btn secondary" disabled={busy || !segment} onClick={() => bubble(() => studio.studioResetBubble(segment.id))}>
              Reset to default
            </button>
            <button type="button" class="btn secondary" disabled={busy || !segment} onClick={() => bubble(() => studio.studioApplyBubble(segment.id))}>
              Apply to all spans
            </button>
            <button type="button" class="btn secondary" disabled={busy || !segment} onClick={() => bubble(() => studio.studioSplitBubble(segment.id), true)}>
              Split span
            </button>
            <button
              type="button"
              class="btn secondary"
              disabled={busy || bubbles.length === 0}
              onClick={async () => {
                try {
                  setMix(String(await studio.studioExportMix()));
                } catch (e) {
                  report(e);
                }
              }}
            >
              Mix this cut
            </button>
          </div>
          {mix ? <p class="note">{`Mixed to ${mix}. The recorded tracks were not changed.`}</p> : null}
        </div>
      )}
    </section>
  );
}
