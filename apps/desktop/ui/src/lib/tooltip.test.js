import assert from 'node:assert/strict';
import { test } from 'node:test';
import { tooltipPlace } from './tooltip.js';

test('a tooltip stays inside the window, above its anchor when there is room', () => {
  const view = { width: 1280, height: 800 };
  const tip = { width: 300, height: 30 };
  const at = (left, top, width = 60, height = 28) => ({ left, top, width, height, bottom: top + height });
  const cases = [
    ['centred above', at(600, 700), { left: 480, top: 664 }],
    ['at the left edge', at(4, 700), { left: 8, top: 664 }],
    ['at the right edge', at(1250, 700), { left: 972, top: 664 }],
    ['below, near the top', at(600, 20), { left: 480, top: 54 }],
    // An anchor as tall as the window: over it, inside the bottom margin.
    ['no room at all', at(600, 20, 60, 780), { left: 480, top: 762 }],
  ];
  for (const [what, anchor, place] of cases) assert.deepEqual(tooltipPlace(anchor, tip, view), place, what);
});
