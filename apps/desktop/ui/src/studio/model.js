// The studio's vocabulary and the pure rules of its set-up: scenes, layouts
// and which of them need a camera or a screen, output sizes and the output
// picture's dimensions, the clock, and how a stored studio picture or an
// applied preset reads into the page's studio state.

export const SCENES = Object.freeze([
  { id: 'screen', chip: 'Screen', header: 'Screen' },
  { id: 'camera', chip: 'Camera', header: 'Camera' },
  { id: 'screen_and_camera', chip: 'Both', header: 'Screen + camera' },
]);

export const LAYOUTS = Object.freeze([
  { id: 'pip', label: 'Picture in picture', description: 'Screen fills the frame. The camera sits in a corner.' },
  { id: 'side_by_side', label: 'Side by side', description: 'Screen on the left. Camera on the right.' },
  { id: 'full', label: 'Full', description: 'Screen only.' },
  { id: 'full_camera', label: 'Full camera', description: 'Camera only.' },
  {
    id: 'three_way',
    label: 'Three way',
    description: 'Screen on the left. Two camera slots stacked on the right.',
  },
  { id: 'grid', label: 'Grid', description: 'Screen and camera in a two-by-two grid.' },
  {
    id: 'presenter_slides',
    label: 'Presenter slides',
    description: 'A presenter column, with the screen in the rest of the frame.',
  },
  { id: 'smart', label: 'Smart', description: 'Follows the cursor across screens. A camera is optional.' },
]);

const CUSTOM = { id: 'custom', label: 'Custom', description: 'The rectangles saved with this setup.' };

export const OUTPUT_SIZES = Object.freeze([
  { id: '720p', label: '720p', edge: 1280 },
  { id: '1080p', label: '1080p', edge: 1920 },
  { id: '1440p', label: '1440p', edge: 2560 },
  { id: '4k', label: '4K', edge: 3840 },
]);

export const CODECS = Object.freeze([
  { id: 'h264', label: 'H.264' },
  { id: 'hevc', label: 'HEVC' },
]);

export const SENTENCES = Object.freeze({
  sceneWhileRecording: 'Stop the recording before changing the scene.',
  sceneWhileLive: 'Stop the live stream before changing the scene.',
  cameraWhileRecording: 'Stop the recording before changing the camera.',
  cursorWhileRecording: 'Stop the recording before changing the cursor.',
  layoutWhileLive: 'Stop the live stream before changing the layout.',
  layoutNeedsCamera: 'Pick Camera or Both to use these.',
  layoutNeedsScreen: 'Picture in picture and Three way need a screen. Pick Both.',
  takeBeforeProject: 'Stop the take to change layout.',
  takeBeforeProjectTitle: 'Stop the take before opening Project.',
  recordWhileLive: 'Stop the live stream before recording.',
});

export const isScene = (id) => SCENES.some((s) => s.id === id);
export const isLayoutId = (id) => LAYOUTS.some((l) => l.id === id);
// A layout the studio can hold: one of the chips, or the saved rectangles.
export const isStudioLayout = (id) => id === 'custom' || isLayoutId(id);

export const needsCamera = (layout) => layout !== 'full' && layout !== 'smart';
export const needsScreen = (layout) => layout === 'pip' || layout === 'three_way';

// While only the screen is captured, every camera layout shows as "full".
export function shownLayout(scene, layout) {
  return scene === 'screen' && layout !== 'smart' ? 'full' : layout;
}

function layoutEntry(id) {
  if (id === 'custom') return CUSTOM;
  return LAYOUTS.find((l) => l.id === id) ?? null;
}

export const layoutLabel = (id) => layoutEntry(id)?.label ?? String(id ?? '');
export const layoutDescription = (id) => layoutEntry(id)?.description ?? String(id ?? '');
export const sceneHeader = (id) => SCENES.find((s) => s.id === id)?.header ?? String(id ?? '');
export const codecLabel = (id) => (id === 'hevc' ? 'HEVC' : 'H.264');

export function headerLine(scene, layout, codec) {
  return `${sceneHeader(scene)} · ${layoutLabel(shownLayout(scene, layout))} · ${codecLabel(codec)} · MP4`;
}

// How one layout chip (or menu entry) stands: `busy` is a take or a project
// recording running.
export function layoutChip(id, { scene, layout, busy, live }) {
  const cameraMissing = scene === 'screen' && needsCamera(id);
  const screenMissing = scene === 'camera' && needsScreen(id);
  let tooltip = layoutDescription(id);
  if (live) tooltip = SENTENCES.layoutWhileLive;
  else if (cameraMissing) tooltip = SENTENCES.layoutNeedsCamera;
  else if (screenMissing) tooltip = SENTENCES.layoutNeedsScreen;
  const label = layoutLabel(id);
  return {
    id,
    label,
    tooltip,
    ariaLabel: `${label}. ${tooltip}`,
    disabled: busy || live || cameraMissing || screenMissing,
    current: shownLayout(scene, layout) === id,
    // A camera layout picked while only the screen records waits for a camera scene.
    canPend: cameraMissing && !busy && !live,
  };
}

// The blocks of a layout's small sketch, drawn while only the screen records.
export function layoutSketch(id) {
  switch (id) {
    case 'full':
      return ['screen'];
    case 'full_camera':
      return ['camera'];
    case 'side_by_side':
      return ['screen', 'camera'];
    case 'three_way':
      return ['screen', 'camera', 'camera'];
    case 'grid':
      return ['screen', 'camera', 'camera', 'screen'];
    case 'presenter_slides':
      return ['camera', 'screen'];
    default:
      return ['screen', 'corner'];
  }
}

export const edgeOf = (size) => OUTPUT_SIZES.find((s) => s.id === size)?.edge ?? 1920;

// An applied preset's long edge as an output size.
export function sizeForEdge(edge) {
  const n = Number.isFinite(edge) ? edge : 1920;
  if (n >= 3840) return '4k';
  if (n >= 2560) return '1440p';
  if (n >= 1920) return '1080p';
  return '720p';
}

const even = (n) => Math.max(2, Math.floor(n / 2) * 2);

// The output picture for a canvas of w x h and a long edge: never larger than
// the canvas, otherwise scaled down to the long edge; both sides even.
export function outputDimensions(w, h, edge) {
  const cw = Math.max(2, Math.floor(w));
  const ch = Math.max(2, Math.floor(h));
  const L = Math.max(2, Math.floor(edge));
  const longest = Math.max(cw, ch);
  if (longest <= L) return { width: even(cw), height: even(ch) };
  return { width: even(Math.floor((L * cw) / longest)), height: even(Math.floor((L * ch) / longest)) };
}

export function outputScale(output, canvas) {
  const canvasEdge = Math.max(canvas.width, canvas.height);
  if (!(canvasEdge > 0)) return 100;
  return Math.round((Math.max(output.width, output.height) / canvasEdge) * 100);
}

// Whole seconds as 00:00:00.
export function clockText(seconds) {
  const s = Math.max(0, Math.floor(Number(seconds) || 0));
  const two = (n) => String(n).padStart(2, '0');
  return `${two(Math.floor(s / 3600))}:${two(Math.floor((s % 3600) / 60))}:${two(s % 60)}`;
}

export function statusChip({ recording, live, reconnecting }) {
  if (recording) return 'REC';
  if (live) return reconnecting ? 'RECONNECTING' : 'LIVE';
  return 'IDLE';
}

const isNumber = (v) => typeof v === 'number' && Number.isFinite(v);

// The stored studio picture as a change of the page's studio state, and the
// scene and layout pair it started with (or null).
export function readPicture(picture, current) {
  const p = picture && typeof picture === 'object' ? picture : {};
  const patch = {};
  const pair = isScene(p.scene) && isStudioLayout(p.layout) ? { scene: p.scene, layout: p.layout } : null;
  if (isScene(p.scene)) {
    patch.scene = p.scene;
    patch.cameraOn = p.scene !== 'screen';
  }
  if (isStudioLayout(p.layout)) patch.layout = p.layout;
  if (isNumber(p.camera_index)) patch.selectedCamera = p.camera_index;
  const size = OUTPUT_SIZES.find((s) => s.edge === p.output_long_edge);
  if (size) patch.outputSize = size.id;
  if (isNumber(p.fps) && p.fps >= 45) patch.fps = 60;
  else if (isNumber(p.fps) && p.fps > 0) patch.fps = 30;
  else patch.fps = current?.fps ?? 30;
  patch.highQuality = p.high_quality === true;
  if (p.codec === 'h264' || p.codec === 'hevc') patch.codec = p.codec;
  patch.microphoneOn = p.microphone === true;
  patch.microphoneIds = Array.isArray(p.microphone_ids) ? p.microphone_ids : [];
  patch.systemAudio = p.system_audio === true;
  patch.showCursor = p.show_cursor === true;
  patch.hideSelf = p.hide_self === true;
  patch.liveBubbleOnScreen = p.camera_overlay === true;
  patch.excludedApps = Array.isArray(p.exclude_apps) ? p.exclude_apps.filter((a) => typeof a === 'string') : [];
  return { patch, pair };
}

// The selected source key an applied preset stands for.
export function presetSourceKey(preset) {
  const displays = Array.isArray(preset?.displays) ? preset.displays : [];
  const id = preset?.sourceId;
  const hasId = id !== undefined && id !== null && id !== '';
  if (preset?.sourceKind === 'window' && hasId) return `window:${id}`;
  if (preset?.sourceKind === 'display' && hasId) {
    return displays.length === 0 || displays.includes(id) ? `display:${id}` : `display:${displays[0]}`;
  }
  if (displays.length > 0) return `display:${displays[0]}`;
  return 'display:any';
}

// The capture half of an applied preset as a change of the studio state.
export function readPresetCapture(preset, current) {
  const p = preset && typeof preset === 'object' ? preset : {};
  const patch = {};
  if (isScene(p.scene)) {
    patch.scene = p.scene;
    patch.cameraOn = p.scene !== 'screen';
  }
  let layoutChanged = false;
  if (isStudioLayout(p.layout)) {
    patch.layout = p.layout;
    layoutChanged = p.layout !== current.layout;
  }
  patch.outputSize = sizeForEdge(isNumber(p.longEdge) ? p.longEdge : 1920);
  patch.fps = p.fps === 60 ? 60 : 30;
  patch.highQuality = p.highQuality === true;
  if (p.codec === 'h264' || p.codec === 'hevc') patch.codec = p.codec;
  if (Array.isArray(p.microphoneIds)) {
    patch.microphoneIds = p.microphoneIds;
    patch.microphoneOn = p.microphoneIds.length > 0;
  } else if (typeof p.microphone === 'boolean') {
    patch.microphoneOn = p.microphone;
  }
  if (typeof p.systemAudio === 'boolean') patch.systemAudio = p.systemAudio;
  patch.excludedApps = Array.isArray(p.excludeApps) ? p.excludeApps : [];
  return { patch, layoutChanged, sourceKey: presetSourceKey(p) };
}
