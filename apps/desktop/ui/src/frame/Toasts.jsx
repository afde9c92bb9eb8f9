// The toast list in the top right corner.
import { useEffect, useRef } from 'preact/hooks';
import { TOAST_MS, dismissToast, toasts } from '../lib/toasts.js';
import { useStore } from '../lib/store.js';

function Toast({ toast }) {
  const hovered = useRef(false);
  const focused = useRef(false);
  const timer = useRef(null);
  const stop = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  const arm = () => {
    stop();
    if (hovered.current || focused.current) return;
    timer.current = setTimeout(() => dismissToast(toast.id), TOAST_MS);
  };
  useEffect(() => {
    arm();
    return stop;
  }, []);
  const set = (ref, value) => {
    ref.current = value;
    if (value) stop();
    else arm();
  };
  return (
    <div
      class={toast.kind === 'error' ? 'toast error' : 'toast'}
      role={toast.kind === 'error' ? 'alert' : 'status'}
      data-toast-id={toast.id}
      onMouseEnter={() => set(hovered, true)}
      onMouseLeave={() => set(hovered, false)}
      onFocusIn={() => set(focused, true)}
      onFocusOut={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget)) set(focused, false);
      }}
    >
      <div class="toast-body">
        <p class="toast-message">{toast.message}</p>
        {toast.detail ? (
          <details>
            <summary>Details</summary>
            <p class="toast-detail">{toast.detail}</p>
          </details>
        ) : null}
      </div>
      <button type="button" class="toast-dismiss" onClick={() => dismissToast(toast.id)}>
        Dismiss
      </button>
    </div>
  );
}

export function Toasts() {
  const list = useStore(toasts);
  return (
    <div class="toasts">
      {list.map((t) => (
        <Toast key={t.id} toast={t} />
      ))}
    </div>
  );
}
