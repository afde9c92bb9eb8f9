// The frame's sentences and the pure rules behind its operations.
export const LEAVE_REFUSED = 'Stop the project recording before leaving.';
export const SETTINGS_REFUSED = 'Stop the project recording to open Settings. The update check stays on this screen.';
export const NO_TAKE = 'No take to review.';
export const QUICK_REFUSED = 'A project recording is running. Stop it in Project before using Quick capture.';

// The newest take of a library listing (largest created_unix_ms), or null.
export function newestTake(rows) {
  let best = null;
  for (const row of Array.isArray(rows) ? rows : []) {
    if (!row || typeof row.path !== 'string') continue;
    if (!best || (row.created_unix_ms ?? 0) > (best.created_unix_ms ?? 0)) best = row;
  }
  return best ? best.path : null;
}

// A UI build error worth a banner: a file and a line; anything else is none.
export function usableBuildError(answer) {
  if (!answer || typeof answer !== 'object') return null;
  const file = String(answer.file ?? '').trim();
  const line = Number(answer.line) || 0;
  if (!file || line === 0) return null;
  return { file, line, message: String(answer.message ?? '') };
}
