// The camera bubble of the display being captured: its shape, place, size,
// flags and looks kept in step with the back end, one remembered position
// per layout when the presenter wants that, and the camera's picture inside
// it. Failures here are dropped: the studio sync brings the stored values
// back within two seconds.
import {
  cameraBubble,
  cameraBubbleFrame,
  layoutBubbleSlots,
  rememberBubbleLayouts,
  setCameraBubble,
  setPreviewBubble,
  setRememberBubbleLayouts,
  setShapeLook,
  shapeSettings,
  storeLayoutBubble,
} from '../api/bubble.js';
import { rememberCaptureDisplay, syncSavedStudio } from '../api/capture.js';
import {
  SIZE_STEP,
  bubbleDiff,
  bubbleDisplay,
  clampSize,
  lookOf,
  positionKey,
  sizeCap,
  swapCorner,
} from './bubble_model.js';
import { changed, whileTrue } from './core.js';
import { isStudioLayout } from './model.js';

export const STUDIO_SYNC_MS = 2000;
export const BUBBLE_PICTURE_MS = 33;

const finite = (v) => typeof v === 'number' && Number.isFinite(v);

// The Studio preview draws the bubble itself only for these set-ups.
export function studioComposite(scene, layout, shape) {
  return scene === 'screen_and_camera' && (layout === 'pip' || (layout === 'smart' && shape === 'cutout'));
}

export class BubbleControl {
  constructor(studio) {
    this.studio = studio;
    this.core = studio.core;
    this.loadingFor = null;
    const sent = { shape: 'widescreen', x: 1, y: 1, size: 0.22, mirror: false, border: false, hidden: false };
    this.core.addGroup('bubble', {
      ...sent,
      looks: {},
      displayId: 1,
      loaded: false,
      lastSent: sent,
      remember: false,
      positions: {},
      positionsLoaded: false,
      pendingPreset: null,
      dragging: false,
      frame: { width: 0, height: 0 },
      ratio: { w: 0.22, h: 0.22 },
      picture: null,
      pictureGeneration: 0,
    });
    this.installReactions();
  }

  get b() {
    return this.core.state.bubble;
  }

  set(patch) {
    this.core.update('bubble', patch);
  }

  get layout() {
    return this.studio.s.layout;
  }

  target(state = this.core.state) {
    return bubbleDisplay(state.sources.selectedKey, state.sources.autoDisplayId);
  }

  start() {
    this.loadDisplay(this.target());
  }

  installReactions() {
    const core = this.core;
    core.react((before, after) => {
      const display = this.target(after);
      if (display !== this.loadingFor && display !== this.target(before)) this.loadDisplay(display);
    });
    core.react((before, after) => {
      if (!after.bubble.loaded) return;
      if (changed(before, after, 'bubble', 'shape', 'x', 'y', 'size', 'mirror', 'border', 'hidden', 'displayId'))
        this.sendChange();
    });
    core.react((before, after) => {
      if (before.studio.layout !== after.studio.layout) this.layoutChanged(before, after);
    });
    core.react((before, after) => {
      if (!changed(before, after, 'bubble', 'shape', 'frame')) return;
      const cap = sizeCap(after.bubble.shape, after.bubble.frame);
      if (after.bubble.size > cap) this.set({ size: cap });
    });
    whileTrue(
      core,
      (st) => !st.frame.recording && !st.frame.projectRecording && !st.frame.live && !st.bubble.dragging,
      STUDIO_SYNC_MS,
      () => this.studioSync(),
    );
    core.react((before, after) => {
      const watched = (st) => [st.studio.cameraOn, st.frame.view, st.studio.scene, st.studio.layout, st.bubble.shape];
      const a = watched(before);
      const b = watched(after);
      if (a.every((v, i) => v === b[i])) return;
      setPreviewBubble(after.studio.cameraOn && this.drawsBubble(after)).catch(() => {});
    });
    whileTrue(core, (st) => this.pictureWanted(st), BUBBLE_PICTURE_MS, () => this.askPicture());
    core.react((before, after) => {
      if (this.pictureWanted(before) && !this.pictureWanted(after)) this.set({ picture: null, pictureGeneration: 0 });
      else if (!this.pictureWanted(before) && this.pictureWanted(after)) this.askPicture();
    });
  }

  // Whether the view draws the camera inside the bubble frame.
  drawsBubble(st) {
    const { view } = st.frame;
    const { scene, layout } = st.studio;
    if (view === 'quick') return layout === 'pip';
    return view === 'studio' && studioComposite(scene, layout, st.bubble.shape);
  }

  pictureWanted(st) {
    const { view } = st.frame;
    return st.studio.cameraOn && (view === 'quick' || (view === 'studio' && this.drawsBubble(st)));
  }

  askPicture() {
    cameraBubbleFrame(this.b.pictureGeneration).then(
      (frame) => {
        if (!frame || typeof frame.jpeg !== 'string' || !frame.jpeg || !this.pictureWanted(this.core.state)) return;
        const mime = frame.jpeg.startsWith('iVBORw0KGgo') ? 'image/png' : 'image/jpeg';
        this.set({ pictureGeneration: frame.generation ?? 0, picture: `data:${mime};base64,${frame.jpeg}` });
      },
      () => {},
    );
  }

  async loadDisplay(displayId) {
    this.loadingFor = displayId;
    const own = this.b.pendingPreset;
    const pending = own && own.displayId === displayId ? own : null;
    this.set({ loaded: false });
    shapeSettings(displayId).then(
      (looks) => {
        if (!Array.isArray(looks)) return;
        const next = { ...this.b.looks };
        for (const look of looks) if (look && typeof look.shape === 'string') next[look.shape] = look;
        this.set({ looks: next });
      },
      () => {},
    );
    rememberCaptureDisplay(displayId).catch(() => {});
    const remember = (await rememberBubbleLayouts().catch(() => false)) === true;
    const slots = await layoutBubbleSlots(displayId).catch(() => []);
    const prefix = `${displayId}:`;
    const positions = {};
    for (const [key, pos] of Object.entries(this.b.positions)) if (!key.startsWith(prefix)) positions[key] = pos;
    for (const slot of Array.isArray(slots) ? slots : []) {
      if (pending && slot.layout === pending.layout) continue;
      positions[positionKey(displayId, slot.layout)] = { x: slot.x, y: slot.y };
    }
    if (pending) {
      positions[positionKey(displayId, pending.layout)] = { x: pending.x, y: pending.y };
      if (remember) storeLayoutBubble(displayId, pending.layout, pending.x, pending.y).catch(() => {});
    }
    this.set({ remember, positions, positionsLoaded: true });
    try {
      const bubble = await cameraBubble(displayId);
      const size = finite(bubble.size) ? clampSize(bubble.size) : 0.22;
      const flags = { mirror: bubble.mirror === true, border: bubble.border === true, hidden: bubble.hidden === true };
      const stored = remember ? positions[positionKey(displayId, this.layout)] : null;
      let place = { x: bubble.x, y: bubble.y };
      if (pending && pending.layout === this.layout) place = { x: pending.x, y: pending.y };
      else if (stored) place = stored;
      this.set({
        lastSent: { shape: bubble.shape, x: bubble.x, y: bubble.y, size, ...flags },
        shape: bubble.shape,
        ...place,
        size,
        ...flags,
      });
    } catch {
      // The page keeps its values.
    }
    this.set({ displayId, loaded: true });
    if (this.loadingFor === displayId) this.loadingFor = null;
  }

  current() {
    const { shape, x, y, size, mirror, border, hidden } = this.b;
    return { shape, x, y, size, mirror, border, hidden };
  }

  sendChange() {
    const b = this.b;
    const diff = bubbleDiff(this.current(), b.lastSent);
    if (Object.keys(diff).length === 0) return;
    const patch = { lastSent: this.current() };
    if ('size' in diff || 'border' in diff)
      patch.looks = { ...b.looks, [b.shape]: { ...lookOf(b.looks, b.shape), size: b.size, border: b.border } };
    const pending = b.pendingPreset;
    const movedHere =
      b.remember && b.positionsLoaded && ('x' in diff || 'y' in diff) && !(pending && pending.layout !== this.layout);
    if (movedHere) patch.positions = { ...b.positions, [positionKey(b.displayId, this.layout)]: { x: b.x, y: b.y } };
    this.set(patch);
    setCameraBubble({ display_id: b.displayId, ...diff }).catch(() => {});
    if (movedHere) storeLayoutBubble(b.displayId, this.layout, b.x, b.y).catch(() => {});
  }

  layoutChanged(before, after) {
    const previous = before.studio.layout;
    const next = after.studio.layout;
    const pending = after.bubble.pendingPreset;
    if (pending) this.set({ pendingPreset: null });
    const b = this.b;
    if (!b.remember || !b.positionsLoaded) return;
    const old = { x: before.bubble.x, y: before.bubble.y };
    const display = b.displayId;
    const positions = { ...b.positions, [positionKey(display, previous)]: old };
    storeLayoutBubble(display, previous, old.x, old.y).catch(() => {});
    if (pending && pending.layout === next) {
      positions[positionKey(pending.displayId, next)] = { x: pending.x, y: pending.y };
      storeLayoutBubble(pending.displayId, next, pending.x, pending.y).catch(() => {});
      this.set({ positions });
      return;
    }
    const key = positionKey(display, next);
    const taken = positions[key];
    if (!taken) {
      positions[key] = old;
      storeLayoutBubble(display, next, old.x, old.y).catch(() => {});
      this.set({ positions });
      return;
    }
    this.set({ positions });
    if (taken.x !== b.x || taken.y !== b.y) this.set({ x: taken.x, y: taken.y });
  }

  async studioSync() {
    const displayId = this.b.displayId;
    // An answer read before a change the person made while it was on its way
    // is older than the page: taking it would undo the click.
    const asked = JSON.stringify([this.current(), this.layout]);
    let answer;
    try {
      answer = await syncSavedStudio(displayId);
    } catch {
      return;
    }
    if (!answer || answer.display !== displayId || this.b.displayId !== displayId) return;
    if (JSON.stringify([this.current(), this.layout]) !== asked) return;
    if (isStudioLayout(answer.layout) && answer.layout !== this.layout) this.studio.set({ layout: answer.layout });
    const b = this.b;
    const { x, y } = answer;
    if (finite(x) && finite(y) && (x !== b.x || y !== b.y)) {
      const fromSent = x !== b.lastSent.x || y !== b.lastSent.y;
      if (!b.remember || fromSent) {
        const patch = { x, y };
        if (b.remember && b.positionsLoaded && fromSent)
          patch.positions = { ...b.positions, [positionKey(displayId, this.layout)]: { x, y } };
        this.set(patch);
      }
    }
    if (finite(answer.size) && Math.abs(answer.size - this.b.size) > 0.001) this.set({ size: answer.size });
  }

  changeShape(shape) {
    const b = this.b;
    const look = lookOf(b.looks, shape);
    const size = clampSize(look.size);
    this.set({
      shape,
      size,
      border: look.border === true,
      lastSent: { ...b.lastSent, shape, size, border: look.border === true },
    });
    setCameraBubble({ display_id: b.displayId, shape }).then(
      (answer) => {
        const s = finite(answer?.size) ? clampSize(answer.size) : size;
        const border = answer?.border === true;
        const stored = typeof answer?.shape === 'string' ? answer.shape : shape;
        const now = this.b;
        this.set({
          size: s,
          border,
          lastSent: { ...now.lastSent, shape: stored, size: s, border },
          looks: { ...now.looks, [stored]: { ...lookOf(now.looks, stored), size: s, border } },
        });
      },
      () => {},
    );
  }

  changeLook(field, value, flag) {
    const b = this.b;
    const given = flag === undefined || flag === null ? null : flag;
    this.set({ looks: { ...b.looks, [b.shape]: { ...lookOf(b.looks, b.shape), [field]: given ?? value } } });
    setShapeLook({ display_id: b.displayId, shape: b.shape, field, value, flag: given }).catch(() => {});
  }

  move(x, y) {
    this.set({ x, y });
  }

  step(direction) {
    const b = this.b;
    const size = Math.min(clampSize(b.size + direction * SIZE_STEP), sizeCap(b.shape, b.frame));
    this.set({ size });
  }

  resize(size) {
    this.set({ size: Math.min(Math.max(0.12, size), sizeCap(this.b.shape, this.b.frame)) });
  }

  swapCorner() {
    this.set(swapCorner(this.b.x, this.b.y));
  }

  toggle(flag) {
    this.set({ [flag]: !this.b[flag] });
  }

  toggleShadow() {
    const on = !lookOf(this.b.looks, this.b.shape).shadow;
    this.changeLook('shadow', on ? 1 : 0, on);
  }

  async setRemember(on) {
    const old = this.b.remember;
    const b = this.b;
    const patch = { remember: on };
    if (on) patch.positions = { ...b.positions, [positionKey(b.displayId, this.layout)]: { x: b.x, y: b.y } };
    this.set(patch);
    try {
      await setRememberBubbleLayouts(on, b.displayId, this.layout, b.x, b.y);
    } catch {
      this.set({ remember: old });
    }
  }

  measure(frame, ratio) {
    const b = this.b;
    const patch = {};
    if (frame && (frame.width !== b.frame.width || frame.height !== b.frame.height)) patch.frame = frame;
    if (ratio && (ratio.w !== b.ratio.w || ratio.h !== b.ratio.h)) patch.ratio = ratio;
    if (Object.keys(patch).length) this.set(patch);
  }
}
