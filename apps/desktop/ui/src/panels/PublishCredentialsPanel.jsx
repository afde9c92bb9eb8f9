// The publishing credentials: saved values are never shown; the back end
// answers only whether each destination is complete, and a blank field
// keeps its stored value. Failures show as the panel's own message.
import { useEffect, useState } from 'preact/hooks';
import { clearPublishCredential, publishCredentialStatus, savePublishCredentials } from '../api/publish.js';
import { errorText } from '../bridge.js';
import { NotYet } from '../views/settings/RecordingSection.jsx';
import { CREDENTIAL_ROWS } from '../views/settings/settings_model.js';

const emptyFields = () => Object.fromEntries(CREDENTIAL_ROWS.map((r) => [r.key, '']));

export function PublishCredentialsPanel() {
  const [status, setStatus] = useState({ youtube: false, x: false });
  const [fields, setFields] = useState(emptyFields);
  const [message, setMessage] = useState('');
  useEffect(() => {
    let live = true;
    publishCredentialStatus().then(
      (answer) => live && setStatus({ youtube: answer?.youtube === true, x: answer?.x === true }),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  const take = (answer) => setStatus({ youtube: answer?.youtube === true, x: answer?.x === true });
  const clear = async (field) => {
    setMessage('');
    try {
      take(await clearPublishCredential(field));
      setMessage('Cleared. The value is not shown.');
    } catch (e) {
      setMessage(errorText(e));
    }
  };
  const save = async () => {
    setMessage('');
    try {
      take(await savePublishCredentials(fields));
      setFields(emptyFields());
      setMessage('Saved. The values are not shown again.');
    } catch (e) {
      setMessage(errorText(e));
    }
  };
  const chip = (label, saved) => (
    <span class={saved ? 'chip on' : 'chip warning'}>{`${label} ${saved ? 'Saved' : 'Missing'}`}</span>
  );
  return (
    <div class="credentials-panel">
      <NotYet text="Automatic Lockmere sign-in is not connected yet. Saved YouTube and X credentials are used for publish." />
      <div class="chips">
        {chip('YouTube', status.youtube)}
        {chip('X', status.x)}
      </div>
      {CREDENTIAL_ROWS.map((row) => (
        <div key={row.key} class="credential-row">
          <label class="field">
            {row.label}
            <input
              type={row.password ? 'password' : 'text'}
              autocomplete="off"
              aria-label={row.label}
              value={fields[row.key]}
              onInput={(e) => setFields({ ...fields, [row.key]: e.currentTarget.value })}
            />
          </label>
          <button type="button" class="chip" onClick={() => clear(row.field)}>
            Clear
          </button>
        </div>
      ))}
      <button type="button" class="btn primary" onClick={save}>
        Save credentials
      </button>
      {message ? <p class="note">{message}</p> : null}
    </div>
  );
}
