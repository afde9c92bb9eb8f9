// The timeline's read-only rows: the transcript's state, the graphics and
// the recorded tracks.
import { GRAPHIC_NAMES, list, spanBox, transcriptNote } from './timeline_model.js';

export function spanStyle(startMs, lengthMs, D) {
  const { left, width } = spanBox(startMs, lengthMs, D);
  return { left: `${left}%`, width: `${width}%` };
}

export function TimelineRows({ timeline, D }) {
  return (
    <>
      {timeline?.transcript ? (
        <p class="note">{transcriptNote(timeline.transcript)}</p>
      ) : null}
      {list(timeline?.graphics).map((g) => (
        <div class="timeline-row" key={g.id}>
          <span class="row-name">{GRAPHIC_NAMES[g.kind] ?? g.kind}</span>
          <div class="row-lane">
            <span class="row-bar" style={spanStyle(g.start_ms, g.duration_ms, D)} />
          </div>
          <span class="row-file">{Object.values(g.bindings ?? {})[0] ?? ''}</span>
        </div>
      ))}
      {list(timeline?.tracks).map((t) => (
        <div class="timeline-row" key={t.id}>
          <span class="row-name">{t.label}</span>
          <div class="row-lane">
            <span class="row-bar" style={{ left: 0, width: '100%' }} />
          </div>
          <span class="row-file">{t.kind}</span>
        </div>
      ))}
    </>
  );
}
