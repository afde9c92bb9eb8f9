// A control's tooltip, the page's own: shown while the pointer is over the
// control or the focus inside it (its wrapper does this, as a disabled
// control takes neither), laid over the page where it takes no room and lets
// every click through, and kept inside the window. The control is described
// by it and carries no title of its own, so no second, native tooltip
// repeats it.
import { cloneElement } from 'preact';
import { useEffect, useId, useLayoutEffect, useRef } from 'preact/hooks';
import { tooltipPlace } from '../lib/tooltip.js';

export function Tip({ text, children }) {
  const id = useId();
  const anchor = useRef(null);
  const tip = useRef(null);
  // The tooltip is laid out while hidden, so it can be placed before it shows.
  const place = () => {
    const a = anchor.current;
    const t = tip.current;
    if (!a || !t) return;
    const r = t.getBoundingClientRect();
    const at = tooltipPlace(a.getBoundingClientRect(), { width: r.width, height: r.height },
      { width: window.innerWidth, height: window.innerHeight });
    t.style.left = `${at.left}px`;
    t.style.top = `${at.top}px`;
  };
  useLayoutEffect(place);
  useEffect(() => {
    window.addEventListener('resize', place);
    // Any scrolling box may move the control.
    document.addEventListener('scroll', place, { capture: true, passive: true });
    return () => {
      window.removeEventListener('resize', place);
      document.removeEventListener('scroll', place, { capture: true });
    };
  }, []);
  return (
    <span class="tip-anchor" ref={anchor} onPointerEnter={place} onFocusIn={place}>
      {cloneElement(children, { 'aria-describedby': id, title: undefined })}
      <span class="tip" id={id} role="tooltip" ref={tip}>
        {text}
      </span>
    </span>
  );
}
