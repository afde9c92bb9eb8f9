// The frame's rules over plain data: when a view may be left, what the
// Record entry does, which frame key was pressed, the error a toast shows,
// the menu's groups and the one-line summaries of the studio's inputs.
import { acceleratorFor, matchesAccelerator, sameAccelerator } from '../lib/shortcuts.js';
import { cameraSummary, microphonesSummary, systemAudioSummary } from '../studio/sources_model.js';
import { liveErrorSentence } from '../views/live/wording.js';
import { NAVIGATION } from './routes.js';

// A recording project keeps its view; the review may open over the Quick view.
export const mayLeave = ({ view, projectRecording }, next) => !(projectRecording && next !== view);
export const mayReview = ({ view, projectRecording }) => !(projectRecording && view !== 'quick');
export const settingsToggle = (view) => (view === 'settings' ? 'studio' : 'settings');

// The recording state an event names, as the frame's flag.
export const takeRecordingOf = (state) => state === 'recording' || state === 'already recording';

// What the menu's Record entry does: refuse while a project records (unless a
// take is running, to stop it), record in the Studio view, else in the Quick view.
export function recordChoice({ view, takeRecording, projectRecording }) {
  if (projectRecording && !takeRecording) return 'refuse';
  return view === 'studio' ? 'studio' : 'quick';
}

// The view a frame key asks for: the Library and Editor bindings, as stored.
export function frameKeyView(event, bindings) {
  const library = acceleratorFor('library', bindings);
  const editor = acceleratorFor('editor', bindings);
  if (matchesAccelerator(event, library)) return 'library';
  if (!sameAccelerator(editor, library) && matchesAccelerator(event, editor)) return 'editor';
  return null;
}

// The toast of an error text: in the Live view a stream error gets its short
// sentence with the full text behind it. [] when there is nothing to show.
export function errorToast(text, view) {
  if (!text) return [];
  const short = view === 'live' ? liveErrorSentence(text) : null;
  return short ? [short, text] : [text];
}

export const inputSummaries = (screens, s) => ({
  screens,
  cameras: cameraSummary(s.cameraOn, s.cameras, s.selectedCamera),
  system: systemAudioSummary(s.systemAudio),
  mics: microphonesSummary(s.microphoneIds, s.microphones),
});

// The menu bar's groups. `menu` is the studio's own entries; `frame` the
// current view, review and recording flags; `act` the frame's actions.
export function menuGroups(menu, frame, shortcutLabel, act) {
  const { view, reviewTake, takeRecording, projectRecording, live } = frame;
  return [
    { label: 'Displays', entries: menu.displays },
    {
      label: 'Screens',
      entries: NAVIGATION.map((n) => ({
        id: n.id,
        label: n.label,
        shortcut: n.shortcut ? shortcutLabel(n.shortcut) : '',
        current: n.id === 'review' ? view === 'quick' && Boolean(reviewTake) : n.id === view,
        run: () => (n.id === 'review' ? act.showReview() : act.showView(n.id)),
      })),
    },
    {
      label: 'Record',
      entries: [
        {
          id: 'record',
          label: takeRecording ? 'Stop' : 'Record',
          shortcut: shortcutLabel('record'),
          disabled: (live || projectRecording) && !takeRecording,
          run: act.record,
        },
        {
          id: 'live',
          label: live ? 'Stop live' : 'Go Live',
          shortcut: shortcutLabel('goLive'),
          run: act.toggleGoLive,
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
          run: act.pausePrompter,
        },
      ],
    },
  ];
}
