// Opens the prompter window, or shows it when it is open already. On Linux
// the window would not be kept out of a screen capture, so it stays closed.
import { allWindows, createWebviewWindow, currentMonitor, showWindow } from '../../api/services.js';
import { LINUX_REFUSAL, prompterPlacement } from './prompter_model.js';

export const PROMPTER_LABEL = 'prompter';

export async function openPrompter() {
  if (typeof navigator !== 'undefined' && String(navigator.userAgent ?? '').includes('Linux'))
    throw new Error(LINUX_REFUSAL);
  const labels = await allWindows();
  if (Array.isArray(labels) && labels.includes(PROMPTER_LABEL)) {
    await showWindow(PROMPTER_LABEL);
    return;
  }
  const monitor = await currentMonitor().catch(() => null);
  const place = prompterPlacement(monitor);
  // Not awaited: the window appears on its own, and a failure to make it is not the presenter's to handle.
  createWebviewWindow({
    label: PROMPTER_LABEL,
    url: '/?prompter=1',
    title: 'Corvanta prompter',
    ...place,
    alwaysOnTop: true,
    decorations: false,
    focus: false,
    resizable: true,
    contentProtected: true,
  }).catch(() => {});
}

// How a caller shows the failure: "Error: " and the sentence.
export const openFailureText = (error) => String(error instanceof Error ? error : new Error(String(error)));
