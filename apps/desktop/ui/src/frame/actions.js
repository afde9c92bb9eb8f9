// The frame's actions (changing the view, opening the review, recording from
// the menu, reporting errors) and the reading of the shortcut bindings. They
// act on the frame's stores, so every view that calls them sees the same state.
import { useEffect } from 'preact/hooks';
import { catalogSettings, togglePrompter } from '../api/catalog.js';
import { listLibrary } from '../api/library.js';
import { errorText } from '../bridge.js';
import { onceReporter, showError } from '../lib/toasts.js';
import { selectedTake as selectedTakeStore } from '../views/library/library_store.js';
import { errorToast, mayLeave, mayReview, recordChoice, settingsToggle } from './frame_model.js';
import { LEAVE_REFUSED, NO_TAKE, QUICK_REFUSED, SETTINGS_REFUSED, newestTake } from './navigation.js';
import { navigation, patch, recording, shortcutBindings } from './stores.js';

// The stored shortcut bindings, read at start and whenever Settings changes them.
export function useShortcutBindings() {
  useEffect(() => {
    let live = true;
    const read = () =>
      catalogSettings().then(
        (answer) => {
          const shortcuts = answer?.shortcuts;
          if (live) shortcutBindings.set(shortcuts && typeof shortcuts === 'object' ? shortcuts : {});
        },
        () => {},
      );
    read();
    window.addEventListener('corvanta-shortcuts', read);
    return () => {
      live = false;
      window.removeEventListener('corvanta-shortcuts', read);
    };
  }, []);
}

// The frame's actions: they read the stores when they run, so they are made
// once. `page` holds the studio and the Go Live flow, made beside them.
export function frameActions(page) {
  const reportError = (text) => {
    const toast = errorToast(errorText(text ?? ''), navigation.get().view);
    if (toast.length) showError(...toast);
  };
  const showView = (next) => {
    if (!mayLeave({ view: navigation.get().view, projectRecording: recording.get().projectRecording }, next)) {
      showError(LEAVE_REFUSED);
      return false;
    }
    patch(navigation, { view: next });
    return true;
  };
  const bringReview = () => navigation.set((n) => ({ ...n, view: 'quick', reviewRequests: n.reviewRequests + 1 }));
  const showReview = async () => {
    if (!mayReview({ view: navigation.get().view, projectRecording: recording.get().projectRecording })) {
      showError(LEAVE_REFUSED);
      return;
    }
    if (!navigation.get().reviewTake) {
      try {
        const path = newestTake(await listLibrary());
        if (path) patch(navigation, { reviewTake: path });
        else showError(NO_TAKE);
      } catch (e) {
        showError(errorText(e));
      }
    }
    bringReview();
  };
  const showStudioSection = (section) => {
    if (!showView('studio')) return;
    setTimeout(() => document.getElementById(`source-${section}`)?.scrollIntoView({ block: 'nearest' }), 0);
  };
  return {
    reportError,
    reportOnce: onceReporter(showError),
    showView,
    showReview,
    showStudioSection,
    toggleSettings: () => showView(settingsToggle(navigation.get().view)),
    setTakeRecording: (on) => patch(recording, { takeRecording: on }),
    setProjectRecording: (on) => patch(recording, { projectRecording: on }),
    setReviewTake: (path) => patch(navigation, { reviewTake: path }),
    setSelectedTake: (path) => selectedTakeStore.set(path),
    setLive: (on) => page.goLive.setLive(on),
    // Takes start and stop through the studio, with its output size and rate
    // (a take with no layout from the Quick view is a quick take); the studio
    // keeps the recording clock.
    startTake: (layout) => page.studio.startTake(layout ?? null),
    stopTake: () => page.studio.stopTake(),
    record: () => {
      const choice = recordChoice({ view: navigation.get().view, ...recording.get() });
      if (choice === 'refuse') showError(QUICK_REFUSED);
      else if (choice === 'studio') page.studio.recordOrStop();
      else if (showView('quick')) navigation.set((n) => ({ ...n, quickRecordRequests: n.quickRecordRequests + 1 }));
    },
    toggleGoLive: () => {
      if (showView('live')) page.goLive.toggleGoLive();
    },
    pausePrompter: () => togglePrompter().catch((e) => reportError(e)),
    // The menu's "Check for updates" opens Settings, unless a project records.
    openSettingsForUpdate: () => {
      if (recording.get().projectRecording) showError(SETTINGS_REFUSED);
      else patch(navigation, { view: 'settings' });
    },
  };
}
