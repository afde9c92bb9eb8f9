// The review panel's clip rules: the first clip list of a review record, the
// range check and the list the back end takes.

export const CLIP_ORDER = 'A clip has to end after it starts.';
export const CLIP_PAST_END = 'A clip cannot run past the end of the take.';

export function clipsOfRecord(record) {
  if (Array.isArray(record?.clips) && record.clips.length) return record.clips.map((c) => ({ id: c.id, start_ms: c.start_ms, end_ms: c.end_ms }));
  const start = Number(record?.trim_start_ms) || 0;
  const trimEnd = Number(record?.trim_end_ms) || 0;
  return [{ id: 'clip-1', start_ms: start, end_ms: trimEnd || Number(record?.duration_ms) || 0 }];
}

// The rule's message for a range, or '' when it passes.
export function clipProblem(start, end, durationMs) {
  if (!(end > start)) return CLIP_ORDER;
  if (durationMs > 0 && end > durationMs) return CLIP_PAST_END;
  return '';
}

export const clipsToSend = (clips) => clips.map((c) => ({ id: c.id, startMs: c.start_ms, endMs: c.end_ms }));

export const seconds = (ms) => ((Number(ms) || 0) / 1000).toFixed(1);

// An absolute http or https address with a host.
export function isWebAddress(text) {
  try {
    const u = new URL(text);
    return (u.protocol === 'http:' || u.protocol === 'https:') && u.hostname !== '';
  } catch {
    return false;
  }
}
