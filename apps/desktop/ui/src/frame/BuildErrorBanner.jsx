// A failed build of the page's sources, reported by the program while the
// Studio view shows: asked at once and then every second.
import { useEffect, useState } from 'preact/hooks';
import { uiBuildError } from '../api/shell.js';
import { usableBuildError } from './navigation.js';

export const BUILD_ERROR_POLL_MS = 1000;

export function BuildErrorBanner() {
  const [error, setError] = useState(null);
  useEffect(() => {
    let live = true;
    const ask = () =>
      uiBuildError().then(
        (answer) => live && setError(usableBuildError(answer)),
        () => live && setError(null),
      );
    ask();
    const timer = setInterval(ask, BUILD_ERROR_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, []);
  if (!error) return null;
  return (
    <section class="build-error" role="status">
      <strong>UI build failed</strong>
      <p class="build-error-place">
        {error.file}:{error.line}
      </p>
      {error.message ? <p class="note">{error.message}</p> : null}
    </section>
  );
}
