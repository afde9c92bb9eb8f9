// What a take's click zooms and motion graphics do to the picture at the
// playhead: pure functions of the events, the motion instances, the frame size
// and the time. The export renders the real thing; this only previews it.

export function ease(name, p) {
  const q = Math.min(1, Math.max(0, p));
  if (name === 'linear') return q;
  if (name === 'ease-in') return q * q;
  if (name === 'ease-out') return 1 - (1 - q) * (1 - q);
  return q * q * (3 - 2 * q);
}

// A click's zoom, from either the nested or the flat form, or null.
export function zoomOf(event) {
  if (!event) return null;
  const nested = event.zoom && typeof event.zoom === 'object' ? event.zoom : null;
  if (!nested && event.zoom_applied !== true) return null;
  const pick = (flat, inner, fallback) => {
    if (event[flat] != null) return event[flat];
    if (nested && nested[inner] != null) return nested[inner];
    return fallback;
  };
  return {
    magnitude: Number(pick('magnitude', 'magnitude', 1)),
    duration_ms: Number(pick('duration_ms', 'duration_ms', 800)),
    easing: String(pick('easing', 'easing', 'ease-in-out') || 'ease-in-out'),
  };
}

export function clickZoomWeight(t, centre, duration, easing) {
  if (duration <= 0) return t === centre ? 1 : 0;
  const half = duration / 2;
  const distance = Math.abs(t - centre);
  if (distance >= half) return 0;
  return ease(easing, 1 - distance / half);
}

export function strongestZoom(events, t) {
  let best = null;
  for (const e of events ?? []) {
    const z = zoomOf(e);
    if (!z) continue;
    const m = Math.min(1, Math.max(0, z.magnitude));
    const amount = m * clickZoomWeight(t, Number(e.time_ms) || 0, z.duration_ms, z.easing);
    if (amount <= 0.001) continue;
    if (!best || amount > best.amount) best = { id: e.id, x: Number(e.x) || 0, y: Number(e.y) || 0, amount };
  }
  return best;
}

const evenDown = (n) => Math.max(2, Math.floor(n / 2) * 2);
export const evenSize = (w, h) => ({ w: Math.floor(Math.max(2, w) / 2) * 2, h: Math.floor(Math.max(2, h) / 2) * 2 });

// Places a span of `size` around `centre` inside 0..full, on an even edge.
function place(centre, size, full) {
  const room = Math.max(0, full - size);
  const start = centre - Math.floor(size / 2);
  const edge = Math.floor(Math.min(room, Math.max(0, start)) / 2) * 2;
  return Math.min(edge, room);
}

export function zoomRect(W, H, x, y, amount) {
  const even = evenSize(W, H);
  if (amount <= 0.001) return { x: 0, y: 0, w: even.w, h: even.h };
  const f = Math.min(1, Math.max(0.05, 1 - 0.5 * amount));
  const w = Math.min(even.w, evenDown(even.w * f));
  const h = Math.min(even.h, evenDown(even.h * f));
  return { x: place(x, w, even.w), y: place(y, h, even.h), w, h };
}

export function windowWeight(t, easing, at, duration, hold) {
  const h = Math.max(0, hold);
  if (duration <= 0) return t >= at && t <= at + h ? 1 : 0;
  const half = duration / 2;
  if (t < at - half || t > at + h + half) return 0;
  if (t >= at && t <= at + h) return 1;
  if (t < at) return ease(easing, (t - (at - half)) / half);
  return ease(easing, 1 - (t - (at + h)) / half);
}

const OVERLAY_KINDS = ['headline', 'lower-third', 'callout', 'bubble-move'];

export function motionState(instances, events, W, H, t) {
  const state = { shiftX: 0, shiftY: 0, rate: 1, fade: 0, overlays: [] };
  for (const inst of instances ?? []) {
    const p = inst?.params ?? {};
    if (p.enabled === false) continue;
    const v = windowWeight(t, p.easing ?? 'ease-in-out', Number(inst.at_ms) || 0, Number(p.duration_ms) || 0, Number(p.hold_ms) || 0);
    if (v <= 0) continue;
    const preset = inst.preset;
    if (preset === 'pan') {
      state.shiftX += Math.round((Number(p.dx) || 0) * v * W);
      state.shiftY += Math.round((Number(p.dy) || 0) * v * H);
    } else if (preset === 'speed-ramp') {
      const r = p.rate == null || !(Number(p.rate) > 0.05) ? 0.5 : Number(p.rate);
      const candidate = 1 + (r - 1) * v;
      if (Math.abs(candidate - 1) > Math.abs(state.rate - 1)) state.rate = candidate;
    } else if (preset === 'transition') {
      state.fade = Math.max(state.fade, v);
    }
    if (!OVERLAY_KINDS.includes(preset)) continue;
    const marker = (events ?? []).find((e) => e.id === inst.marker_id);
    const ax = marker ? Number(marker.x) || 0 : Math.floor(W / 2);
    const ay = marker ? Number(marker.y) || 0 : Math.floor(H / 2);
    let box = { x: 0, y: 0, w: 0, h: 0 };
    let text = '';
    if (preset === 'bubble-move') {
      box = { x: 24 + (Math.max(0, ax) - 24) * v, y: 24 + (Math.max(0, ay) - 24) * v, w: 64, h: 64 };
      text = p.shape || 'round';
    } else if (preset === 'callout') {
      const w = Math.min(220, Math.max(0, W));
      const h = Math.min(72, Math.max(0, H));
      box = { x: Math.min(Math.max(0, ax), Math.max(0, W - w)), y: Math.min(Math.max(0, ay), Math.max(0, H - h)), w, h };
      text = 'Callout';
    } else if (preset === 'headline') {
      text = p.text || 'Headline';
    } else {
      text = 'Lower third';
    }
    state.overlays.push({ kind: preset, text, opacity: v, ...box });
  }
  return state;
}

export function panRect(zoom, W, H, sx, sy) {
  const even = evenSize(W, H);
  const Z = zoom ?? { x: 0, y: 0, w: even.w, h: even.h };
  if (sx === 0 && sy === 0) return Z;
  const k = Math.min(0.95, Math.max(Math.abs(sx) / Math.max(1, even.w), Math.abs(sy) / Math.max(1, even.h)));
  const s = Math.max(0.05, 1 - k);
  const w = Math.min(evenDown(Math.round(Z.w * s)), evenDown(even.w));
  const h = Math.min(evenDown(Math.round(Z.h * s)), evenDown(even.h));
  const cx = Z.x + Math.floor(Z.w / 2) + sx;
  const cy = Z.y + Math.floor(Z.h / 2) + sy;
  return { x: place(cx, w, even.w), y: place(cy, h, even.h), w, h };
}

// The picture's crop as a style, or null when it shows the whole picture.
export function pictureStyle(rect, W, H) {
  if (!rect || W < 2 || H < 2) return null;
  if (rect.x === 0 && rect.y === 0 && rect.w >= W && rect.h >= H) return null;
  return {
    transformOrigin: '0 0',
    transform: `scale(${W / rect.w}, ${H / rect.h}) translate(${(-rect.x / W) * 100}%, ${(-rect.y / H) * 100}%)`,
  };
}

// The style of the picture at t: the pan form while motion shifts it, else the strongest zoom.
export function previewStyle(events, motion, W, H, t) {
  if (W < 2 || H < 2) return null;
  const z = strongestZoom(events, t);
  const zr = z ? zoomRect(W, H, z.x, z.y, z.amount) : null;
  if (motion && (motion.shiftX !== 0 || motion.shiftY !== 0)) return pictureStyle(panRect(zr, W, H, motion.shiftX, motion.shiftY), W, H);
  return zr ? pictureStyle(zr, W, H) : null;
}

export function overlayStyle(o, W, H) {
  const placed = (o.kind === 'bubble-move' || o.kind === 'callout') && W >= 2 && H >= 2 && o.w >= 1 && o.h >= 1;
  if (!placed) return { opacity: o.opacity };
  return {
    left: `${(o.x / W) * 100}%`,
    top: `${(o.y / H) * 100}%`,
    right: 'auto',
    width: `${(o.w / W) * 100}%`,
    height: `${(o.h / H) * 100}%`,
    maxWidth: 'none',
    opacity: o.opacity,
  };
}
