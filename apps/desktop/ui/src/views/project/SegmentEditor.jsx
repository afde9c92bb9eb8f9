// The selected camera bubble span's editor: the bubble on the span's poster
// to drag and resize, the X, Y and size sliders, the shapes, and its record
// flags to copy. Edits are saved once they rest.
import { useEffect, useRef, useState } from 'preact/hooks';
import * as studio from '../../api/studio.js';
import { errorText } from '../../bridge.js';
import { showError } from '../../lib/toasts.js';
import { SAVE_REST_MS, SHAPES, list, movedBubble, resizedBubble } from './timeline_model.js';
import { bubbleBox, recordFlags } from './timeline_rules.js';

const report = (e) => showError(errorText(e));

export function SegmentEditor({ segment, frame, poster, busy, onChange }) {
  const [working, setWorking] = useState(segment);
  const saveTimer = useRef(null);
  const stage = useRef(null);
  const drag = useRef(null);
  const latest = useRef(working);
  latest.current = working;

  const save = async (copy) => {
    if (saveTimer.current) clearTimeout(saveTimer.current);
    saveTimer.current = null;
    try {
      onChange(list(await studio.studioSetBubble(copy)), false);
    } catch (e) {
      report(e);
    }
  };
  const flush = () => saveTimer.current && save(latest.current);
  useEffect(() => {
    flush();
    setWorking(segment);
  }, [segment]);
  useEffect(() => () => flush(), []);

  const later = (copy) => {
    setWorking(copy);
    if (saveTimer.current) clearTimeout(saveTimer.current);
    saveTimer.current = setTimeout(() => save(copy), SAVE_REST_MS);
  };
  const box = bubbleBox(working, frame.width, frame.height);
  const move = (e) => {
    const d = drag.current;
    const r = stage.current?.getBoundingClientRect();
    if (!d || !r || !r.width || !r.height) return;
    const placed = d.mode === 'move' ? movedBubble(e.clientX, e.clientY, r, box) : resizedBubble(e.clientX, r, d, latest.current, frame);
    setWorking((w) => ({ ...w, ...placed }));
  };
  const end = () => {
    if (!drag.current) return;
    drag.current = null;
    save(latest.current);
  };
  const slider = (key, min, max) => (
    <label>
      {key === 'size' ? 'Size' : key.toUpperCase()}{' '}
      <input
        type="range"
        min={min}
        max={max}
        step="0.01"
        value={working[key]}
        onInput={(e) => later({ ...latest.current, [key]: Number(e.currentTarget.value) })}
        onPointerUp={flush}
        onKeyUp={flush}
        onBlur={flush}
      />
      {key === 'size' ? null : <span>{Number(working[key]).toFixed(2)}</span>}
    </label>
  );
  return (
    <div class="segment-editor">
      <div
        class="bubble-stage"
        ref={stage}
        style={{ aspectRatio: `${Math.max(2, frame.width)} / ${Math.max(2, frame.height)}`, backgroundImage: poster ? `url(${poster})` : 'none' }}
        onPointerMove={move}
        onPointerUp={end}
        onPointerLeave={end}
      >
        <button
          type="button"
          class={`bubble-box ${working.shape}`}
          disabled={busy}
          style={{ left: `${box.left}%`, top: `${box.top}%`, width: `${box.width}%`, height: `${box.height}%` }}
          onPointerDown={(e) => {
            e.currentTarget.setPointerCapture?.(e.pointerId);
            drag.current = { mode: 'move' };
          }}
        >
          <span
            class="bubble-handle"
            onPointerDown={(e) => {
              e.stopPropagation();
              drag.current = { mode: 'resize', left: box.left, top: box.top };
            }}
          />
        </button>
      </div>
      {slider('x', 0, 1)}
      {slider('y', 0, 1)}
      {slider('size', 0.12, 0.6)}
      <div class="chips">
        {SHAPES.map((shape) => (
          <button
            type="button"
            key={shape}
            class={`chip${working.shape === shape ? ' current' : ''}`}
            onClick={() => {
              const copy = { ...latest.current, shape };
              setWorking(copy);
              save(copy);
            }}
          >
            {shape[0].toUpperCase() + shape.slice(1)}
          </button>
        ))}
      </div>
      <button type="button" class="btn secondary" onClick={() => navigator.clipboard?.writeText(recordFlags(box, working.shape)).catch(report)}>
        Copy as corv record flags
      </button>
    </div>
  );
}
