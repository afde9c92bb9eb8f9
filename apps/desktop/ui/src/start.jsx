// The start page: the program's name and the version the program answers,
// until the studio's views arrive.
import { useEffect, useState } from 'preact/hooks';
import { errorText, invoke } from './bridge.js';

export function StartPage() {
  const [version, setVersion] = useState('');
  const [error, setError] = useState('');

  useEffect(() => {
    invoke('plugin:app|version')
      .then(setVersion)
      .catch((e) => setError(errorText(e)));
  }, []);

  return (
    <main class="start">
      <h1 id="app-name">Corvanta</h1>
      <p id="app-version">{version ? `Version ${version}` : ''}</p>
      {error ? (
        <p id="start-error" role="alert">
          {error}
        </p>
      ) : null}
    </main>
  );
}
