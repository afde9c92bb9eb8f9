// The timeline's clicks: zoom suggestions and zooms by kind, the selection's
// zoom length and ease, the kind filter, the clicks lane (with the hovered
// marker's card) and a row per visible click with its own zoom fields.
import { useState } from 'preact/hooks';
import * as studio from '../../api/studio.js';
import { MarkerCard } from '../../player/MarkerCard.jsx';
import { describeMarker, markerClass } from '../../player/take_text.js';
import { EASINGS, KIND_FILTERS, SUGGESTIONS, ZOOM_KINDS, keptUnder, lengthRequest, toggled } from './timeline_model.js';
import { clicksText, matchesKind, nextKindFilter, zoomLength } from './timeline_rules.js';

export function ClickTools({ events, selected, setSelected, busy, noEvents, media, D, run, report }) {
  const [hovered, setHovered] = useState(null);
  const [hoveredRow, setHoveredRow] = useState(null);
  const [kind, setKind] = useState('all');
  const [length, setLength] = useState(800);
  const [ease, setEase] = useState('ease-in-out');
  const visible = events.filter((e) => matchesKind(kind, e));
  const toggle = (id) => setSelected((s) => toggled(s, id));
  const applyLength = () => {
    const asked = lengthRequest(selected, events, length);
    if (asked.error) return report(asked.error);
    return run(() => studio.studioSetSelectionZoomLength(asked.ids, asked.length, ease));
  };
  return (
    <>
      <span class="kicker">TIMELINE</span>
      <div class="chips timeline-tools">
        <span>Suggest zooms</span>
        {SUGGESTIONS.map(([label, preset]) => (
          <button type="button" key={preset} class="btn secondary" disabled={busy || noEvents} onClick={() => run(() => studio.studioSuggestZooms(preset))}>
            {label}
          </button>
        ))}
        {ZOOM_KINDS.map(([label, k]) => (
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
        {KIND_FILTERS.map(([label, k]) => (
          <button
            type="button"
            key={k}
            class="btn secondary"
            aria-pressed={kind === k ? 'true' : 'false'}
            onClick={() => {
              const next = nextKindFilter(kind, k);
              setKind(next);
              setSelected((s) => keptUnder(s, events, next));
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
    </>
  );
}
