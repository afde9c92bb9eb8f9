// The Recording tab: the library folder, and Cloudflare R2 with copy and
// publish of the Library's selected take. Its form belongs to the frame,
// so it is the same on every opening of Settings.
import { Switch } from '../../components/Switch.jsx';
import { useFrame } from '../../frame/context.js';
import { useStore } from '../../lib/store.js';

// A feature the page announces before it is there.
export function NotYet({ text }) {
  return <p class="coming-soon note">{`${text} We're adding this as soon as possible.`}</p>;
}

export function RecordingSection() {
  const { storage, selectedTake } = useFrame();
  const s = useStore(storage.store);
  const field = (key) => (e) => storage.set({ [key]: e.currentTarget.value });
  return (
    <div class="settings-tab recording-tab">
      <span class="kicker">RECORDING FOLDER</span>
      <p class="note" id="recording-folder-note">
        {s.folder}
      </p>
      <label class="field">
        Local folder
        <input aria-label="Recording folder" value={s.folder} onInput={field('folder')} onBlur={() => storage.leaveFolder()} />
      </label>
      <div class="actions">
        <button type="button" class="btn secondary" onClick={() => storage.chooseFolder()}>
          Choose folder
        </button>
        <button type="button" class="btn secondary" onClick={() => storage.saveFolder()}>
          Save folder
        </button>
        <button type="button" class="btn secondary" onClick={() => storage.revealFolder()}>
          Show in folder
        </button>
        <button type="button" class="btn secondary" onClick={() => storage.chooseFolder()}>
          Change
        </button>
      </div>
      <p class="hint">The default folder is in your home directory. Cloud stays off until you turn it on.</p>
      <span class="kicker">CLOUDFLARE R2</span>
      <Switch
        label={s.cloudEnabled ? 'R2 on' : 'R2 off'}
        checked={s.cloudEnabled}
        onChange={() => storage.set({ cloudEnabled: !s.cloudEnabled })}
      />
      <label class="field">
        Endpoint
        <input
          aria-label="R2 endpoint"
          placeholder="https://ACCOUNT_ID.r2.cloudflarestorage.com"
          value={s.endpoint}
          onInput={field('endpoint')}
        />
      </label>
      <label class="field">
        Bucket
        <input aria-label="R2 bucket" value={s.bucket} onInput={field('bucket')} />
      </label>
      <label class="field">
        Region
        <input aria-label="R2 region" value={s.region} onInput={field('region')} />
      </label>
      <label class="field">
        Access key
        <input aria-label="R2 access key" autocomplete="off" value={s.accessKey} onInput={field('accessKey')} />
      </label>
      <label class="field">
        Secret
        <input
          type="password"
          aria-label="R2 secret"
          autocomplete="off"
          placeholder="Leave blank to keep the saved secret"
          value={s.secret}
          onInput={field('secret')}
        />
      </label>
      <p class="hint">Copy and publish use the take selected in Library.</p>
      <div class="actions">
        <button type="button" class="btn primary" onClick={() => storage.saveCloud()}>
          Save R2
        </button>
        <button type="button" class="btn secondary" disabled={!selectedTake} onClick={() => storage.copyTake(selectedTake)}>
          Copy take to R2
        </button>
        <button type="button" class="btn secondary" disabled={!selectedTake} onClick={() => storage.publish(selectedTake, 'youtube')}>
          YouTube
        </button>
        <button type="button" class="btn secondary" disabled={!selectedTake} onClick={() => storage.publish(selectedTake, 'x')}>
          X
        </button>
      </div>
      <NotYet text="Automatic Lockmere sign-in is not connected yet. YouTube and X credentials can be saved on Go live." />
      <p class="note" id="cloud-detail">
        {s.cloudDetail}
      </p>
      {s.resultNote ? (
        <p class="note" id="cloud-result">
          {s.resultNote}
        </p>
      ) : null}
    </div>
  );
}
