// The camera bubble's pure rules: shape looks and their defaults, the display
// a bubble belongs to, size limits, corners and snapping, where the bubble
// sits in a frame, and which part of the camera picture it shows.

export const BUBBLE_SHAPES = Object.freeze([
  { id: 'circle', label: 'Circle' },
  { id: 'rounded-square', label: 'Round' },
  { id: 'square', label: 'Square' },
  { id: 'cutout', label: 'Cutout' },
]);

export const MIN_SIZE = 0.12;
export const MAX_SIZE = 0.6;
export const SIZE_STEP = 0.02;

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
const finite = (v) => typeof v === 'number' && Number.isFinite(v);

export const clampSize = (v) => clamp(v, MIN_SIZE, MAX_SIZE);

export function defaultLook(shape) {
  const size = { square: 0.25, 'rounded-square': 0.28, cutout: 0.34 }[shape] ?? 0.22;
  const radius = { circle: 0.5, 'rounded-square': 0.22 }[shape] ?? 0;
  return {
    size,
    crop: 1,
    scale: 1,
    pan_x: 0,
    pan_y: 0,
    radius,
    feather: 0,
    feather_opacity: 1,
    edge: 0.35,
    threshold: 0.45,
    border: false,
    shadow: false,
  };
}

export const lookOf = (looks, shape) => ({ ...defaultLook(shape), ...(looks?.[shape] ?? {}) });

// The range inputs of "Shape settings", per shape.
const CROP = { field: 'crop', label: 'Crop', min: 0.5, max: 2.5, step: 0.05 };
const SCALE = { field: 'scale', label: 'Scale', min: 0.5, max: 3, step: 0.05 };
const PAN_X = { field: 'pan_x', label: 'Pan X', min: -1, max: 1, step: 0.05 };
const PAN_Y = { field: 'pan_y', label: 'Pan Y', min: -1, max: 1, step: 0.05 };
export function lookControls(shape) {
  switch (shape) {
    case 'circle':
    case 'square':
      return [CROP, SCALE, PAN_X, PAN_Y];
    case 'rounded-square':
      return [CROP, SCALE, { field: 'radius', label: 'Corners', min: 0, max: 0.5, step: 0.01 }];
    case 'cutout':
      return [
        { field: 'feather', label: 'Feather', min: 0, max: 64, step: 1 },
        { field: 'feather_opacity', label: 'Opacity', min: 0, max: 1, step: 0.05 },
        { field: 'edge', label: 'Edge', min: 0, max: 1, step: 0.05 },
        { field: 'threshold', label: 'Threshold', min: 0, max: 1, step: 0.05 },
        SCALE,
      ];
    default:
      return [];
  }
}

// The display the bubble belongs to: the picked display, else the one
// "Auto" stands for, else the first.
export function bubbleDisplay(selectedKey, autoDisplayId) {
  const m = /^display:(.+)$/.exec(String(selectedKey ?? ''));
  if (m && m[1] !== 'any') {
    const n = Number(m[1]);
    if (Number.isFinite(n) && n > 0) return n;
  }
  if (finite(autoDisplayId) && autoDisplayId > 0) return autoDisplayId;
  return 1;
}

export const positionKey = (displayId, layout) => `${displayId}:${layout}`;

// The largest size a shape may take in a frame: its height must fit.
export function sizeCap(shape, frame) {
  const w = frame?.width ?? 0;
  const h = frame?.height ?? 0;
  if (!(w >= 1) || !(h >= 1)) return MAX_SIZE;
  const aspect = shape === 'portrait' ? 0.5625 : shape === 'widescreen' ? 1.7777777777777777 : 1;
  return clampSize((h * aspect) / w);
}

const CORNERS = [
  [1, 1],
  [1, 0],
  [0, 0],
  [0, 1],
];

// The corner after the nearest one, going round.
export function swapCorner(x, y) {
  const px = finite(x) ? x : 1;
  const py = finite(y) ? y : 1;
  let best = 0;
  let bestDistance = Infinity;
  CORNERS.forEach(([cx, cy], i) => {
    const d = (cx - px) ** 2 + (cy - py) ** 2;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  });
  const [nx, ny] = CORNERS[(best + 1) % CORNERS.length];
  return { x: nx, y: ny };
}

export function snap(v) {
  for (const target of [0, 0.5, 1]) if (Math.abs(v - target) <= 0.08) return target;
  return v;
}

export const margin = (m) => (finite(m) ? clamp(m, 0, 0.2) : 0);
export const room = (share, m) => Math.max(0, 1 - clamp(share, 0, 1) - 2 * m);

// A pointer position (share of the frame width or height) as a bubble coordinate.
export function dragCoordinate(p, share, m) {
  const r = room(share, m);
  let q;
  if (!finite(p)) q = m;
  else if (!(r > 0)) q = 0;
  else q = clamp((p - m) / r, 0, 1);
  return snap(q);
}

// The cutout's box as shares of a W x H frame.
export function cutoutBox(size, scale, W, H) {
  const fw = W > 0 ? W : 16;
  const fh = H > 0 ? H : 9;
  const s = clampSize(finite(size) ? size : 0.34) * clamp(finite(scale) ? scale : 1, 0.5, 3);
  let w = Math.min(Math.min(1, fh / fw), Math.max(0.02, s));
  let h = (w * fw) / fh;
  if (h > 1) {
    w /= h;
    h = 1;
  }
  if (w > 1) {
    h /= w;
    w = 1;
  }
  return { w, h };
}

// The bubble's left and top edges, in percent of the frame.
export function bubblePlacement(x, y, ratio, m) {
  const mm = margin(m);
  return {
    left: (mm + x * room(ratio.w, mm)) * 100,
    top: (mm + y * room(ratio.h, mm)) * 100,
  };
}

export function moveByKey(value, key, shift) {
  const step = shift ? 0.08 : 0.02;
  const delta = key === 'ArrowLeft' || key === 'ArrowUp' ? -step : step;
  return clamp(value + delta, 0, 1);
}

// Which part of a W x H camera picture the bubble shows, and how the picture
// is scaled and moved so that part fills the bubble.
export function pictureWindow(W, H, shape, look) {
  const target = shape === 'widescreen' ? 16 / 9 : shape === 'portrait' ? 9 / 16 : 1;
  let cut;
  if (W / H > target) {
    const width = Math.min(W, Math.max(1, Math.round(H * target)));
    cut = { left: Math.floor((W - width) / 2), top: 0, width, height: H };
  } else {
    const height = Math.min(H, Math.max(1, Math.round(W / target)));
    cut = { left: 0, top: Math.floor((H - height) / 2), width: W, height };
  }
  const scale = shape === 'cutout' ? 1 : clamp(finite(look.scale) ? look.scale : 1, 0.5, 3);
  let zoom = clamp(finite(look.crop) ? look.crop : 1, 0.5, 2.5) * scale;
  if (zoom < 0.05) zoom = 1;
  let ww = cut.width / zoom;
  let wh = cut.height / zoom;
  const shrink = Math.min(W / ww, H / wh, 1);
  ww = clamp(Math.round(ww * shrink), 1, W);
  wh = clamp(Math.round(wh * shrink), 1, H);
  const panX = clamp(finite(look.pan_x) ? look.pan_x : 0, -1, 1);
  const panY = clamp(finite(look.pan_y) ? look.pan_y : 0, -1, 1);
  const left = clamp(Math.round(cut.left + (cut.width - ww) / 2 + panX * (W - ww) * 0.5), 0, W - ww);
  const top = clamp(Math.round(cut.top + (cut.height - wh) / 2 + panY * (H - wh) * 0.5), 0, H - wh);
  return { left, top, width: ww, height: wh };
}

// The fields of the bubble that differ from what the back end holds.
export function bubbleDiff(current, lastSent) {
  const change = {};
  for (const key of ['shape', 'x', 'y', 'size', 'mirror', 'border', 'hidden'])
    if (current[key] !== lastSent[key]) change[key] = current[key];
  return change;
}
