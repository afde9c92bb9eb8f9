// The Editor's rules: time entry, track names, take labels, the takes of a
// project and the waveform slice under an audio clip.
import { clockMs } from '../../player/take_text.js';
import { defaultTakeName } from '../library/library_rules.js';

// "h:mm:ss(.f)", "m:ss(.f)" or whole milliseconds; null when unreadable. A
// field still showing the clock form of `current` keeps that exact value.
export function readTime(text, current) {
  const t = String(text ?? '').trim();
  if (current != null && t === clockMs(current)) return Math.max(0, current);
  let m = /^(\d+):([0-5]?\d):([0-5]?\d)(?:\.(\d+))?$/.exec(t);
  if (m) return ((Number(m[1]) * 60 + Number(m[2])) * 60 + Number(m[3])) * 1000 + fraction(m[4]);
  m = /^(\d+):([0-5]?\d)(?:\.(\d+))?$/.exec(t);
  if (m) return (Number(m[1]) * 60 + Number(m[2])) * 1000 + fraction(m[3]);
  if (/^\d+$/.test(t)) return Number(t);
  return null;
}

function fraction(digits) {
  return digits ? Math.round(Number(`0.${digits}`) * 1000) : 0;
}

const GENERIC_LABELS = ['', 'Quick', 'Video', 'Audio', 'Inputs'];

export function trackName(track, scene) {
  const label = String(track?.label ?? '').trim();
  if (!GENERIC_LABELS.includes(label)) return track.label;
  switch (track.kind) {
    case 'audio':
      return 'Mixed audio';
    case 'camera':
      return 'Camera 1';
    case 'video':
    case 'screen':
    case 'display':
      return scene === 'camera' ? 'Camera 1' : 'Screen';
    default:
      return label || 'Inputs';
  }
}

export function takeOptionLabel(entry, durationMs) {
  const title = String(entry?.title ?? '').trim();
  const name = title ? `${title} · ${defaultTakeName(entry)}` : defaultTakeName(entry);
  return durationMs > 0 ? `${name} · ${clockMs(durationMs)}` : name;
}

export function takesOfProject(entries, projectId, projects) {
  const known = new Set(projects.map((p) => p.id));
  if (projectId) return entries.filter((e) => e.project_id === projectId);
  return entries.filter((e) => !e.project_id || !known.has(e.project_id));
}

export const clipLabel = (clip) => `${clip.id} ${clockMs(clip.start_ms)}–${clockMs(clip.end_ms)}`;

// The peaks under a clip of [start, end) on a take D milliseconds long.
export function waveformSlice(peaks, start, end, D) {
  const n = peaks?.length ?? 0;
  if (!n || D <= 0 || end <= start) return [];
  const first = Math.max(0, Math.floor((start / D) * n));
  const last = Math.min(n, Math.max(first + 1, Math.ceil((end / D) * n)));
  return peaks.slice(first, last);
}

export function clampPreview(px) {
  return Math.round(Math.min(900, Math.max(140, px)));
}
