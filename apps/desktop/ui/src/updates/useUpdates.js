// The page's one update flow, wired to the program: created by the frame,
// started once, and told about the menu's "check-update" and the shell's
// "quit-install".
import { useEffect, useMemo } from 'preact/hooks';
import { openChannel } from '../bridge.js';
import { ackQuit, finishQuit } from '../api/shell.js';
import { appVersion, closeResource, processRestart, updaterCheck, updaterDownload, updaterInstall } from '../api/services.js';
import { setUpdatePrefs, updateFeed, updatePrefs, updateStatus } from '../api/updates.js';
import { copyText } from '../lib/clipboard.js';
import { listenWhile } from '../lib/events.js';
import { useStore } from '../lib/store.js';
import { showToast } from '../lib/toasts.js';
import { UpdateFlow } from './update_flow.js';

// The first feed address this build was made with, shown before any check.
export const FIRST_FEED = typeof __CORVANTA_FIRST_FEED__ === 'string' ? __CORVANTA_FIRST_FEED__ : '';

const copyDiagnostics = (value) => copyText(value, 'The diagnostics could not be copied.');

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
    copyText: copyDiagnostics,
    platform: typeof navigator === 'undefined' ? '' : navigator.userAgentData?.platform || navigator.platform || '',
    firstEndpoint: FIRST_FEED,
  });
}

export function useUpdates() {
  const flow = useMemo(createUpdateFlow, []);
  const state = useStore(flow.store);
  useEffect(() => {
    flow.start();
    const stopCheck = listenWhile('check-update', () => flow.onCheckUpdateEvent());
    const stopQuit = listenWhile('quit-install', () => flow.onQuitInstall());
    return () => {
      stopCheck();
      stopQuit();
      flow.stop();
    };
  }, [flow]);
  return { flow, state };
}
