// The Settings view: six tabs (updates, the recording folder and cloud
// storage, permissions, shortcuts, brand kits, about). Each opening starts
// on Updates and reads the settings again, and so does every tab change.
import { useEffect, useRef, useState } from 'preact/hooks';
import { catalogSettings, studioCatalog } from '../../api/catalog.js';
import { permissionRequest, permissionStatus } from '../../api/capture.js';
import { applyShortcuts } from '../../api/shell.js';
import { errorText } from '../../bridge.js';
import { useFrame } from '../../frame/context.js';
import { acceleratorLabel, sameAccelerator } from '../../lib/shortcuts.js';
import { showStatus } from '../../lib/toasts.js';
import { onLinux } from '../../studio/preview.js';
import { UpdatesPanel } from '../../updates/UpdatesPanel.jsx';
import { RecordingSection } from './RecordingSection.jsx';
import {
  BRAND_FIELDS,
  SHORTCUT_FIELDS,
  TABS,
  kitToEdit,
  newKit,
  permissionButton,
  permissionStateText,
} from './settings_model.js';

const announceShortcuts = () => window.dispatchEvent(new Event('corvanta-shortcuts'));

function PermissionsTab({ report }) {
  const [status, setStatus] = useState(null);
  const [requesting, setRequesting] = useState(null);
  const shown = useRef(true);
  const check = () =>
    permissionStatus().then(
      (answer) => shown.current && setStatus(answer),
      (e) => shown.current && report(e),
    );
  useEffect(() => {
    shown.current = true;
    check();
    window.addEventListener('focus', check);
    return () => {
      shown.current = false;
      window.removeEventListener('focus', check);
    };
  }, []);
  const request = async (id) => {
    setRequesting(id);
    try {
      const answer = await permissionRequest(id);
      if (shown.current) setStatus(answer);
    } catch (e) {
      report(e);
    }
    if (shown.current) setRequesting((now) => (now === id ? null : now));
  };
  const rows = Array.isArray(status?.rows) ? status.rows : [];
  return (
    <div class="settings-tab permissions-tab">
      <ul class="permission-rows">
        {rows.map((row) => {
          const kind = permissionButton(row);
          return (
            <li key={row.id} class="permission-row">
              <span class="permission-label">{row.label}</span>
              {row.state === 'granted' ? <span class="permission-state">✓ Granted</span> : null}
              {row.state === 'unsupported' ? <span class="permission-state">Unsupported</span> : null}
              {row.state !== 'granted' && row.state !== 'unsupported' ? (
                <span class={row.state === 'denied' ? 'permission-state denied' : 'permission-state'}>
                  {permissionStateText(row.state)}
                </span>
              ) : null}
              {kind ? (
                <button
                  type="button"
                  class="btn secondary"
                  disabled={requesting === row.id}
                  title={kind === 'privacy' ? `Open the ${row.label} Privacy pane` : `Ask macOS for ${row.label}`}
                  onClick={() => request(row.id)}
                >
                  {kind === 'privacy' ? 'Open Privacy' : 'Allow'}
                </button>
              ) : null}
            </li>
          );
        })}
      </ul>
      {!status ? <p class="hint">Checking permissions.</p> : null}
      <div class="actions">
        <button type="button" class="btn secondary" onClick={check}>
          Check again
        </button>
      </div>
      {/* It explains the Allow and Open Privacy buttons, which only macOS offers. */}
      {rows.some((row) => permissionButton(row)) ? (
        <p class="hint">
          Allow shows the macOS prompt. If macOS won't ask again, Open Privacy takes you to the right System Settings page.
          Come back here or press Check again to refresh.
        </p>
      ) : null}
    </div>
  );
}

// Shows the stored key in the words the menus use; the program reads any spelling.
function ShortcutField({ action, stored, onLeave }) {
  return (
    <label class="field shortcut-field">
      {action}
      <input
        aria-label={`${action} shortcut`}
        defaultValue={acceleratorLabel(stored)}
        onBlur={(e) => onLeave(action, e.currentTarget.value.trim(), stored)}
      />
    </label>
  );
}

function ShortcutsTab({ snapshot, reread, report }) {
  const bindings = snapshot?.shortcuts && typeof snapshot.shortcuts === 'object' ? snapshot.shortcuts : {};
  const leave = async (action, keys, stored) => {
    if (!keys || sameAccelerator(keys, stored)) return;
    try {
      await studioCatalog('set_shortcut', { action, keys });
      await applyShortcuts();
      await reread();
      announceShortcuts();
    } catch (e) {
      report(e);
    }
  };
  const reset = async () => {
    try {
      await studioCatalog('reset_shortcuts');
      await applyShortcuts();
      await reread();
      announceShortcuts();
      showStatus('Shortcuts reset.');
    } catch (e) {
      report(e);
    }
  };
  return (
    <form class="settings-tab shortcuts-tab" onSubmit={(e) => e.preventDefault()}>
      {SHORTCUT_FIELDS.map((action) => {
        const stored = typeof bindings[action] === 'string' ? bindings[action] : '';
        // Made anew whenever the stored binding changes, so a saved change shows the stored text.
        return <ShortcutField key={`${action}=${stored}`} action={action} stored={stored} onLeave={leave} />;
      })}
      <div class="actions">
        <button type="button" class="btn secondary" onClick={reset}>
          Reset to defaults
        </button>
      </div>
      <p class="hint">Z, brackets, and arrows stay on their jobs. A chord already used by another action is refused.</p>
    </form>
  );
}

function BrandTab({ snapshot, kit, setKit, reread, report }) {
  if (!kit) return <div class="settings-tab brand-tab" />;
  const kits = Array.isArray(snapshot?.brand) ? snapshot.brand : [];
  const save = async () => {
    try {
      await studioCatalog('save_brand', { kit });
      await reread();
      showStatus('Saved the brand kit.');
    } catch (e) {
      report(e);
    }
  };
  const copy = async () => {
    const made = newKit(kit, kits);
    try {
      await studioCatalog('save_brand', { kit: made });
      await reread(made);
      showStatus('Saved a new brand kit. Choose it on the Project tab.');
    } catch (e) {
      report(e);
    }
  };
  return (
    <form
      class="settings-tab brand-tab"
      onSubmit={(e) => {
        e.preventDefault();
        save();
      }}
    >
      <label class="field">
        Kit
        <select
          aria-label="Brand kit to edit"
          value={kit.id}
          onChange={(e) => {
            const chosen = kits.find((k) => k.id === e.currentTarget.value);
            if (chosen) setKit({ ...chosen });
          }}
        >
          {kits.map((k) => (
            <option key={k.id} value={k.id}>
              {k.name}
            </option>
          ))}
        </select>
      </label>
      {BRAND_FIELDS.map(([field, label]) => (
        <label key={field} class="field">
          {label}
          <input
            aria-label={label}
            value={String(kit[field] ?? '')}
            onInput={(e) => setKit({ ...kit, [field]: e.currentTarget.value })}
          />
        </label>
      ))}
      <div class="actions">
        <button type="submit" class="btn primary">
          Save brand kit
        </button>
        <button type="button" class="btn secondary" onClick={copy}>
          New kit
        </button>
      </div>
      <p class="hint">A project chooses one of these kits. New projects start from Corvanta.</p>
    </form>
  );
}

function AboutTab() {
  // On Linux the Parakeet model does not run (it is built for macOS): a take
  // is transcribed by the first local Whisper program found.
  if (onLinux())
    return (
      <div class="settings-tab about-tab">
        <h2>About</h2>
        <p class="note">
          {[
            'Speech-to-text on this computer uses a local Whisper program (whisper, whisper-cli or faster-whisper)',
            'with the Whisper model file that CORVANTA_WHISPER_MODEL names.',
            'Corvanta does not download the model.',
          ].join(' ')}
        </p>
      </div>
    );
  return (
    <div class="settings-tab about-tab">
      <h2>About</h2>
      <p class="note">
        {[
          'Speech-to-text on this computer uses NVIDIA Parakeet TDT 0.6B v3.',
          'The model is CC BY 4.0.',
          'FluidAudio is Apache-2.0.',
          'Corvanta does not download the model.',
        ].join(' ')}
      </p>
      <p class="note">
        <a href="https://huggingface.co/nvidia/parakeet-tdt-0.6b-v3" target="_blank" rel="noreferrer">
          NVIDIA Parakeet TDT 0.6B v3
        </a>
        {' · '}
        <a href="https://github.com/FluidInference/FluidAudio" target="_blank" rel="noreferrer">
          FluidAudio
        </a>
      </p>
    </div>
  );
}

export function SettingsView() {
  const { updates, reportError } = useFrame();
  const [tab, setTab] = useState('updates');
  const [snapshot, setSnapshot] = useState(null);
  const [kit, setKit] = useState(null);
  const live = useRef(true);
  const report = (e) => reportError(errorText(e));

  // A new snapshot; the kit being edited becomes its stored version (or `prefer`).
  const reread = async (prefer) => {
    const answer = await catalogSettings();
    if (!live.current) return;
    setSnapshot(answer);
    setKit((editing) => kitToEdit(answer?.brand, prefer ?? editing));
  };
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  useEffect(() => {
    reread().catch(report);
  }, [tab]);

  return (
    <div class="view settings-view">
      <header class="top">
        <div class="title">
          <h1>Settings</h1>
        </div>
      </header>
      <div class="settings-tabs" role="tablist" aria-label="Settings">
        {TABS.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            id={`settings-tab-${t.id}`}
            aria-selected={tab === t.id ? 'true' : 'false'}
            class={tab === t.id ? 'settings-tab-button selected' : 'settings-tab-button'}
            onMouseDown={(e) => {
              if (e.button === 0) e.preventDefault();
            }}
            onClick={() => setTab(t.id)}
          >
            {t.label}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-labelledby={`settings-tab-${tab}`}>
        {tab === 'updates' ? <UpdatesPanel flow={updates.flow} state={updates.state} /> : null}
        {tab === 'recording' ? <RecordingSection /> : null}
        {tab === 'permissions' ? <PermissionsTab report={report} /> : null}
        {tab === 'shortcuts' ? <ShortcutsTab snapshot={snapshot} reread={reread} report={report} /> : null}
        {tab === 'brand' ? <BrandTab snapshot={snapshot} kit={kit} setKit={setKit} reread={reread} report={report} /> : null}
        {tab === 'about' ? <AboutTab /> : null}
      </div>
    </div>
  );
}
