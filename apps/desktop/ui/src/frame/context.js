// What the frame offers every view. The frame's state lives in stores
// (stores.js: the view and the review's requests, what records, the shortcut
// bindings; the studio, the storage form and the flows keep their own); the
// context carries only the page-long parts and the frame's actions, which
// never change. useFrame() gathers both for a view, which renders again when
// a store it reads changes.
import { createContext } from 'preact';
import { useCallback, useContext } from 'preact/hooks';
import { shortcutLabel as labelFor } from '../lib/shortcuts.js';
import { useStore } from '../lib/store.js';
import { studioMenu } from '../studio/menu.js';
import { selectedTake } from '../views/library/library_store.js';
import { inputSummaries } from './frame_model.js';
import { navigation, recording, shortcutBindings } from './stores.js';

// {studio, storage, updates: UpdateFlow, goLive: GoLiveFlow, actions: {...}}
export const FrameContext = createContext(null);

// The shortcut label of an action under the stored bindings.
export function useShortcutLabel() {
  const bindings = useStore(shortcutBindings);
  return useCallback((action) => labelFor(action, bindings), [bindings]);
}

export function useFrame() {
  const { studio, storage, updates, goLive, actions } = useContext(FrameContext);
  const nav = useStore(navigation);
  const rec = useStore(recording);
  const selected = useStore(selectedTake);
  const studioState = useStore(studio.store);
  const updatesState = useStore(updates.store);
  const live = useStore(goLive.store, (s) => s.live);
  const shortcutLabel = useShortcutLabel();
  const menu = studioMenu(studio, studioState, { showStudioSection: actions.showStudioSection, shortcutLabel });
  return {
    ...actions,
    view: nav.view,
    reviewTake: nav.reviewTake,
    reviewRequests: nav.reviewRequests,
    quickRecordRequests: nav.quickRecordRequests,
    takeRecording: rec.takeRecording,
    projectRecording: rec.projectRecording,
    live,
    goLive,
    selectedTake: selected,
    recordingSeconds: studioState.studio.recordingSeconds,
    shortcutLabel,
    updates: { flow: updates, state: updatesState },
    studio,
    studioState,
    storage,
    // The one-line summaries of the studio's inputs that the Quick and Live views show.
    inputSummaries: inputSummaries(menu.displays[0].label, studioState.studio),
  };
}
