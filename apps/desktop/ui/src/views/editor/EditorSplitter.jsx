// The bar under the editor's picture that drags (or, with the arrow keys,
// steps) the preview's height.
import { splitterStep } from './editor_model.js';

export function EditorSplitter({ previewPx, setHeight }) {
  return (
    <div
      class="editor-splitter"
      role="separator"
      aria-orientation="horizontal"
      aria-label="Resize preview"
      aria-valuemin="140"
      aria-valuemax="900"
      aria-valuenow={previewPx}
      tabIndex={0}
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.preventDefault();
        e.currentTarget.setPointerCapture?.(e.pointerId);
        const y0 = e.clientY;
        const h0 = previewPx;
        const move = (ev) => setHeight(h0 + (ev.clientY - y0));
        const up = (ev) => {
          setHeight(h0 + (ev.clientY - y0));
          window.removeEventListener('pointermove', move);
          window.removeEventListener('pointerup', up);
        };
        window.addEventListener('pointermove', move);
        window.addEventListener('pointerup', up);
      }}
      onKeyDown={(e) => {
        const step = splitterStep(e.key, e.shiftKey);
        if (step === null) return;
        e.preventDefault();
        setHeight(previewPx + step);
      }}
    />
  );
}
