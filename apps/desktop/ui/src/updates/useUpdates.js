// The page's one update flow, wired to the program: created by the frame,
// started once, and told about the menu's "check-update" and the shell's
// "quit-install".
import { useEffect, useMemo, useState } from 'preact/hooks';
import { openChannel } from '../bridge.js';
import { ackQuit, finishQuit } from '../api/shell.js';
import { appVersion, closeResource, processRestart, updaterCheck, updaterDownload, updaterInstall } from '../api/services.js';
import { setUpdatePrefs, updateFeed, updatePrefs, updateStatus } from '../api/updates.js';
import { listenWhile } from '../lib/events.js';
import { showToast } from '../lib/toasts.js';
import { UpdateFlow } from './update_flow.js';

// The first feed address this build was made with, shown before any check.
export const FIRST_FEED = typeof __CORVANTA_FIRST_FEED__ === 'string' ? __CORVANTA_FIRST_FEED__ : '';

async function copyText(value) {
  if (navigator.clipboard?.writeText) {
    try {
      await navigator.clipboard.writeText(value);
      return;
    } catch {
      // The web view may refuse it outside a click; the selection copy below works there too.
    }
  }
  const area = document.createElement('textarea');
  area.value = value;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.append(area);
  area.select();
  const ok = document.execCommand('copy');
  area.remove();
  if (!ok) throw new Error('The diagnostics could not be copied.');
}

export function createUpdateFlow() {
  return new UpdateFlow({
    api: {
      appVersion,
      updatePrefs,
      updateStatus,
      setUpdatePrefs,
      updateFeed,
      updaterCheck,
      updaterDownload,
      updaterInstall,
      closeResource,
      processRestart,
      ackQuit,
      finishQuit,
      openChannel,
    },
    toast: showToast,
    now: () => Date.now(),
    setTimer: (fn, ms) => setTimeout(fn, ms),
    clearTimer: (id) => clearTimeout(id),
    copyText,
    platform: typeof navigator === 'undefined' ? '' : navigator.userAgentData?.platform || navigator.platform || '',
    firstEndpoint: FIRST_FEED,
  });
}

export function useUpdates() {
  const flow = useMemo(createUpdateFlow, []);
  const [state, setState] = useState(flow.state);
  useEffect(() => {
    const unwatch = flow.watch(setState);
    flow.start();
    const stopCheck = listenWhile('check-update', () => flow.onCheckUpdateEvent());
    const stopQuit = listenWhile('quit-install', () => flow.onQuitInstall());
    return () => {
      unwatch();
      stopCheck();
      stopQuit();
      flow.stop();
    };
  }, [flow]);
  return { flow, state };
}
