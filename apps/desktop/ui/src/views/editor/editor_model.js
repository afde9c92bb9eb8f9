// The Editor view's rules over plain data: the first choice of project and
// take, the durations kept across listings, which clip a record selects and
// its trim fields, the trim a text or a drag asks for, the clip boxes on a
// lane and the notes an answer brings.
import { clockMs } from '../../player/take_text.js';
import { readTime, takesOfProject } from './editor_rules.js';
import { countOf } from '../../lib/plural.js';

export const TIME_HINT = 'Use a time like 0:02.0.';
export const VIDEO_HIDDEN = 'The video track is hidden. Show it before export.';
export const isVideo = (t) => ['video', 'screen', 'display', 'camera'].includes(t.kind);

// The preview's height when none was kept.
export const PREVIEW_PX = 420;
// How long a scrub rests before the back end hears of it.
export const SCRUB_REST_MS = 160;

// The listing the view opens with: the named projects, the live takes newest
// first, and the newest take's project (when it is a named one) with its first take.
export function openingListing(list, snapshot) {
  const projects = (snapshot?.projectRecords ?? []).map((p) => ({ id: p.id, name: String(p.name ?? '').trim() })).filter((p) => p.name);
  const entries = (Array.isArray(list) ? list : []).filter((e) => !e.trashed);
  entries.sort((a, b) => (b.created_unix_ms ?? 0) - (a.created_unix_ms ?? 0));
  const newest = entries[0];
  const project = newest && projects.some((p) => p.id === newest.project_id) ? newest.project_id : '';
  const path = takesOfProject(entries, project, projects)[0]?.path ?? '';
  return { projects, folders: snapshot?.folders ?? [], entries, project, path };
}

// The durations of the listed takes: those known are kept, the found ones
// (above 0) added, the unlisted ones dropped.
export function mergeDurations(known, entries, found) {
  const next = {};
  for (const e of entries) if (known[e.path] > 0) next[e.path] = known[e.path];
  for (const [p, n] of found) if (n > 0) next[p] = n;
  return next;
}

export const trimOf = (start, end) => ({ start, end, startText: clockMs(start), endText: clockMs(end) });

// The clip an answer selects (the one selected before, else the first) and
// its trim fields; an answer that leaves the selected clip as it was keeps
// what the user is typing. null when the record has no clips.
export function recordSelection(record, clipId, trim) {
  const clips = record?.clips ?? [];
  const clip = clips.find((c) => c.id === clipId) ?? clips[0];
  if (!clip) return null;
  const same = clip.id === clipId && trim.start === clip.start_ms && trim.end === clip.end_ms;
  return { clipId: clip.id, trim: same ? trim : trimOf(clip.start_ms, clip.end_ms) };
}

// The status line an answer brings: the caption note for a caption request,
// else a word for an asked edit or an undo; '' or null for nothing to say.
export function answerNote(action, payload, answer) {
  const captionsAsked = action === 'captions' || (action === 'ask' && /caption/i.test(String(payload?.instruction ?? '')));
  if (captionsAsked) return answer?.captionNote || (answer?.captions > 0 ? 'Captions are on the timeline.' : '');
  if (answer?.note === 'asked') return 'Applied on the tracks.';
  if (answer?.note === 'undone') return 'Undone.';
  return null;
}

// The trim the Start and End fields ask for, or null when a field cannot be
// read or the end is not after the start.
export function typedTrim(trim) {
  const start = readTime(trim.startText, trim.start);
  const end = readTime(trim.endText, trim.end);
  if (start == null || end == null || end <= start) return null;
  return { start, end };
}

// A trim handle dragged to `at`: the clip keeps at least one millisecond.
export const dragTrim = (which, at, start, end) => (which === 'start' ? { start: Math.min(at, end - 1), end } : { start, end: Math.max(at, start + 1) });

// The time under a pointer at `x` over a lane at `rect`, in whole ms of D.
export const laneMs = (x, rect, D) => Math.round(Math.min(1, Math.max(0, (x - rect.left) / (rect.width || 1))) * D);

// A clip's box on a lane, in percent of the take; never narrower than 2%.
export function clipBox(clip, D) {
  if (!(D > 0)) return { left: 0, width: 2 };
  return { left: (clip.start_ms / D) * 100, width: Math.max(2, ((clip.end_ms - clip.start_ms) / D) * 100) };
}

// The clips in drawing order: the selected one last, so it is on top.
export function drawingOrder(clips, clipId) {
  const selected = clips.find((c) => c.id === clipId);
  return selected ? [...clips.filter((c) => c.id !== clipId), selected] : clips;
}

export const hiddenKinds = (tracks) => ({
  videoHidden: tracks.some((t) => isVideo(t) && t.hidden),
  audioHidden: tracks.some((t) => t.kind === 'audio' && t.hidden),
});

export const trashNote = (removed) =>
  `${countOf(removed, 'clip')} in the editor trash. The media file stays. Ask can trim, split, move the camera bubble, add captions, or hide a source. It does not record, publish, or upload.`;

// The splitter's keys: the arrows grow or shrink the preview, Shift by more.
export function splitterStep(key, shift) {
  if (key !== 'ArrowDown' && key !== 'ArrowUp') return null;
  const step = shift ? 48 : 16;
  return key === 'ArrowDown' ? step : -step;
}
