// The scrub row under the picture: the marker bar (markers in lanes, the trim
// handles a host asked for, the hovered marker's card), the timeline slider,
// the step text and the clock.
import { MarkerCard } from './MarkerCard.jsx';
import { barPercent } from './player_model.js';
import { clockMs, clockSeconds, isZoomed, kindLabel, markerClass } from './take_text.js';

export function ScrubRow({ scrub, visible, lanes, count, duration, current, selectedId, hovered, setHoveredId, media, bracketKeys, step, trim, onMarker, onSeekMarker, onZoomHere, onSlide }) {
  return (
    <div class="scrub-row">
      <div class="scrub-bar" ref={scrub} style={{ height: `${28 + 14 * (count - 1)}px` }}>
        {duration > 0
          ? visible.map((m) => (
              <button
                type="button"
                key={m.id}
                class={`marker ${markerClass(m.kind)}${isZoomed(m) ? ' zoomed' : ''}${m.id === selectedId ? ' selected' : ''}`}
                style={{ left: `${barPercent(m.time_ms, duration)}%`, top: `${8 + 14 * (lanes.get(m.id) ?? 0)}px` }}
                aria-label={`${kindLabel(m)} at ${clockMs(m.time_ms)}`}
                aria-pressed={m.id === selectedId ? 'true' : 'false'}
                aria-describedby={hovered?.id === m.id ? `marker-tip-${m.id}` : undefined}
                onPointerDown={(e) => e.stopPropagation()}
                onClick={() => onMarker(m)}
                onMouseEnter={() => setHoveredId(m.id)}
                onFocus={() => setHoveredId(m.id)}
                onMouseLeave={(e) => !e.relatedTarget?.closest?.('.marker-card') && setHoveredId(null)}
                onBlur={(e) => !e.relatedTarget?.closest?.('.marker-card') && setHoveredId(null)}
              />
            ))
          : null}
        {trim && duration > 0 ? (
          <>
            {trim.inMs != null ? (
              <span class="trim-handle in" role="slider" aria-label="Trim in" style={{ left: `${(trim.inMs / 1000 / duration) * 100}%` }} onPointerDown={trim.start('in')} />
            ) : null}
            <span
              class="trim-handle out"
              role="slider"
              aria-label="Trim out"
              style={{ left: `${(Number(trim.outMs) > 0 ? trim.outMs / 1000 / duration : 1) * 100}%` }}
              onPointerDown={trim.start('out')}
            />
          </>
        ) : null}
        {hovered ? <MarkerCard marker={hovered} media={media} bracketKeys={bracketKeys} onSeek={onSeekMarker} onZoomHere={onZoomHere} onLeave={() => setHoveredId(null)} /> : null}
      </div>
      <input
        type="range"
        aria-label="Timeline"
        min="0"
        max={duration}
        step="0.01"
        value={Math.min(current, duration)}
        disabled={duration === 0}
        onInput={(e) => onSlide(Number(e.currentTarget.value))}
      />
      {bracketKeys && step ? (
        <span class="step-text" style={{ left: `${duration > 0 ? (current / duration) * 100 : 0}%` }}>
          {step}
        </span>
      ) : null}
      <span class="clock" aria-label="Playhead time">{`${clockSeconds(current)} / ${clockSeconds(duration)}`}</span>
    </div>
  );
}
