// A marker's card over the scrub bar: a still of the picture at the marker,
// its kind and time, and the keys and buttons that act on it.
import { useRef } from 'preact/hooks';
import { clockMs, kindLabel } from './take_text.js';

export function MarkerCard({ marker, media, idPrefix = 'marker-tip-', bracketKeys, onSeek, onZoomHere, onEnter, onLeave }) {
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
