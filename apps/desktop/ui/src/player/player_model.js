// The take player's rules over plain data: which key does what, where a seek
// or a trim handle lands, the zoom editor's committed values, the shuttle's
// rates and the frame's shape. The player component only wires them to the
// video element and its state.
import { MAGNITUDE, ZOOM_DURATION, commitNumber } from './number_field_model.js';
import { markerClass, stepMarker } from './take_text.js';

export const CANNOT_PLAY = 'This take cannot play here. The file is still in the library.';
export const EASINGS = ['linear', 'ease-in', 'ease-out', 'ease-in-out'];
export const SPEEDS = [0.5, 1, 1.5, 2];
export const MARKER_TYPES = [
  ['click', 'Clicks'],
  ['drag', 'Drags'],
  ['key', 'Keys'],
];
// The shuttle never runs faster than this, either way.
const FASTEST = 4;

export const isTextTarget = (el) =>
  !!el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT' || el.getAttribute?.('role') === 'listbox' || el.isContentEditable);

export const isButtonTarget = (el) => !!el && (el.tagName === 'BUTTON' || el.tagName === 'A' || el.getAttribute?.('role') === 'button');

// A copy of the events deep enough that a later edit leaves it as it was.
export const copyEvents = (list) => list.map((e) => ({ ...e, zoom: e.zoom && typeof e.zoom === 'object' ? { ...e.zoom } : e.zoom }));

export const visibleMarkers = (events, filters) => events.filter((e) => filters[markerClass(e.kind)]);

// The time a seek lands on: never before the start, nor past a known end.
export function clampSeek(seconds, duration) {
  const upper = Number.isFinite(duration) && duration > 0 ? duration : seconds;
  return Math.min(Math.max(0, seconds), upper);
}

// What a key does in the player, given the state it acts on: null when the
// key is not the player's (the page keeps it), else one action:
// {play: rate}, {pause}, {reverse: rate}, {marker, step} (marker may be null),
// {seek: seconds}, {zoom}, or {} (taken but nothing to do).
export function keyAction(key, { shift = false, repeat = false, onButton = false, paused, shuttle, visible, timeMs, selectedId, bracketKeys, currentTime }) {
  switch (key) {
    case ' ':
      if (onButton) return null;
      return paused ? { play: 1 } : { pause: true };
    case 'k':
    case 'K':
      return { pause: true };
    case 'l':
    case 'L':
      return { play: shuttle > 0 ? Math.min(FASTEST, shuttle * 2) : 1 };
    case 'j':
    case 'J':
      return { reverse: shuttle < 0 ? Math.min(FASTEST, -shuttle * 2) : 1 };
    case 'ArrowLeft':
    case 'ArrowRight':
      return { marker: stepMarker(visible, timeMs, key === 'ArrowLeft' ? -1 : 1, selectedId), step: false };
    case '[':
    case ']':
      if (!bracketKeys) return null;
      return { marker: stepMarker(visible, timeMs, key === '[' ? -1 : 1, selectedId), step: true };
    case ',':
    case '.':
      if (!paused) return null;
      return { seek: currentTime + (key === ',' ? -1 : 1) / 30 };
    case 'z':
    case 'Z':
      if (shift) return null;
      return repeat ? {} : { zoom: true };
    default:
      return null;
  }
}

// Running backwards steps the picture 20 times a second.
export const REVERSE_TICK_MS = 50;
export const reverseStep = (currentTime, rate) => Math.max(0, currentTime - rate / 20);

// The playback rate while playing forwards: the shuttle's (1 when it rests)
// times the motion's slow-down or speed-up, within 0.25 and 4.
export const wantedRate = (shuttle, motionRate) => Math.min(FASTEST, Math.max(0.25, (shuttle === 0 ? 1 : shuttle) * motionRate));

// The zoom editor's values with the fields' typed text taken as if they were left.
export const committedZoom = (editor, drafts) => ({
  ...editor,
  magnitude: drafts.magnitude === null ? editor.magnitude : commitNumber(drafts.magnitude, editor.magnitude, MAGNITUDE),
  duration: drafts.duration === null ? editor.duration : commitNumber(drafts.duration, editor.duration, ZOOM_DURATION),
});

// The time under a pointer at `x` over a bar at `rect`, in whole ms.
export function pointerMs(x, rect, durationSeconds) {
  if (!rect.width) return 0;
  return Math.round(Math.min(1, Math.max(0, (x - rect.left) / rect.width)) * durationSeconds * 1000);
}

// The trim a handle asks for when dragged to `atMs`: the in point never
// passes the out point, nor the out point the in point; no out point is the end.
export function trimTo(which, atMs, inMs, outMs, durationSeconds) {
  const a = Number(inMs) || 0;
  const b = Number(outMs) > 0 ? Number(outMs) : Math.round(durationSeconds * 1000);
  return which === 'in' ? [Math.min(atMs, b), b] : [a, Math.max(atMs, a)];
}

// The frame's shape: a CSS aspect ratio and the same ratio as a number (for
// hosts that fit the frame to a height); 16:9 until the picture is known.
export function frameShape({ w, h }) {
  const known = w > 1 && h > 1;
  return { aspect: known ? `${w} / ${h}` : '16 / 9', ratio: String(known ? w / h : 16 / 9) };
}

// The left offset, in percent of the bar, of a time in ms.
export const barPercent = (ms, durationSeconds) => ((Number(ms) || 0) / 1000 / durationSeconds) * 100;
