// The publishing credentials for YouTube and X: typed in, saved, cleared;
// a saved value is never shown again. Failures show as the panel's message.
import { useEffect, useState } from 'preact/hooks';
import { clearPublishCredential, publishCredentialStatus, savePublishCredentials } from '../api/publish.js';
import { errorText } from '../bridge.js';

// Every field is a password field: none of them is shown over a shoulder.
const ROWS = [
  ['YouTube client id', 'youtube-client-id', 'youtubeClientId', 'password'],
  ['YouTube client secret', 'youtube-client-secret', 'youtubeClientSecret', 'password'],
  ['YouTube refresh token', 'youtube-refresh-token', 'youtubeRefreshToken', 'password'],
  ['X API key', 'x-api-key', 'xApiKey', 'password'],
  ['X API secret', 'x-api-secret', 'xApiSecret', 'password'],
  ['X access token', 'x-access-token', 'xAccessToken', 'password'],
  ['X access token secret', 'x-access-token-secret', 'xAccessTokenSecret', 'password'],
];
const EMPTY = Object.fromEntries(ROWS.map(([, , key]) => [key, '']));

export function CredentialsPanel() {
  const [status, setStatus] = useState({ youtube: false, x: false });
  const [fields, setFields] = useState(EMPTY);
  const [message, setMessage] = useState('');

  useEffect(() => {
    publishCredentialStatus().then((s) => s && setStatus(s), () => {});
  }, []);

  const clear = async (field) => {
    setMessage('');
    try {
      setStatus(await clearPublishCredential(field));
      setMessage('Cleared. The value is not shown.');
    } catch (error) {
      setMessage(errorText(error));
    }
  };
  const save = async () => {
    setMessage('');
    try {
      setStatus(await savePublishCredentials(fields));
      setFields(EMPTY);
      setMessage('Saved. The values are not shown again.');
    } catch (error) {
      setMessage(errorText(error));
    }
  };
  const chip = (label, saved) => <span class={`chip ${saved ? 'saved' : 'missing'}`}>{`${label} ${saved ? 'Saved' : 'Missing'}`}</span>;

  return (
    <section class="credentials-panel" aria-label="Publishing credentials">
      <p class="note coming-soon-note">Automatic Lockmere sign-in is not connected yet. Saved YouTube and X credentials are used for publish.</p>
      <div class="chips">
        {chip('YouTube', status?.youtube)}
        {chip('X', status?.x)}
      </div>
      {ROWS.map(([label, field, key, kind]) => (
        <div class="credential-row" key={field}>
          <label>
            {label}{' '}
            <input type={kind} autocomplete="off" value={fields[key]} onInput={(e) => setFields((f) => ({ ...f, [key]: e.currentTarget.value }))} />
          </label>
          <button type="button" class="ghost pill" onClick={() => clear(field)}>
            Clear
          </button>
        </div>
      ))}
      <button type="button" class="ghost pill" onClick={save}>
        Save credentials
      </button>
      {message ? <p class="note credentials-message">{message}</p> : null}
    </section>
  );
}
