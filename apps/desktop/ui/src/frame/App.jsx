// The application frame of the main window: the menu bar, the studio bar and
// the stage with the current view, the toasts, and the rules for changing the
// view. Views reach all of it through the frame context.
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { catalogSettings, studioCatalog, togglePrompter } from '../api/catalog.js';
import { listLibrary } from '../api/library.js';
import { destroyWindow } from '../api/services.js';
import { errorText } from '../bridge.js';
import { bumpCatalog } from '../lib/catalog_revision.js';
import { listenWhile, useEvent } from '../lib/events.js';
import { acceleratorFor, isTextTarget, matchesAccelerator, shortcutLabel as labelFor } from '../lib/shortcuts.js';
import { useStore } from '../lib/store.js';
import { onceReporter, showError, showStatus } from '../lib/toasts.js';
import { useStudioKeys } from '../studio/keys.js';
import { studioMenu } from '../studio/menu.js';
import { cameraSummary, microphonesSummary, systemAudioSummary } from '../studio/sources_model.js';
import { Studio } from '../studio/studio.js';
import { AutoSave } from '../views/settings/AutoSave.jsx';
import { StorageState } from '../views/settings/storage_state.js';
import { ScreenRecordingBanner } from '../views/studio/ScreenRecordingBanner.jsx';
import { UpdateBanner } from '../updates/UpdateBanner.jsx';
import { useUpdates } from '../updates/useUpdates.js';
import { EditorView } from '../views/editor/EditorView.jsx';
import { RecoveryPanel } from '../views/library/CatalogPanels.jsx';
import { loadLibraryAtStart, reloadLibrary, selectedTake as selectedTakeStore } from '../views/library/library_store.js';
import { LibraryView } from '../views/library/LibraryView.jsx';
import { LiveView } from '../views/live/LiveView.jsx';
import { useGoLive } from '../views/live/useGoLive.js';
import { liveErrorSentence } from '../views/live/wording.js';
import { ProjectView } from '../views/project/ProjectView.jsx';
import { QuickView } from '../views/quick/QuickView.jsx';
import { SettingsView } from '../views/settings/SettingsView.jsx';
import { StudioView } from '../views/studio/StudioView.jsx';
import { FrameContext } from './context.js';
import { MenuBar } from './MenuBar.jsx';
import { LEAVE_REFUSED, NO_TAKE, QUICK_REFUSED, SETTINGS_REFUSED, newestTake } from './navigation.js';
import { NAVIGATION, START_VIEW, stageClass } from './routes.js';
import { StudioBar } from './StudioBar.jsx';
import { Toasts } from './Toasts.jsx';

const VIEW_COMPONENTS = {
  quick: QuickView,
  studio: StudioView,
  library: LibraryView,
  editor: EditorView,
  live: LiveView,
  settings: SettingsView,
  project: ProjectView,
};

function useShortcutBindings() {
  const [bindings, setBindings] = useState({});
  useEffect(() => {
    let live = true;
    const read = () =>
      catalogSettings().then(
        (answer) => {
          const shortcuts = answer?.shortcuts;
          if (live) setBindings(shortcuts && typeof shortcuts === 'object' ? shortcuts : {});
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
  return bindings;
}

export function App() {
  const [view, setView] = useState(START_VIEW);
  const [takeRecording, setTakeRecording] = useState(false);
  const [projectRecording, setProjectRecording] = useState(false);
  const [reviewTake, setReviewTake] = useState(null);
  const selectedTake = useStore(selectedTakeStore);
  const setSelectedTake = useCallback((path) => selectedTakeStore.set(path), []);
  const [quickRecordRequests, setQuickRecordRequests] = useState(0);
  // Every "Review" brings the review into view, also one already open.
  const [reviewRequests, setReviewRequests] = useState(0);
  const bindings = useShortcutBindings();
  const updates = useUpdates();

  // The handlers below read the latest state without being made anew.
  const now = useRef({});
  now.current = { view, projectRecording, reviewTake };

  const reportError = useCallback((text) => {
    const t = errorText(text ?? '');
    if (!t) return;
    const short = now.current.view === 'live' ? liveErrorSentence(t) : null;
    if (short) showError(short, t);
    else showError(t);
  }, []);
  const reportOnce = useMemo(() => onceReporter(showError), []);

  // The studio and the storage form live as long as the page; every view shares them.
  const goLiveFlow = useRef(null);
  const studio = useMemo(
    () =>
      new Studio({
        report: reportError,
        status: showStatus,
        setTakeRecording,
        reloadLibrary: () => reloadLibrary(reportError),
        bumpCatalog,
        stopStream: () => goLiveFlow.current?.stop(),
      }),
    [],
  );
  const studioState = useStore(studio.store);
  // Go Live's form, live flag, statistics and share fields live as long as the page.
  const goLive = useGoLive({
    report: reportError,
    context: { takeRecording, projectRecording, selectedTake, studio: studioState.studio },
  });
  goLiveFlow.current = goLive.flow;
  const { live } = goLive;
  const setLive = useCallback((on) => goLive.flow.setLive(on), [goLive.flow]);
  const storage = useMemo(
    () =>
      new StorageState({
        report: reportError,
        showError,
        setCameraOverlay: (on) => studio.set({ liveBubbleOnScreen: on }),
        folderChanged: () => {
          reloadLibrary(reportError);
          bumpCatalog();
        },
      }),
    [],
  );
  useEffect(() => {
    studio.start();
    storage.start();
    return () => {
      studio.stop();
      storage.stop();
    };
  }, []);
  useEffect(() => {
    studio.setFrame({ view, recording: takeRecording, projectRecording, live });
  }, [view, takeRecording, projectRecording, live]);
  useStudioKeys(studio, view);

  const showView = useCallback((next) => {
    const { view: current, projectRecording: busy } = now.current;
    if (busy && next !== current) {
      showError(LEAVE_REFUSED);
      return false;
    }
    setView(next);
    return true;
  }, []);

  const showReview = useCallback(async () => {
    const { view: current, projectRecording: busy, reviewTake: open } = now.current;
    if (busy && current !== 'quick') {
      showError(LEAVE_REFUSED);
      return;
    }
    if (!open) {
      try {
        const path = newestTake(await listLibrary());
        if (path) setReviewTake(path);
        else showError(NO_TAKE);
      } catch (e) {
        showError(errorText(e));
      }
    }
    setView('quick');
    setReviewRequests((n) => n + 1);
  }, []);

  const showStudioSection = useCallback(
    (section) => {
      if (!showView('studio')) return;
      setTimeout(() => document.getElementById(`source-${section}`)?.scrollIntoView({ block: 'nearest' }), 0);
    },
    [showView],
  );

  const toggleSettings = useCallback(() => {
    showView(now.current.view === 'settings' ? 'studio' : 'settings');
  }, [showView]);

  const shortcutLabel = useCallback((action) => labelFor(action, bindings), [bindings]);

  // The menu's "Check for updates" opens Settings, unless a project records.
  const seenRequests = useRef(0);
  useEffect(() => {
    const { settingsRequest } = updates.state;
    if (settingsRequest === seenRequests.current) return;
    seenRequests.current = settingsRequest;
    if (now.current.projectRecording) showError(SETTINGS_REFUSED);
    else setView('settings');
  }, [updates.state.settingsRequest]);

  useEffect(() => loadLibraryAtStart(reportError), []);

  useEvent('recording-state', (state) => {
    setTakeRecording(state === 'recording' || state === 'already recording');
    if (state === 'stopped') reloadLibrary(reportError);
  });

  // Takes start and stop through the studio, with its output size and rate
  // (a take with no layout from the Quick view is a quick take); the studio
  // keeps the recording clock.
  const startTake = useCallback((layout) => studio.startTake(layout ?? null), [studio]);
  const stopTake = useCallback(() => studio.stopTake(), [studio]);
  const recordingSeconds = studioState.studio.recordingSeconds;

  // The window closes once a ready update had its chance to install.
  useEffect(
    () =>
      listenWhile('window://close-requested', async () => {
        // A take under review is offered again at the next start.
        const open = now.current.reviewTake;
        if (open) {
          await studioCatalog('note_recovery', { kind: 'edit', path: open }).catch((e) => reportOnce(`Could not save. ${errorText(e)}`));
        }
        try {
          await updates.flow.installReadyUpdate();
        } finally {
          destroyWindow().catch(() => {});
        }
      }),
    [updates.flow, reportOnce],
  );

  // The frame's keys: the Library and Editor bindings, as stored when pressed.
  const boundKeys = useRef(bindings);
  boundKeys.current = bindings;
  useEffect(() => {
    const onKey = (e) => {
      if (e.repeat || isTextTarget(e.target)) return;
      const library = acceleratorFor('library', boundKeys.current);
      const editor = acceleratorFor('editor', boundKeys.current);
      if (matchesAccelerator(e, library)) {
        e.preventDefault();
        showView('library');
      } else if (editor !== library && matchesAccelerator(e, editor)) {
        e.preventDefault();
        showView('editor');
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [showView]);

  const frame = {
    view,
    showView,
    showReview,
    showStudioSection,
    shortcutLabel,
    reportError,
    reportOnce,
    takeRecording,
    setTakeRecording,
    projectRecording,
    setProjectRecording,
    live,
    setLive,
    goLive: goLive.flow,
    reviewTake,
    setReviewTake,
    selectedTake,
    setSelectedTake,
    startTake,
    stopTake,
    recordingSeconds,
    quickRecordRequests,
    reviewRequests,
    toggleSettings,
    updates,
    studio,
    studioState,
    storage,
  };

  const menu = studioMenu(studio, studioState, { showStudioSection, shortcutLabel });
  // The one-line summaries of the studio's inputs that the Quick and Live views show.
  const s = studioState.studio;
  frame.inputSummaries = {
    screens: menu.displays[0].label,
    cameras: cameraSummary(s.cameraOn, s.cameras, s.selectedCamera),
    system: systemAudioSummary(s.systemAudio),
    mics: microphonesSummary(s.microphoneIds, s.microphones),
  };
  const recordDisabled = (live || projectRecording) && !takeRecording;
  const groups = [
    { label: 'Displays', entries: menu.displays },
    {
      label: 'Screens',
      entries: NAVIGATION.map((n) => ({
        id: n.id,
        label: n.label,
        shortcut: n.shortcut ? shortcutLabel(n.shortcut) : '',
        current: n.id === 'review' ? view === 'quick' && Boolean(reviewTake) : n.id === view,
        run: () => (n.id === 'review' ? showReview() : showView(n.id)),
      })),
    },
    {
      label: 'Record',
      entries: [
        {
          id: 'record',
          label: takeRecording ? 'Stop' : 'Record',
          shortcut: shortcutLabel('record'),
          disabled: recordDisabled,
          run: () => {
            if (projectRecording && !takeRecording) showError(QUICK_REFUSED);
            else if (view === 'studio') studio.recordOrStop();
            else if (showView('quick')) setQuickRecordRequests((n) => n + 1);
          },
        },
        {
          id: 'live',
          label: live ? 'Stop live' : 'Go Live',
          shortcut: shortcutLabel('goLive'),
          run: () => {
            if (showView('live')) goLive.flow.toggleGoLive();
          },
        },
      ],
    },
    { label: 'Presets', entries: menu.presets },
    { label: 'Layout', entries: menu.layout },
    { label: 'Camera', entries: menu.camera },
    {
      label: 'Prompter',
      entries: [
        { id: 'open-prompter', label: 'Open prompter', run: menu.openPrompter },
        {
          id: 'pause-prompter',
          label: 'Pause prompter',
          shortcut: shortcutLabel('prompterPause'),
          run: () => togglePrompter().catch((e) => reportError(e)),
        },
      ],
    },
  ];

  const Current = VIEW_COMPONENTS[view] ?? StudioView;
  return (
    <FrameContext.Provider value={frame}>
      <div class="app studio-shell">
        <MenuBar groups={groups} />
        <StudioBar />
        <main class={stageClass(view)} data-view={view}>
          <UpdateBanner flow={updates.flow} state={updates.state} />
          <ScreenRecordingBanner />
          <AutoSave />
          <RecoveryPanel
            report={reportError}
            onOpen={(path) => {
              selectedTakeStore.set(path);
              if (showView('library')) reloadLibrary(reportError);
            }}
          />
          <Current />
        </main>
      </div>
    </FrameContext.Provider>
  );
}
