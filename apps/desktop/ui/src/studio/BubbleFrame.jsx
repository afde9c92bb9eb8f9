// The camera bubble drawn over a frame: dragged with the pointer (snapping
// to the edges and the middle), moved with the arrow keys, resized with its
// handle, and showing the part of the camera picture its look asks for.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useFrame } from '../frame/context.js';
import {
  bubblePlacement,
  cutoutBox,
  dragCoordinate,
  lookOf,
  margin as clampMargin,
  moveByKey,
  pictureWindow,
  sizeCap,
} from './bubble_model.js';
import { watchSize } from '../lib/watch_size.js';

export function BubbleFrame({ margin = 0, pictureShown, offerReset = false }) {
  const { studio, studioState: st } = useFrame();
  const bubble = studio.bubble;
  const b = st.bubble;
  const el = useRef(null);
  const drag = useRef(null);
  const [natural, setNatural] = useState(null);
  const look = lookOf(b.looks, b.shape);
  const m = clampMargin(margin);
  const frame = b.frame;
  const box = b.shape === 'cutout' ? cutoutBox(b.size, look.scale, frame.width, frame.height) : null;
  const widthShare = box ? box.w : b.size;
  const ratio = box ? { w: box.w, h: box.h } : b.ratio;
  const place = bubblePlacement(b.x, b.y, ratio, m);

  // The frame and the bubble's own shares of it, measured as they change.
  useEffect(() => {
    const bubbleEl = el.current;
    const frameEl = bubbleEl?.parentElement;
    if (!bubbleEl || !frameEl) return undefined;
    const measure = () => {
      const f = frameEl.getBoundingClientRect();
      const r = bubbleEl.getBoundingClientRect();
      const size = { width: Math.round(f.width), height: Math.round(f.height) };
      const share =
        f.width >= 1 && f.height >= 1
          ? { w: Math.min(0.95, r.width / f.width), h: Math.min(0.95, r.height / f.height) }
          : null;
      bubble.measure(size, share);
    };
    return watchSize([frameEl, bubbleEl], measure);
  }, []);

  const onPointerDown = (e) => {
    if (e.button !== 0 || e.target.closest('button, .bubble-resize')) return;
    const frameEl = el.current.parentElement.getBoundingClientRect();
    if (frameEl.width < 1 || frameEl.height < 1) return;
    const r = el.current.getBoundingClientRect();
    drag.current = { frame: frameEl, dx: e.clientX - r.left, dy: e.clientY - r.top };
    el.current.setPointerCapture?.(e.pointerId);
    bubble.set({ dragging: true });
  };
  const onPointerMove = (e) => {
    const d = drag.current;
    if (!d) return;
    const px = (e.clientX - d.frame.left - d.dx) / d.frame.width;
    const py = (e.clientY - d.frame.top - d.dy) / d.frame.height;
    bubble.move(dragCoordinate(px, ratio.w, m), dragCoordinate(py, ratio.h, m));
  };
  const endDrag = () => {
    if (!drag.current) return;
    drag.current = null;
    bubble.set({ dragging: false });
  };

  const startResize = (e) => {
    e.stopPropagation();
    const frameEl = el.current.parentElement.getBoundingClientRect();
    const start = { x: e.clientX, size: b.size, width: frameEl.width };
    const move = (ev) => {
      const size = Math.min(Math.max(0.12, start.size + (ev.clientX - start.x) / start.width), sizeCap(b.shape, frame));
      bubble.resize(size);
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  const onKeyDown = (e) => {
    if (!e.key.startsWith('Arrow')) return;
    e.preventDefault();
    if (e.key === 'ArrowLeft' || e.key === 'ArrowRight') bubble.move(moveByKey(b.x, e.key, e.shiftKey), b.y);
    else bubble.move(b.x, moveByKey(b.y, e.key, e.shiftKey));
  };

  let pictureStyle = null;
  if (natural && natural.width > 0 && natural.height > 0) {
    const win = pictureWindow(natural.width, natural.height, b.shape, look);
    pictureStyle = {
      width: `${(natural.width / win.width) * 100}%`,
      height: `${(natural.height / win.height) * 100}%`,
      left: `${(-win.left / win.width) * 100}%`,
      top: `${(-win.top / win.height) * 100}%`,
      transform: b.mirror ? 'scaleX(-1)' : undefined,
      transformOrigin: `${((win.left + win.width / 2) / natural.width) * 100}% 50%`,
    };
  }
  const classes = ['bubble', `shape-${b.shape}`];
  if (b.border || look.border) classes.push('bordered');
  if (b.hidden) classes.push('hidden');
  if (look.shadow) classes.push('shadowed');
  if (!pictureShown) classes.push('dimmed');
  const radius = b.shape === 'rounded-square' ? `${Math.min(50, look.radius * 100)}%` : undefined;
  const drawn = b.picture && pictureShown && !b.hidden;

  return (
    <>
      {b.dragging ? <div class="safe-area" /> : null}
      <div
        ref={el}
        class={classes.join(' ')}
        tabIndex={0}
        role="group"
        aria-label="Camera bubble"
        style={{
          left: `${place.left}%`,
          top: `${place.top}%`,
          width: `${widthShare * 100}%`,
          ...(box ? { height: `${box.h * 100}%` } : {}),
          borderRadius: radius,
        }}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
        onKeyDown={onKeyDown}
      >
        {drawn ? (
          <img
            class={pictureStyle ? 'bubble-picture windowed' : `bubble-picture${b.mirror ? ' mirrored' : ''}`}
            src={b.picture}
            alt=""
            style={pictureStyle ?? undefined}
            onLoad={(e) => setNatural({ width: e.currentTarget.naturalWidth, height: e.currentTarget.naturalHeight })}
          />
        ) : null}
        {b.shape === 'portrait' || b.shape === 'circle' ? <span class="bubble-guide" /> : null}
        {offerReset ? (
          <button type="button" class="bubble-reset" onClick={() => bubble.move(1, 1)}>
            Reset to corner
          </button>
        ) : null}
        <span class="bubble-resize" role="button" aria-label="Resize camera bubble" onPointerDown={startResize} />
      </div>
    </>
  );
}
