// Number fields that take their value when they are left (or on Enter), not
// on every keystroke: while the user types, the field keeps its own text, so a
// half-typed "0." or a first digit is never read back, clamped or refused.

// The zoom editor's ranges; the back end keeps the same limits.
export const MAGNITUDE = { min: 0.05, max: 1 };
export const ZOOM_DURATION = { min: 80, max: 8000, whole: true };

// A decimal as people type it: "0.5", ".5", "5.", "0,5", with an optional sign.
// null for anything else, the empty text included.
export function readDecimal(text) {
  const t = String(text ?? '').trim();
  if (!/^[+-]?(\d+([.,]\d*)?|[.,]\d+)$/.test(t)) return null;
  return Number(t.replace(',', '.'));
}

// The value a field commits when it is left: its text read as a decimal,
// limited to the range (and rounded when the range is whole); an unreadable
// text keeps the previous value.
export function commitNumber(text, previous, { min = -Infinity, max = Infinity, whole = false } = {}) {
  const n = readDecimal(text);
  if (n === null) return previous;
  const limited = Math.min(max, Math.max(min, n));
  return whole ? Math.round(limited) : limited;
}

// A time field in seconds committed as whole milliseconds, never below 0.
export function commitSecondsAsMs(text, previousMs) {
  const n = readDecimal(text);
  if (n === null) return previousMs;
  return Math.round(Math.max(0, n) * 1000);
}

// What a field shows: the text being typed, else its committed value.
export const fieldText = (draft, value) => (draft ?? String(value));
