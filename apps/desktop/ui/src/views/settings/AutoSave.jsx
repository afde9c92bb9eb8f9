// Saves the studio catalog every 8 s whatever view is shown; shows nothing.
// A lasting failure is reported once, and again only after a success or a
// different sentence.
import { useEffect } from 'preact/hooks';
import { studioCatalog } from '../../api/catalog.js';
import { errorText } from '../../bridge.js';
import { useFrame } from '../../frame/context.js';

export const AUTO_SAVE_MS = 8000;

export function AutoSave() {
  const { reportOnce } = useFrame();
  useEffect(() => {
    const timer = setInterval(() => {
      studioCatalog('save').then(
        () => reportOnce(''),
        (e) => reportOnce(`Could not save. ${errorText(e)}`),
      );
    }, AUTO_SAVE_MS);
    return () => clearInterval(timer);
  }, [reportOnce]);
  return null;
}
