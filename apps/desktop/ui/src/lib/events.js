// Listening to the program's events from a view: the listening stops when the
// view goes, also when it goes before the listening was set up.
import { useEffect, useRef } from 'preact/hooks';
import { listen } from '../bridge.js';

export function listenWhile(event, handler) {
  let stopped = false;
  let stop = null;
  listen(event, handler).then(
    (unlisten) => {
      if (stopped) unlisten();
      else stop = unlisten;
    },
    () => {},
  );
  return () => {
    stopped = true;
    if (stop) stop();
  };
}

// Calls the latest `handler` with each payload of `event` while the view lives.
export function useEvent(event, handler) {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => listenWhile(event, (e) => latest.current(e.payload)), [event]);
}
