// The application frame of the main window: the menu bar, the studio bar and
// the stage with the current view, the toasts, and the rules for changing the
// view. Views reach all of it through the frame context.
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { catalogSettings, togglePrompter } from '../api/catalog.js';
import { listLibrary } from '../api/library.js';
import { destroyWindow } from '../api/services.js';
import { errorText } from '../bridge.js';
import { listenWhile, useEvent } from '../lib/events.js';
import { acceleratorFor, isTextTarget, matchesAccelerator, shortcutLabel as labelFor } from '../lib/shortcuts.js';
import { SOURCE_FITS, STORAGE_KEYS, setSourceValue, sourceValue } from '../lib/storage.js';
import { onceReporter, showError } from '../lib/toasts.js';
import { UpdateBanner } from '../updates/UpdateBanner.jsx';
import { useUpdates } from '../updates/useUpdates.js';
import { EditorView } from '../views/editor/EditorView.jsx';
import { LibraryView } from '../views/library/LibraryView.jsx';
import { LiveView } from '../views/live/LiveView.jsx';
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

// The source the preview shows until the studio's source picking arrives.
const CURRENT_SOURCE = 'display:any';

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
  const [live, setLive] = useState(false);
  const [reviewTake, setReviewTake] = useState(null);
  const [selectedTake, setSelectedTake] = useState(null);
  const [fit, setFit] = useState(() => sourceValue(STORAGE_KEYS.sourceFit, SOURCE_FITS, 'fit', CURRENT_SOURCE));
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

  useEvent('recording-state', (state) => setTakeRecording(state === 'recording' || state === 'already recording'));
  useEvent('stream-state', (state) => {
    if (state === 'stopped' || String(state).startsWith('failed')) setLive(false);
  });

  // The window closes once a ready update had its chance to install.
  useEffect(
    () =>
      listenWhile('window://close-requested', async () => {
        try {
          await updates.flow.installReadyUpdate();
        } finally {
          destroyWindow().catch(() => {});
        }
      }),
    [updates.flow],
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
    reviewTake,
    setReviewTake,
    selectedTake,
    setSelectedTake,
    toggleSettings,
    updates,
  };

  const toggleFit = () => {
    const next = fit === 'fit' ? 'fill' : 'fit';
    setSourceValue(STORAGE_KEYS.sourceFit, SOURCE_FITS, CURRENT_SOURCE, next);
    setFit(next);
  };

  const recordDisabled = (live || projectRecording) && !takeRecording;
  const groups = [
    {
      label: 'Displays',
      entries: [{ id: 'display', label: 'Any display', run: () => showStudioSection('screens') }],
    },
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
            else if (view !== 'studio') showView('quick');
          },
        },
        {
          id: 'live',
          label: live ? 'Stop live' : 'Go Live',
          shortcut: shortcutLabel('goLive'),
          run: () => showView('live'),
        },
      ],
    },
    // The studio presets fill this group.
    { label: 'Presets', entries: [] },
    {
      label: 'Layout',
      entries: [{ id: 'fit', label: fit === 'fit' ? 'Fill' : 'Fit', shortcut: shortcutLabel('fit'), run: toggleFit }],
    },
    {
      label: 'Camera',
      entries: [
        { id: 'camera', label: 'Camera · Off', run: () => showStudioSection('cameras') },
        { id: 'hide', label: 'Hide bubble', shortcut: shortcutLabel('hide'), disabled: true, run: () => {} },
      ],
    },
    {
      label: 'Prompter',
      entries: [
        { id: 'open-prompter', label: 'Open prompter', disabled: true, run: () => {} },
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
          {/* The screen-recording banner, the catalog auto-save and the recovery banner come here, in that order. */}
          <Current />
        </main>
      </div>
    </FrameContext.Provider>
  );
}
