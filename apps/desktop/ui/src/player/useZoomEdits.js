// The take player's zoom edits: applying and removing a click's zoom, each
// undoable (Undo saves the events as they were), and the zoom editor's
// values for the selected marker with the text typed into its fields.
import { useEffect, useRef, useState } from 'preact/hooks';
import { applyTakeZoom, removeTakeZoom, saveTakeEvents } from '../api/take.js';
import { showError } from '../lib/toasts.js';
import { committedZoom as committedZoomOf, copyEvents } from './player_model.js';
import { isZoomed, zoomValues } from './take_text.js';

// `currentPath.current` is the take open now; `events` its markers.
export function useZoomEdits({ path, currentPath, events, setEvents, selectedId, setSelectedId }) {
  const [editor, setEditor] = useState({ magnitude: 1, duration: 800, easing: 'ease-in-out' });
  // The zoom editor's number fields as typed; null once committed.
  const [drafts, setDrafts] = useState({ magnitude: null, duration: null });
  const [undo, setUndo] = useState([]);
  const undoRef = useRef([]);
  undoRef.current = undo;

  // Every take starts with nothing to undo.
  useEffect(() => setUndo([]), [path]);

  // The zoom editor shows the selected marker's zoom.
  useEffect(() => {
    const z = zoomValues(events.find((e) => e.id === selectedId));
    setEditor({ magnitude: z.magnitude, duration: z.duration_ms, easing: z.easing });
    setDrafts({ magnitude: null, duration: null });
  }, [selectedId, events]);

  const applyZoom = async (id, magnitude, durationMs, easing, { quiet = false } = {}) => {
    const snapshot = copyEvents(events);
    setUndo((u) => [...u, snapshot]);
    try {
      const list = await applyTakeZoom(path, id, magnitude, durationMs, easing);
      if (currentPath.current !== path) return false;
      setEvents(Array.isArray(list) ? list : []);
      if (!quiet) setSelectedId(id);
      return true;
    } catch (error) {
      setUndo((u) => u.filter((s) => s !== snapshot));
      showError(String(error));
      return false;
    }
  };
  const zoomHere = (m) => {
    if (isZoomed(m)) return;
    const z = zoomValues(m);
    applyZoom(m.id, z.magnitude, z.duration_ms, z.easing, { quiet: true });
  };
  const removeZoom = async (id) => {
    const snapshot = copyEvents(events);
    setUndo((u) => [...u, snapshot]);
    try {
      const list = await removeTakeZoom(path, id);
      if (currentPath.current !== path) return false;
      setEvents(Array.isArray(list) ? list : []);
      setSelectedId(id);
      return true;
    } catch (error) {
      setUndo((u) => u.filter((s) => s !== snapshot));
      showError(String(error));
      return false;
    }
  };
  const undoZoom = async () => {
    const stack = undoRef.current;
    if (!stack.length) return;
    const snapshot = stack[stack.length - 1];
    setUndo(stack.slice(0, -1));
    try {
      const list = await saveTakeEvents(path, snapshot);
      if (currentPath.current === path) setEvents(Array.isArray(list) ? list : []);
    } catch (error) {
      // A take opened meanwhile has its own stack; this snapshot is not its.
      if (currentPath.current === path) setUndo((u) => [...u, snapshot]);
      showError(String(error));
    }
  };
  // The zoom editor's values with the fields' typed text taken as if they were left.
  const committedZoom = () => committedZoomOf(editor, drafts);
  const commitZoomField = (name) => {
    if (drafts[name] === null) return;
    const z = committedZoom();
    setEditor((e) => ({ ...e, [name]: z[name] }));
    setDrafts((d) => ({ ...d, [name]: null }));
  };

  return { editor, setEditor, drafts, setDrafts, undo, applyZoom, zoomHere, removeZoom, undoZoom, committedZoom, commitZoomField };
}
