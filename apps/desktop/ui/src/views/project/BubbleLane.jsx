// The camera bubble's spans on the timeline: seeding them from the saved
// bubble, choosing one to edit, resetting, applying to all, splitting, and
// mixing the cut. Without separate screen and camera tracks it only says why.
import { useState } from 'preact/hooks';
import * as studio from '../../api/studio.js';
import { SegmentEditor } from './SegmentEditor.jsx';
import { list } from './timeline_model.js';
import { spanStyle } from './TimelineRows.jsx';
import { isDefaultPlacement, segmentLabel } from './timeline_rules.js';

export function BubbleLane({ separate, bubbles, segment, setSegmentId, frame, poster, busy, D, onBubbles, bubble, report }) {
  const [mix, setMix] = useState(null);
  return !separate && bubbles.length === 0 ? (
    <p class="note">Move the bubble when the screen and the camera are separate tracks. A Quick take already has the bubble in the picture.</p>
  ) : (
    <div class="bubble-lane">
      <span class="kicker">CAMERA BUBBLE</span>
      <p class="note">Move and resize the bubble for the selected span. The recorded tracks stay. Other spans stay as they are.</p>
      {bubbles.length === 0 ? (
        <button
          type="button"
          class="btn secondary"
          disabled={busy}
          onClick={async () => {
            try {
              const segs = list(await studio.studioSeedBubble());
              onBubbles(segs);
              if (segs[0]) setSegmentId(segs[0].id);
            } catch (e) {
              report(e);
            }
          }}
        >
          Use the saved bubble
        </button>
      ) : (
        <>
          <div class="timeline-row">
            <span class="row-name">Bubble</span>
            <div class="row-lane">
              {bubbles.map((b, i) => {
                const label = segmentLabel(b, i);
                const custom = !isDefaultPlacement(b);
                return (
                  <button
                    type="button"
                    key={b.id}
                    class={`bubble-span${segment?.id === b.id ? ' selected' : ''}${custom ? ' custom' : ''}`}
                    title={custom ? `${label}. Custom bubble` : label}
                    style={spanStyle(b.start_ms, b.end_ms - b.start_ms, D)}
                    onClick={() => setSegmentId(b.id)}
                  >
                    {label}
                  </button>
                );
              })}
            </div>
          </div>
          {segment ? <SegmentEditor segment={segment} frame={frame} poster={poster} busy={busy} onChange={(segs) => onBubbles(segs)} /> : null}
        </>
      )}
      <div class="chips">
        <button type="button" class="btn secondary" disabled={busy || !segment} onClick={() => bubble(() => studio.studioResetBubble(segment.id))}>
          Reset to default
        </button>
        <button type="button" class="btn secondary" disabled={busy || !segment} onClick={() => bubble(() => studio.studioApplyBubble(segment.id))}>
          Apply to all spans
        </button>
        <button type="button" class="btn secondary" disabled={busy || !segment} onClick={() => bubble(() => studio.studioSplitBubble(segment.id), true)}>
          Split span
        </button>
        <button
          type="button"
          class="btn secondary"
          disabled={busy || bubbles.length === 0}
          onClick={async () => {
            try {
              setMix(String(await studio.studioExportMix()));
            } catch (e) {
              report(e);
            }
          }}
        >
          Mix this cut
        </button>
      </div>
      {mix ? <p class="note">{`Mixed to ${mix}. The recorded tracks were not changed.`}</p> : null}
    </div>
  );
}
