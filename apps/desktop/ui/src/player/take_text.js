// The take player's texts and marker rules: clock forms, key and kind labels,
// marker descriptions, the nearest, previous and next marker, and the lanes
// that keep close markers from covering each other.
import { zoomOf } from './motion_preview.js';

// Milliseconds as m:ss.s.
export function clockMs(ms) {
  const n = Number(ms);
  const tenths = Math.round((Number.isFinite(n) && n > 0 ? n : 0) / 100);
  const minutes = Math.floor(tenths / 600);
  const seconds = ((tenths - minutes * 600) / 10).toFixed(1).padStart(4, '0');
  return `${minutes}:${seconds}`;
}

export function clockSeconds(s) {
  return Number.isFinite(s) && s >= 0 ? clockMs(s * 1000) : '0:00.0';
}

export function describeSeconds(s) {
  return Number.isFinite(s) && s >= 0 ? `${s.toFixed(1)} s` : '0.0 s';
}

const KEY_PARTS = {
  cmd: 'Cmd', command: 'Cmd', ctrl: 'Ctrl', control: 'Ctrl', opt: 'Opt', option: 'Opt', alt: 'Alt', shift: 'Shift',
  return: 'Return', space: 'Space', tab: 'Tab', escape: 'Esc', delete: 'Delete',
};

export function keyLabel(name) {
  const text = String(name ?? '');
  if (!text.trim()) return 'Key';
  const parts = text.split(/[-+]/).map((p) => KEY_PARTS[p.toLowerCase()] ?? (p ? p[0].toUpperCase() + p.slice(1) : p));
  return parts.join(text.includes('+') ? '+' : ' ');
}

export function markerClass(kind) {
  if (kind === 'key') return 'key';
  if (kind === 'drag' || kind === 'drag_start' || kind === 'drag_end') return 'drag';
  return 'click';
}

export function kindLabel(event) {
  const kind = event.kind ?? '';
  if (kind === 'double') return 'Double-click';
  if (kind === 'drag' || kind === 'drag_start' || kind === 'drag_end') return 'Drag';
  if (kind === 'single' || kind === 'click' || kind === '') return 'Click';
  if (kind === 'key') {
    const label = keyLabel(event.key);
    return label === 'Key' ? 'Key' : `Key ${label}`;
  }
  return kind;
}

export function describeMarker(event) {
  const s = describeSeconds((Number(event.time_ms) || 0) / 1000);
  const kind = event.kind ?? '';
  if (kind === 'double') return `Double-click at ${s}`;
  if (kind === 'drag_end') return `Drag ends at ${s}`;
  if (kind === 'drag' || kind === 'drag_start') return `Drag at ${s}`;
  if (kind === 'single' || kind === 'click' || kind === '') return `Click at ${s}`;
  if (kind === 'key') {
    const label = keyLabel(event.key);
    return label === 'Key' ? `Key at ${s}` : `Key ${label} at ${s}`;
  }
  const words = kind.replaceAll('_', ' ').trim();
  return words ? `${words} at ${s}` : `Click at ${s}`;
}

export const isZoomed = (event) => zoomOf(event) !== null;
export const zoomValues = (event) => zoomOf(event) ?? { magnitude: 1, duration_ms: 800, easing: 'ease-in-out' };

const byTimeThenId = (a, b) => a.time_ms - b.time_ms || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

export function nearestMarker(markers, t) {
  let best = null;
  for (const m of markers) {
    if (!best) {
      best = m;
      continue;
    }
    const d = Math.abs(m.time_ms - t) - Math.abs(best.time_ms - t);
    if (d < 0 || (d === 0 && byTimeThenId(m, best) < 0)) best = m;
  }
  return best;
}

export function stepMarker(markers, t, direction, selectedId) {
  const sorted = [...markers].sort(byTimeThenId);
  let at = sorted.findIndex((m) => m.id === selectedId && m.time_ms === t);
  if (at < 0) at = sorted.findIndex((m) => m.time_ms === t);
  if (at >= 0) return sorted[at + direction] ?? null;
  if (direction > 0) return sorted.find((m) => m.time_ms > t) ?? null;
  return sorted.filter((m) => m.time_ms < t).pop() ?? null;
}

export function stepText(markers, id) {
  const sorted = [...markers].sort(byTimeThenId);
  const i = sorted.findIndex((m) => m.id === id);
  return i < 0 ? null : `Click ${i + 1} of ${sorted.length}`;
}

// Lane of each marker (by id) and the number of lanes.
export function markerLanes(markers, durationMs, width) {
  const lanes = new Map();
  if (!markers.length || durationMs <= 0 || width <= 0) {
    for (const m of markers) lanes.set(m.id, 0);
    return { lanes, count: 1 };
  }
  const placed = markers.map((m, i) => ({ m, i, x: (m.time_ms / durationMs) * width })).sort((a, b) => a.x - b.x || a.i - b.i);
  const lastX = [];
  for (const { m, x } of placed) {
    let lane = lastX.findIndex((last) => last <= x - 12);
    if (lane < 0) {
      lane = lastX.length;
      lastX.push(x);
    } else lastX[lane] = x;
    lanes.set(m.id, lane);
  }
  return { lanes, count: Math.max(1, lastX.length) };
}

// One formatter, made on first use: toLocaleString with options makes a new
// one each call, about half a megabyte of ICU state the collector frees late,
// and the Library calls this once per row.
let recordedFormat;

// "Jan 5, 2025, 3:07 PM" in local time, or '' for no valid date.
export function recordedText(ms) {
  const n = Number(ms);
  if (!Number.isFinite(n)) return '';
  const d = new Date(n);
  if (Number.isNaN(d.getTime())) return '';
  recordedFormat ??= new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', year: 'numeric', hour: 'numeric', minute: '2-digit' });
  return recordedFormat.format(d);
}
