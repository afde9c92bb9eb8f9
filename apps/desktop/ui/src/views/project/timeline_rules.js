// The project timeline panel's rules: click kind filters, the camera bubble's
// box in the frame, span labels and the notes it writes.
import { zoomOf } from '../../player/motion_preview.js';
import { countOf } from '../../lib/plural.js';

export const KIND_MATCH = {
  all: () => true,
  single: (k) => k === 'single' || k === 'click',
  double: (k) => k === 'double',
  drag: (k) => k === 'drag' || k === 'drag_start' || k === 'drag_end',
};

export const matchesKind = (filter, event) => (KIND_MATCH[filter] ?? KIND_MATCH.all)(event.kind ?? '');

// A press on a kind filter chooses it, or returns to "all" when it was on.
export const nextKindFilter = (current, pressed) => (current === pressed ? 'all' : pressed);

// A click's zoom length and easing as the panel shows them.
export function zoomLength(event) {
  const nested = event?.zoom && typeof event.zoom === 'object' ? event.zoom : null;
  const d = event?.duration_ms ?? nested?.duration_ms ?? 800;
  return {
    zoomed: zoomOf(event) !== null,
    duration: Number.isFinite(Number(d)) ? Number(d) : 800,
    easing: event?.easing ?? nested?.easing ?? 'ease-in-out',
  };
}

const ASPECTS = { widescreen: [16, 9], portrait: [9, 16] };

// The box of a bubble segment in percent of a W × H frame.
export function bubbleBox(segment, W, H) {
  const w = W < 2 ? 16 : W;
  const h = H < 2 ? 9 : H;
  const [aw, ah] = ASPECTS[segment?.shape] ?? [1, 1];
  const raw = Number(segment?.size);
  const s = Math.min(0.6, Math.max(0.12, Number.isFinite(raw) ? raw : 0.22));
  let cw = Math.round(s * 10000);
  let ch = Math.round(((s * w * ah) / (aw * h)) * 10000);
  if (ch > 10000) {
    cw = Math.floor((cw * 10000) / ch);
    ch = 10000;
  }
  if (cw > 10000) {
    ch = Math.floor((ch * 10000) / Math.max(1, cw));
    cw = 10000;
  }
  cw = Math.min(10000, Math.max(1, cw));
  ch = Math.min(10000, Math.max(1, ch));
  const unit = (v) => (Number.isFinite(Number(v)) ? Math.min(1, Math.max(0, Number(v))) : 1);
  const width = cw / 100;
  const height = ch / 100;
  return { left: unit(segment?.x) * (100 - width), top: unit(segment?.y) * (100 - height), width, height };
}

export const isDefaultPlacement = (seg) =>
  Math.abs(seg.x - 1) <= 0.0001 && Math.abs(seg.y - 1) <= 0.0001 && Math.abs(seg.size - 0.22) <= 0.0001 && seg.shape === 'widescreen';

function wholeTime(ms) {
  const s = Math.floor((Number(ms) || 0) / 1000);
  const h = Math.floor(s / 3600);
  const m = Math.floor(s / 60) % 60;
  const sec = String(s % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${sec}` : `${m}:${sec}`;
}

export const segmentLabel = (seg, i) => `Camera ${i + 1}  ${wholeTime(seg.start_ms)}-${wholeTime(seg.end_ms)}`;

export function contactNote(format, frames) {
  const beats = (Array.isArray(frames) ? frames : []).filter((f) => f?.reason === 'beat').length;
  return `${format} contact sheet, ${countOf(beats, 'beat')}`;
}

export function recordFlags(box, shape) {
  const v = [box.left, box.top, box.width, box.height].map((n) => Math.round(n * 100));
  return `--camera-region ${v.join(',')} --camera-shape ${shape}`;
}

export function clicksText(n) {
  if (n === 0) return 'No clicks';
  return countOf(n, 'click');
}

// The track whose pictures the stills come from: a screen first, then video, then a camera.
export function preferredTrack(tracks) {
  const rank = (k) => (k === 'screen' || k === 'display' ? 0 : k === 'video' ? 1 : k === 'camera' ? 2 : 3);
  let best = null;
  for (const t of tracks ?? []) {
    if (!t?.path) continue;
    if (!best || rank(t.kind) < rank(best.kind)) best = t;
  }
  return best;
}
