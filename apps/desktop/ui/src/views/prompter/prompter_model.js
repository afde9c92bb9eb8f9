// The prompter's pure rules: reading a project's stored script and look, the
// scroll period, the font family a stored font stands for, and the style
// variables that both the prompter window and the preview box take.

export const PROMPTER_DEFAULTS = Object.freeze({
  text: '',
  speed: 140,
  fontSize: 48,
  font: '',
  align: 'center',
  color: '#ffffff',
  margin: 24,
  mirror: false,
  paused: false,
});

export const LINUX_REFUSAL = 'The prompter stays closed on Linux so the script is not burned into the recording.';
export const EMPTY_SCRIPT = 'The script scrolls here and stays out of the capture.';
export const PREVIEW_EMPTY = 'Stays out of the capture.';

export const ALIGNMENTS = Object.freeze([
  { value: 'left', label: 'Left' },
  { value: 'center', label: 'Center' },
  { value: 'right', label: 'Right' },
]);

export const FONTS = Object.freeze([
  { value: 'system', label: 'System' },
  { value: 'sans', label: 'Sans' },
  { value: 'serif', label: 'Serif' },
  { value: 'mono', label: 'Mono' },
]);

// The current project's record of a catalog snapshot, or null.
export function currentProject(snapshot) {
  const id = typeof snapshot?.currentProject === 'string' ? snapshot.currentProject : '';
  if (!id) return null;
  const records = Array.isArray(snapshot?.projectRecords) ? snapshot.projectRecords : [];
  return records.find((p) => p && p.id === id) ?? null;
}

const orDefault = (v, fallback) => (v === undefined || v === null || v === 0 || v === '' ? fallback : v);

// A stored PrompterScript as the prompter's values; missing or zero values take the defaults.
export function readPrompter(script) {
  const p = script && typeof script === 'object' ? script : {};
  return {
    text: typeof p.text === 'string' ? p.text : '',
    speed: orDefault(p.speed, 140),
    fontSize: orDefault(p.font_size, 48),
    font: typeof p.font === 'string' ? p.font : '',
    align: orDefault(p.align, 'center'),
    color: orDefault(p.color, '#ffffff'),
    margin: typeof p.margin === 'number' ? p.margin : 24,
    mirror: p.mirror === true,
    paused: p.paused === true,
  };
}

export function wordCount(text) {
  const trimmed = String(text ?? '').trim();
  return trimmed ? trimmed.split(/\s+/).length : 1;
}

// Seconds of one pass: the words at the reading speed, at least 8.
export function scrollSeconds(text, speed) {
  const perMinute = Math.max(Number(speed) || 0, 1);
  return Math.max(8, Math.round((wordCount(text) / perMinute) * 60));
}

export function fontFamily(font) {
  const f = String(font ?? '');
  if (f === 'serif') return 'Georgia, serif';
  if (f === 'mono') return 'ui-monospace, Menlo, monospace';
  if (f === 'sans') return 'Avenir Next, Segoe UI, sans-serif';
  if (f === '' || f === 'system') return 'inherit';
  return f;
}

export function prompterStyle(values, { seconds } = {}) {
  return {
    '--prompter-seconds': String(seconds ?? 30),
    '--prompter-size': `${values.fontSize}px`,
    '--prompter-play': values.paused ? 'paused' : 'running',
    '--prompter-mirror': values.mirror ? '-1' : '1',
    '--prompter-align': values.align || 'center',
    '--prompter-font': fontFamily(values.font),
    '--prompter-color': values.color || '#ffffff',
    '--prompter-margin': `${values.margin}px`,
  };
}

// The colour input shows only "#" and six hex digits.
export const colorInputValue = (color) => (/^#[0-9a-fA-F]{6}$/.test(String(color ?? '')) ? color : '#ffffff');

// The font choice: the four named ones, plus a stored family under its own name.
export function fontChoices(font) {
  const f = String(font ?? '');
  const value = f === '' ? 'system' : f;
  const extra = FONTS.some((o) => o.value === value) ? [] : [{ value, label: value }];
  return { value, options: [...FONTS, ...extra] };
}

// The payload of "set_prompter" for the values being edited.
export function prompterPayload(projectId, v) {
  return {
    projectId,
    text: v.text,
    speed: v.speed,
    fontSize: v.fontSize,
    font: v.font === 'system' ? '' : v.font,
    align: v.align,
    color: v.color,
    margin: v.margin,
    mirror: v.mirror,
  };
}

// Where the prompter window opens on a monitor (or without one).
export function prompterPlacement(monitor) {
  if (!monitor) return { x: 0, y: 48, width: 960, height: 200 };
  const scale = Number(monitor.scaleFactor) > 0 ? Number(monitor.scaleFactor) : 1;
  return {
    x: monitor.position.x / scale,
    y: monitor.position.y / scale + 48,
    width: monitor.size.width / scale,
    height: 200,
  };
}
