// Toasts: short messages in the top right corner, one per text at a time,
// each gone after 5 seconds unless the pointer or the keyboard focus is on it.
import { createStore } from './store.js';

export const TOAST_MS = 5000;

// The list after adding a toast: nothing for a blank message or one already shown.
export function addToast(list, nextId, kind, message, detail) {
  const text = String(message ?? '').trim();
  if (!text || list.some((t) => t.message === text)) return null;
  const toast = { id: nextId, kind: kind === 'error' ? 'error' : 'status', message: text };
  if (detail != null && String(detail).trim()) toast.detail = String(detail);
  return [...list, toast];
}

export const toasts = createStore([]);
let nextId = 1;

export function showToast(kind, message, detail) {
  const next = addToast(toasts.get(), nextId, kind, message, detail);
  if (!next) return;
  nextId += 1;
  toasts.set(next);
}

export const showError = (message, detail) => showToast('error', message, detail);
export const showStatus = (message, detail) => showToast('status', message, detail);

export function dismissToast(id) {
  toasts.set((list) => list.filter((t) => t.id !== id));
}

// Shows an error only when its text differs from the one it showed last; an
// empty text resets it.
export function onceReporter(report = showError) {
  let last = '';
  return (text) => {
    const t = String(text ?? '');
    if (!t) {
      last = '';
      return;
    }
    if (t === last) return;
    last = t;
    report(t);
  };
}
