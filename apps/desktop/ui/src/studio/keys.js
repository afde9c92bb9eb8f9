// The studio's own keys: C switches the camera (Quick and Studio), F
// toggles the preview's fit (Studio). Presses typed into a field, repeats
// and chords are the field's or the frame's.
import { useEffect, useRef } from 'preact/hooks';
import { isTextTarget } from '../lib/shortcuts.js';

export function useStudioKeys(studio, view) {
  const current = useRef(view);
  current.current = view;
  useEffect(() => {
    const onKey = (e) => {
      if (e.repeat || isTextTarget(e.target) || e.ctrlKey || e.metaKey || e.altKey || e.shiftKey) return;
      const key = String(e.key ?? '').toLowerCase();
      const where = current.current;
      if (key === 'c' && !e.isComposing && (where === 'quick' || where === 'studio') && !studio.busy) {
        e.preventDefault();
        studio.cameraSwitch();
      } else if (key === 'f' && where === 'studio') {
        e.preventDefault();
        studio.preview.toggleFit();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [studio]);
}
