// Small catalog panels: Trash and the recovery offers above every view.
import { useCallback, useEffect, useState } from 'preact/hooks';
import { catalogSnapshot, studioCatalog } from '../api/catalog.js';
import { useStore } from '../lib/store.js';
import { catalogRevision } from '../views/library/library_store.js';

// The snapshot of the catalog, read again whenever the revision changes.
function useSnapshot(report, { follow = true } = {}) {
  const revision = useStore(catalogRevision);
  const [snapshot, setSnapshot] = useState(null);
  const load = useCallback(async () => {
    try {
      setSnapshot(await catalogSnapshot());
    } catch (error) {
      report?.(error);
    }
  }, [report]);
  useEffect(() => {
    load();
  }, follow ? [revision] : []);
  return [snapshot, load];
}

export function TrashPanel({ report, onChange }) {
  const [snapshot, load] = useSnapshot(report);
  const trash = snapshot?.trash ?? [];
  const act = async (action, payload) => {
    try {
      await studioCatalog(action, payload);
    } catch (error) {
      report(error);
      return;
    }
    onChange?.();
    load();
  };
  return (
    <section class="trash-panel panel-box" aria-label="Trash">
      <span class="kicker">TRASH</span>
      <div class="chips">
        {trash.map((t) => (
          <button type="button" class="btn secondary" key={t.id} onClick={() => act('restore', { id: t.id })}>
            Restore {t.kind}
          </button>
        ))}
        <button
          type="button"
          class="btn secondary"
          onClick={() => {
            if (window.confirm('Empty Trash? The files stay on disk.')) act('empty_trash', { confirm: true });
          }}
        >
          Empty Trash
        </button>
      </div>
    </section>
  );
}

// `onOpen(path)` opens a recovered take in the Library.
export function RecoveryPanel({ report, onOpen }) {
  const [snapshot, load] = useSnapshot(report, { follow: false });
  const offers = snapshot?.recovery ?? [];
  if (offers.length === 0) return null;
  const open = async (id) => {
    try {
      const answer = await studioCatalog('accept_recovery', { id });
      const path = answer?.offer?.path;
      if (path) onOpen(path);
    } catch (error) {
      report(error);
    }
    load();
  };
  const dismiss = async (id) => {
    try {
      await studioCatalog('dismiss_recovery', { id });
    } catch (error) {
      report(error);
    }
    load();
  };
  return (
    <section class="recovery-panel panel-box" aria-label="Recovery">
      <span class="kicker">RECOVERY</span>
      {offers.map((o) => (
        <div class="recovery-line" key={o.id}>
          <span>{`${o.kind} · ${o.path}`}</span>
          <button type="button" class="btn primary" onClick={() => open(o.id)}>
            Open
          </button>
          <button type="button" class="btn secondary" onClick={() => dismiss(o.id)}>
            Dismiss
          </button>
        </div>
      ))}
      <p class="note">Dismiss keeps the file in the library.</p>
    </section>
  );
}
