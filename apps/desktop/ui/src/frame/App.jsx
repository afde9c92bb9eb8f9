// The application frame of the main window: the menu bar, the studio bar and
// the stage with the current view, the toasts, and the rules for changing the
// view. Its state lives in stores (stores.js), its rules in frame_model.js;
// views reach both through useFrame (context.js).
import { useEffect, useMemo } from 'preact/hooks';
import { studioCatalog } from '../api/catalog.js';
import { destroyWindow } from '../api/services.js';
import { errorText } from '../bridge.js';
import { bumpCatalog } from '../lib/catalog_revision.js';
import { listenWhile, useEvent } from '../lib/events.js';
import { isTextTarget } from '../lib/shortcuts.js';
import { useStore } from '../lib/store.js';
import { showError, showStatus } from '../lib/toasts.js';
import { useStudioKeys } from '../studio/keys.js';
import { studioMenu } from '../studio/menu.js';
import { Studio } from '../studio/studio.js';
import { AutoSave } from '../views/settings/AutoSave.jsx';
import { StorageState } from '../views/settings/storage_state.js';
import { ScreenRecordingBanner } from '../views/studio/ScreenRecordingBanner.jsx';
import { UpdateBanner } from '../updates/UpdateBanner.jsx';
import { useUpdates } from '../updates/useUpdates.js';
import { EditorView } from '../views/editor/EditorView.jsx';
import { RecoveryPanel } from '../panels/CatalogPanels.jsx';
import { loadLibraryAtStart, reloadLibrary, selectedTake as selectedTakeStore } from '../views/library/library_store.js';
import { LibraryView } from '../views/library/LibraryView.jsx';
import { LiveView } from '../views/live/LiveView.jsx';
import { useGoLive } from '../views/live/useGoLive.js';
import { ProjectView } from '../views/project/ProjectView.jsx';
import { QuickView } from '../views/quick/QuickView.jsx';
import { SettingsView } from '../views/settings/SettingsView.jsx';
import { StudioView } from '../views/studio/StudioView.jsx';
import { FrameContext, useShortcutLabel } from './context.js';
import { frameActions, useShortcutBindings } from './actions.js';
import { frameKeyView, menuGroups, takeRecordingOf } from './frame_model.js';
import { MenuBar } from './MenuBar.jsx';
import { stageClass } from './routes.js';
import { StudioBar } from './StudioBar.jsx';
import { navigation, recording, shortcutBindings } from './stores.js';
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

export function App() {
  const { view, reviewTake } = useStore(navigation);
  const { takeRecording, projectRecording } = useStore(recording);
  const selectedTake = useStore(selectedTakeStore);
  useShortcutBindings();
  const shortcutLabel = useShortcutLabel();
  const updates = useUpdates();

  // The studio, the storage form and the frame's actions live as long as the page; every view shares them.
  const page = useMemo(() => {
    const parts = {};
    const actions = frameActions(parts);
    const { reportError } = actions;
    parts.actions = actions;
    parts.studio = new Studio({
      report: reportError,
      status: showStatus,
      setTakeRecording: actions.setTakeRecording,
      reloadLibrary: () => reloadLibrary(reportError),
      bumpCatalog,
      stopStream: () => parts.goLive?.stop(),
    });
    parts.storage = new StorageState({
      report: reportError,
      showError,
      setCameraOverlay: (on) => parts.studio.set({ liveBubbleOnScreen: on }),
      folderChanged: () => {
        reloadLibrary(reportError);
        bumpCatalog();
      },
    });
    return parts;
  }, []);
  const { studio, storage, actions } = page;
  const studioState = useStore(studio.store);
  // Go Live's form, live flag, statistics and share fields live as long as the page.
  const goLive = useGoLive({
    report: actions.reportError,
    context: { takeRecording, projectRecording, selectedTake, studio: studioState.studio },
  });
  page.goLive = goLive.flow;
  const { live } = goLive;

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

  useEffect(() => {
    let seen = updates.state.settingsRequest;
    return updates.flow.watch((s) => {
      if (s.settingsRequest === seen) return;
      seen = s.settingsRequest;
      actions.openSettingsForUpdate();
    });
  }, [updates.flow]);

  useEffect(() => loadLibraryAtStart(actions.reportError), []);

  useEvent('recording-state', (state) => {
    actions.setTakeRecording(takeRecordingOf(state));
    if (state === 'stopped') reloadLibrary(actions.reportError);
  });

  // The window closes once a ready update had its chance to install.
  useEffect(
    () =>
      listenWhile('window://close-requested', async () => {
        // A take under review is offered again at the next start.
        const open = navigation.get().reviewTake;
        if (open) {
          await studioCatalog('note_recovery', { kind: 'edit', path: open }).catch((e) => actions.reportOnce(`Could not save. ${errorText(e)}`));
        }
        try {
          await updates.flow.installReadyUpdate();
        } finally {
          destroyWindow().catch(() => {});
        }
      }),
    [updates.flow],
  );

  // The frame's keys: the Library and Editor bindings, as stored when pressed.
  useEffect(() => {
    const onKey = (e) => {
      if (e.repeat || isTextTarget(e.target)) return;
      const next = frameKeyView(e, shortcutBindings.get());
      if (!next) return;
      e.preventDefault();
      actions.showView(next);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const services = useMemo(() => ({ studio, storage, updates: updates.flow, goLive: goLive.flow, actions }), [updates.flow, goLive.flow]);
  const menu = studioMenu(studio, studioState, { showStudioSection: actions.showStudioSection, shortcutLabel });
  const groups = menuGroups(menu, { view, reviewTake, takeRecording, projectRecording, live }, shortcutLabel, actions);

  const Current = VIEW_COMPONENTS[view] ?? StudioView;
  return (
    <FrameContext.Provider value={services}>
      <div class="app studio-shell">
        <MenuBar groups={groups} />
        <StudioBar />
        <main class={stageClass(view)} data-view={view}>
          <UpdateBanner flow={updates.flow} state={updates.state} />
          <ScreenRecordingBanner />
          <AutoSave />
          <RecoveryPanel
            report={actions.reportError}
            onOpen={(path) => {
              selectedTakeStore.set(path);
              if (actions.showView('library')) reloadLibrary(actions.reportError);
            }}
          />
          <Current />
        </main>
      </div>
    </FrameContext.Provider>
  );
}
