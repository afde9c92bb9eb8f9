// The project timeline's rules over plain data: where a dragged bubble lands
// or how large it grows, the marker selection under the kind filter, the
// zoom length asked for the selection, and the boxes of spans on a lane.
import { bubbleBox, matchesKind } from './timeline_rules.js';

export const PRESETS = [
  ['click-zoom', 'Click zoom'],
  ['pan', 'Pan'],
  ['bubble-move', 'Bubble'],
  ['lower-third', 'Lower third'],
  ['callout', 'Callout'],
  ['headline', 'Headline'],
  ['speed-ramp', 'Speed'],
  ['transition', 'Transition'],
];
export const FORMATS = ['16:9', '9:16', '1:1'];
export const EASINGS = ['linear', 'ease-in', 'ease-out', 'ease-in-out'];
export const SHAPES = ['widescreen', 'square', 'portrait', 'circle'];
export const GRAPHIC_NAMES = { opener: 'opener', lower_third: 'lower third', end_card: 'end card' };
export const SUGGESTIONS = [
  ['Tutorial', 'tutorial'],
  ['Demo', 'demo'],
  ['Talking head', 'talking head'],
];
export const ZOOM_KINDS = [
  ['Zoom single clicks', 'single'],
  ['Zoom double-clicks', 'double'],
  ['Zoom drags', 'drag'],
];
export const KIND_FILTERS = [
  ['Single', 'single'],
  ['Double', 'double'],
  ['Drag', 'drag'],
];
// A timeline with no known length is drawn as a minute long.
export const FALLBACK_MS = 60000;
// An edit of the bubble is saved once the slider rests this long.
export const SAVE_REST_MS = 200;

export const list = (v) => (Array.isArray(v) ? v : []);
const unit = (v) => Math.min(1, Math.max(0, v));

// The bubble moved so its centre follows the pointer at (px, py) over a
// stage at `rect`, for a box of `box` (percent of the stage): x and y in 0..1.
export function movedBubble(px, py, rect, box) {
  const bw = (box.width / 100) * rect.width;
  const bh = (box.height / 100) * rect.height;
  return {
    x: unit((px - rect.left - bw / 2) / Math.max(1, rect.width - bw)),
    y: unit((py - rect.top - bh / 2) / Math.max(1, rect.height - bh)),
  };
}

// The bubble resized by its handle dragged to px, its top-left corner
// (`anchor`, percent) held: the size within 0.12 and 0.6, and the x and y
// that keep the corner where it was.
export function resizedBubble(px, rect, anchor, segment, frame) {
  const size = Math.min(0.6, Math.max(0.12, (((px - rect.left) / rect.width) * 100 - anchor.left) / 100));
  const b = bubbleBox({ ...segment, size }, frame.width, frame.height);
  return {
    size,
    x: unit(anchor.left / Math.max(0.1, 100 - Math.min(99.9, b.width))),
    y: unit(anchor.top / Math.max(0.1, 100 - Math.min(99.9, b.height))),
  };
}

export const toggled = (selected, id) => (selected.includes(id) ? selected.filter((x) => x !== id) : [...selected, id]);

// The selection that stays when the kind filter changes: markers of the new kind only.
export const keptUnder = (selected, events, kind) =>
  selected.filter((id) => {
    const e = events.find((x) => x.id === id);
    return e && matchesKind(kind, e);
  });

// The zoom length asked for the selected markers: {ids, length} or the
// sentence that says why not (a key marker has no zoom; a length is a number).
export function lengthRequest(selected, events, length) {
  const ids = selected.filter((id) => events.find((e) => e.id === id)?.kind !== 'key');
  if (!ids.length) return { error: 'a key marker cannot zoom.' };
  if (!Number.isFinite(Number(length)) || String(length).trim() === '') return { error: 'Zoom length has to be a number.' };
  return { ids, length: Number(length) };
}

// The bubble can move only when the screen and the camera are separate tracks.
export const hasSeparateTracks = (tracks) =>
  list(tracks).some((t) => t.kind === 'display' || t.kind === 'screen') && list(tracks).some((t) => t.kind === 'camera');

export const transcriptNote = (t) => `Transcript ${t.state}: ${t.reason ?? ''}${list(t.cues).length ? '' : ' No dialogue was invented.'}`;

// A span's box on a lane of D ms, in percent; never narrower than 4%.
export const spanBox = (startMs, lengthMs, D) => ({ left: (startMs / D) * 100, width: Math.max(4, (lengthMs / D) * 100) });
