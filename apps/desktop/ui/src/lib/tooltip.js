// Where a tooltip goes: centred above its anchor, below it when there is no
// room above, and moved sideways so that it stays `margin` inside the window.
// `anchor` is the anchor's client rectangle, `tip` the tooltip's size, `view`
// the window's inner size.
export function tooltipPlace(anchor, tip, view, margin = 8, gap = 6) {
  const left = Math.max(margin, Math.min(anchor.left + (anchor.width - tip.width) / 2, view.width - margin - tip.width));
  let top = anchor.top - gap - tip.height;
  if (top < margin) top = Math.max(margin, Math.min(anchor.bottom + gap, view.height - margin - tip.height));
  return { left: Math.round(left), top: Math.round(top) };
}
