// Runs before the entry module: when that module cannot load, the window
// shows why instead of staying blank, and tells the program it rendered.
import { failureReason, showFailureScreen } from './failure.js';

document.addEventListener(
  'error',
  (event) => {
    const target = event.target;
    if (!target || target.id !== 'corvanta-entry') return;
    const root = document.getElementById('root');
    if (!root || root.querySelector('section.failure')) return;
    const reason = failureReason(event.error ?? event.message ?? '');
    showFailureScreen(root, reason);
    const ipc = window.__CORVANTA_IPC__;
    if (ipc) ipc.invoke('app_window_rendered', { rendered: true, reason }).catch(() => {});
  },
  true,
);
