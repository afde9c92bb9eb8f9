// How the captions panel writes a cue's time: minutes, seconds and tenths
// ("1:02.5"). Tenths are cut, not rounded, so a time never reads later than
// it is and 59.99 s stays "0:59.9" instead of carrying into a minute.
export function captionTime(ms) {
  const tenths = Number.isFinite(ms) && ms > 0 ? Math.floor(ms / 100) : 0;
  const minutes = Math.floor(tenths / 600);
  const seconds = Math.floor((tenths % 600) / 10);
  return `${minutes}:${String(seconds).padStart(2, '0')}.${tenths % 10}`;
}
