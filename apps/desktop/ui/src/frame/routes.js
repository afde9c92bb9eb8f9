// The views of the main window, the navigation list, and the stage's class
// for each view. The prompter window is the other kind of window (main.jsx).

export const VIEWS = ['quick', 'studio', 'library', 'editor', 'live', 'settings', 'project'];
export const START_VIEW = 'studio';

// In menu order; "review" shows the take review inside the Quick view.
export const NAVIGATION = [
  { id: 'quick', label: 'Quick' },
  { id: 'studio', label: 'Studio' },
  { id: 'review', label: 'Review' },
  { id: 'library', label: 'Library', shortcut: 'library' },
  { id: 'editor', label: 'Editor', shortcut: 'editor' },
  { id: 'live', label: 'Go Live' },
  { id: 'settings', label: 'Settings' },
];

export function stageClass(view) {
  if (view === 'live') return 'stage live-stage';
  if (view === 'studio') return 'stage studio-stage';
  if (view === 'editor') return 'stage editor-stage';
  return 'stage';
}

export function isPromptWindow(search) {
  return new URLSearchParams(search).get('prompter') === '1';
}
