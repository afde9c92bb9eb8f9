// The page's one Go Live flow, wired to the program: created by the frame,
// started once, told about "stream-state" and "desktop-auth", and toggled by
// the go-live chord anywhere in the page.
import { useEffect, useMemo, useRef } from 'preact/hooks';
import * as share from '../../api/share.js';
import * as stream from '../../api/stream.js';
import { copyText } from '../../lib/clipboard.js';
import { listenWhile } from '../../lib/events.js';
import { STORAGE_KEYS, readFlag, readLegacy, removeKey, writeFlag } from '../../lib/storage.js';
import { useStore } from '../../lib/store.js';
import { showError } from '../../lib/toasts.js';
import { GoLiveFlow, isGoLiveChord, legacyMover } from './go_live_flow.js';

const api = { ...stream, ...share };
const storage = { keys: STORAGE_KEYS, readFlag: (k) => readFlag(k), writeFlag, readLegacy: (k) => readLegacy(k), removeKey };
// The former destination list moves once per page start, however often a
// flow starts.
const moveLegacy = legacyMover({ api, storage });

// `report` is the frame's error reporter; `context` what other views own:
// {takeRecording, projectRecording, selectedTake, studio}.
export function useGoLive({ report, context }) {
  const latest = useRef({ report, context });
  latest.current = { report, context };
  const flow = useMemo(
    () =>
      new GoLiveFlow({
        api,
        report: (t) => latest.current.report(t),
        toast: (t) => showError(t),
        storage,
        moveLegacy,
        now: () => Date.now(),
        setInterval: (fn, ms) => setInterval(fn, ms),
        clearInterval: (id) => clearInterval(id),
        copyText,
        context: () => latest.current.context,
      }),
    [],
  );
  const live = useStore(flow.store, (s) => s.live);
  useEffect(() => {
    flow.start();
    const stopState = listenWhile('stream-state', (e) => flow.onStreamState(e.payload));
    const stopAuth = listenWhile('desktop-auth', (e) => flow.onDesktopAuth(e.payload));
    const onKey = (e) => {
      if (!isGoLiveChord(e)) return;
      e.preventDefault();
      flow.toggleGoLive();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      stopState();
      stopAuth();
      window.removeEventListener('keydown', onKey);
      flow.dispose();
    };
  }, [flow]);
  return { flow, live };
}

// The state of a flow (Go Live or its LiveKit panel), kept current.
export const useFlowState = (flow) => useStore(flow.store);
