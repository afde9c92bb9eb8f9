// The prompter window: the current project's script scrolling upward in an
// endless loop. It reads the catalog every second and never writes to it;
// the pause shortcut's event stops the scrolling at once.
import { useEffect, useState } from 'preact/hooks';
import { catalogSnapshot } from '../../api/catalog.js';
import { closeWindow } from '../../api/services.js';
import { listenWhile } from '../../lib/events.js';
import { EMPTY_SCRIPT, PROMPTER_DEFAULTS, currentProject, prompterStyle, readPrompter, scrollSeconds } from './prompter_model.js';

export const PROMPTER_POLL_MS = 1000;

export function PrompterWindow() {
  const [state, setState] = useState({ projectId: '', ...PROMPTER_DEFAULTS });
  useEffect(() => {
    let live = true;
    const poll = () =>
      catalogSnapshot().then(
        (snapshot) => {
          if (!live) return;
          const project = currentProject(snapshot);
          setState({ projectId: project?.id ?? '', ...readPrompter(project?.prompter) });
        },
        () => {},
      );
    poll();
    const timer = setInterval(poll, PROMPTER_POLL_MS);
    const stopListening = listenWhile('prompter-paused', (event) => {
      if (live && typeof event.payload === 'boolean') setState((s) => ({ ...s, paused: event.payload }));
    });
    return () => {
      live = false;
      clearInterval(timer);
      stopListening();
    };
  }, []);
  const seconds = scrollSeconds(state.text, state.speed);
  return (
    <main class="prompter-window" style={prompterStyle(state, { seconds })}>
      <button type="button" class="prompter-close" onClick={() => closeWindow().catch(() => {})}>
        Close
      </button>
      <div class="prompter-mirror">
        {/* A new project starts the pass from the beginning. */}
        <p key={state.projectId} class="prompter-text" id="prompter-text">
          {state.text || EMPTY_SCRIPT}
        </p>
      </div>
    </main>
  );
}
