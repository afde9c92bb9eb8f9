// The player's keys on the whole window: J K L shuttle, the arrows and
// brackets step through markers, comma and period step frames, Z zooms the
// nearest click and Ctrl+Z undoes a zoom edit. `keys.current` holds the
// latest state and handlers, so the listeners are set up once.
import { useEffect } from 'preact/hooks';
import { isButtonTarget, isTextTarget, keyAction } from './player_model.js';

export function usePlayerKeys(keys, video) {
  useEffect(() => {
    const onKey = (e) => {
      const k = keys.current;
      if (isTextTarget(e.target) || e.metaKey || e.ctrlKey || e.altKey) return;
      const v = video.current;
      if (!v) return;
      const action = keyAction(e.key, {
        shift: e.shiftKey,
        repeat: e.repeat,
        onButton: isButtonTarget(e.target),
        paused: v.paused,
        shuttle: k.shuttle,
        visible: k.visible,
        timeMs: k.timeMs,
        selectedId: k.selectedId,
        bracketKeys: k.bracketKeys,
        currentTime: v.currentTime,
      });
      if (!action) return;
      e.preventDefault();
      if (action.play !== undefined) k.playAt(action.play);
      else if (action.pause) k.pause();
      else if (action.reverse !== undefined) k.runBackwards(action.reverse);
      else if (action.marker) k.goToMarker(action.marker, action.step);
      else if (action.seek !== undefined) k.seekTo(action.seek);
      else if (action.zoom) k.toggleNearestZoom();
    };
    const onUndo = (e) => {
      if ((e.key !== 'z' && e.key !== 'Z') || !(e.metaKey || e.ctrlKey) || e.shiftKey || e.altKey) return;
      if (isTextTarget(document.activeElement) || isTextTarget(e.target)) return;
      if (!keys.current.canUndo) return;
      e.preventDefault();
      e.stopPropagation();
      keys.current.undoZoom();
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('keydown', onUndo, true);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('keydown', onUndo, true);
    };
  }, []);
}
