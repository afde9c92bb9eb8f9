// The live preview's pure rules: aspect names and texts, the sentence that
// says whether the preview matches the recording, the words of an outside
// preview controller, and the lines of a preview note.
import { outputDimensions } from './model.js';

export const PREVIEW_POLL_MS = 16;
export const CONTROLLER_POLL_MS = 500;
export const OPEN_TIMEOUT_MS = 8000;

const NAMED = [
  [16, 9],
  [16, 10],
  [3, 2],
  [4, 3],
  [1, 1],
  [9, 16],
  [10, 16],
  [2, 3],
  [3, 4],
];

const gcd = (a, b) => (b === 0 ? a : gcd(b, a % b));

export function aspectName(width, height) {
  const w = Math.round(Number(width));
  const h = Math.round(Number(height));
  if (!(w > 0) || !(h > 0)) return '16:9';
  const g = gcd(w, h);
  const rw = w / g;
  const rh = h / g;
  const named = NAMED.find(([a, b]) => rw * b === rh * a);
  if (named) return `${named[0]}:${named[1]}`;
  if (rw <= 100 && rh <= 100) return `${rw}:${rh}`;
  const ratio = rw / rh;
  let best = NAMED[0];
  for (const pair of NAMED) if (Math.abs(pair[0] / pair[1] - ratio) < Math.abs(best[0] / best[1] - ratio)) best = pair;
  return `~${best[0]}:${best[1]}`;
}

// "W / H" as a number, or 0 when it does not read.
export function aspectNumber(text) {
  const m = /^\s*([\d.]+)\s*\/\s*([\d.]+)\s*$/.exec(String(text ?? ''));
  if (!m) return 0;
  const w = Number(m[1]);
  const h = Number(m[2]);
  return w > 0 && h > 0 ? w / h : 0;
}

export function aspectSize(text) {
  const m = /^\s*([\d.]+)\s*\/\s*([\d.]+)\s*$/.exec(String(text ?? ''));
  return m ? { width: Number(m[1]), height: Number(m[2]) } : null;
}

export const fillAspectNumber = (fillAspect) => (fillAspect === '9:16' ? 9 / 16 : 16 / 9);

// The preview's aspect text: the picture's in the camera scene, else the
// picture's or the source's size when known.
export function previewAspect({ scene, pictureAspect, sourceSize }) {
  if (scene === 'camera') return pictureAspect || '16 / 9';
  if (pictureAspect) return pictureAspect;
  if (sourceSize && sourceSize.width > 0 && sourceSize.height > 0) return `${sourceSize.width} / ${sourceSize.height}`;
  return '16 / 9';
}

export function frameAspect({ fit, fillAspect, pictureAspect, previewAspect: aspect }) {
  if (fit === 'fill') return fillAspect === '9:16' ? '9 / 16' : '16 / 9';
  return pictureAspect || aspect;
}

const differ = (a, b) => a > 0 && b > 0 && Math.abs(a - b) > 0.01 * b;
const isWide = (a) => a > 0 && Math.abs(a - 16 / 9) <= 0.01 * (16 / 9);

// Whether the preview shows what the recording will hold, in one sentence,
// and the fit that would make it so (or null).
export function matchSentence({ hasFrame, recording, fit, scene, layout, pictureAspect, fillAspect, composesCamera }) {
  const word = fit === 'fill' ? 'Fill' : fit === 'stretch' ? 'Stretch' : 'Fit';
  if (recording) return { matches: false, sentence: `${word}. Preview differs. It pauses while recording.`, fix: null };
  if (!hasFrame) return { matches: false, sentence: 'Preview differs. No picture yet.', fix: null };
  if (fit === 'fill' && differ(pictureAspect, fillAspect))
    return { matches: false, sentence: 'Preview differs. Fill crops this picture.', fix: 'fit' };
  if (fit === 'stretch' && differ(pictureAspect, 16 / 9))
    return { matches: false, sentence: 'Preview differs. Stretch distorts this picture.', fix: null };
  if (scene === 'screen_and_camera' && layout !== 'full' && !composesCamera)
    return { matches: false, sentence: 'Preview differs. Linux preview shows the screen only.', fix: null };
  if (fit === 'fill' && isWide(pictureAspect) && isWide(fillAspect))
    return { matches: true, sentence: `${word}. Same as Fit for this source.`, fix: null };
  return { matches: true, sentence: 'Matches recording', fix: null };
}

function decodeToast(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

// An outside controller's words ("fit|held|toast:Hi"), read in order.
export function readControllerTokens(text) {
  const out = { screen: false, fit: null, clears: [], held: null, toasts: [], source: null, hidePrivate: null, hideFinder: null };
  for (const token of String(text ?? '').split('|')) {
    if (token === 'screen') out.screen = true;
    else if (token === 'fit' || token === 'fill' || token === 'stretch') out.fit = token;
    else if (token === 'stopped') {
      out.clears.push('stopped');
      out.held = false;
    } else if (token === 'change') out.clears.push('change');
    else if (token === 'held') out.held = true;
    else if (token.startsWith('toast:')) {
      const message = decodeToast(token.slice(6));
      if (message) out.toasts.push(message);
    } else if (token.startsWith('source:')) {
      const key = token.slice(7);
      if (key.startsWith('display:') || key.startsWith('window:')) out.source = key;
    } else if (token === 'private:on') out.hidePrivate = true;
    else if (token === 'private:off') out.hidePrivate = false;
    else if (token === 'finder:on') out.hideFinder = true;
    else if (token === 'finder:off') out.hideFinder = false;
  }
  return out;
}

export const TIMED_OUT_LINE = 'The screen pick timed out.';

export function noteLines(note) {
  const lines = String(note ?? '').split('\n');
  return {
    first: lines[0] ?? '',
    install: lines.find((l) => l.startsWith('sudo ')) ?? null,
  };
}

// The source's size with its aspect name, and the smaller preview size when
// the preview is capped below the source.
export function sizeLabel(width, height, cap) {
  if (!(width > 0) || !(height > 0)) return null;
  const line = `${width}×${height} · ${aspectName(width, height)}`;
  const preview = outputDimensions(width, height, cap);
  const capped = Math.max(width, height) > cap;
  return {
    line,
    previewLine: capped ? `${preview.width}×${preview.height} preview` : null,
    tooltip: `source ${width}x${height}, preview ${preview.width}x${preview.height}`,
  };
}

// The missing GStreamer elements of a check, as the note says them.
export function gstNote(answer, previousNote) {
  const install = noteLines(previousNote).install;
  const withInstall = (line) => (install ? `${line}\n${install}` : line);
  if (answer?.gst_inspect !== true) return { missing: true, note: withInstall('gst-inspect-1.0 is missing.') };
  const missing = ['pipewiresrc', 'videoconvert', 'jpegenc', 'fdsink'].filter((e) => answer?.[e] !== true);
  if (missing.length === 0) return { missing: false, note: 'GStreamer plugins are installed. Restart preview to use them.' };
  return { missing: true, note: withInstall(`Missing ${missing.join(', ')}.`) };
}

export const pictureAddress = (jpeg) =>
  `data:${String(jpeg).startsWith('iVBORw0KGgo') ? 'image/png' : 'image/jpeg'};base64,${jpeg}`;
