// Watches elements' sizes and calls `onChange` once, in the next animation
// frame, after any of them changed. A callback that changes the layout while
// the observer delivers (a state change renders before the browser looks
// again) leaves notifications undelivered in that frame, which the browser
// reports as an error ("ResizeObserver loop completed with undelivered
// notifications"); a change made in the next frame is simply seen again.
// Answers the function that stops watching.
export function watchSize(elements, onChange) {
  if (typeof ResizeObserver === 'undefined') return () => {};
  let frame = 0;
  const observer = new ResizeObserver(() => {
    if (frame) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      onChange();
    });
  });
  for (const el of elements) if (el) observer.observe(el);
  return () => {
    cancelAnimationFrame(frame);
    observer.disconnect();
  };
}
