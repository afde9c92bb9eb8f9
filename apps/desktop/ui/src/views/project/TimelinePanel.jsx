// The project's first cut as a timeline: motion graphics on chosen clicks,
// click zooms, the read-only rows, and the camera bubble's spans. Its rules
// are in timeline_model.js; each of those sections is a small part beside it.
import { useEffect, useRef, useState } from 'preact/hooks';
import * as studio from '../../api/studio.js';
import { takeMediaUrl } from '../../api/library.js';
import { errorText } from '../../bridge.js';
import { showError } from '../../lib/toasts.js';
import { BubbleLane } from './BubbleLane.jsx';
import { ClickTools } from './ClickTools.jsx';
import { MotionTools } from './MotionTools.jsx';
import { FALLBACK_MS, hasSeparateTracks, list } from './timeline_model.js';
import { TimelineRows } from './TimelineRows.jsx';
import { preferredTrack } from './timeline_rules.js';

const report = (e) => showError(errorText(e));

// `timeline`, `durationMs`, `frame` {width, height}; `onEvents` and `onBubbles` take the new lists.
export function TimelinePanel({ timeline, durationMs, frame, onEvents, onBubbles }) {
  const events = list(timeline?.events);
  const bubbles = list(timeline?.bubbles);
  const D = durationMs > 0 ? durationMs : FALLBACK_MS;
  const [selected, setSelected] = useState([]);
  const [busy, setBusy] = useState(false);
  const [media, setMedia] = useState('');
  const [beats, setBeats] = useState([]);
  const [segmentId, setSegmentId] = useState(bubbles[0]?.id ?? '');
  const [poster, setPoster] = useState(null);

  const track = preferredTrack(timeline?.tracks);
  useEffect(() => {
    setMedia('');
    if (track) takeMediaUrl(track.path).then((u) => setMedia(String(u ?? '')), () => {});
  }, [track?.path]);

  const loadBeats = () => studio.studioMotionSpec().then((spec) => setBeats(list(spec?.beats)), () => setBeats([]));
  // The beats follow the timeline's own list: a timeline without one would
  // give a new empty list on every render, and each answer would ask again.
  useEffect(() => {
    loadBeats();
  }, [timeline?.events]);

  const segment = bubbles.find((b) => b.id === segmentId) ?? bubbles[0] ?? null;
  useEffect(() => {
    if (segment && segment.id !== segmentId) setSegmentId(segment.id);
  }, [segment?.id]);
  const posterFor = useRef(null);
  useEffect(() => {
    posterFor.current = segment?.id ?? null;
    setPoster(null);
    if (!segment) return;
    const asked = segment.id;
    studio.studioSpanPoster(asked).then(
      (jpeg) => posterFor.current === asked && setPoster(jpeg ? `data:image/jpeg;base64,${jpeg}` : null),
      () => {},
    );
  }, [segment?.id]);

  const run = async (call) => {
    setBusy(true);
    try {
      onEvents(list(await call()));
    } catch (e) {
      report(e);
    } finally {
      setBusy(false);
    }
  };
  const bubble = async (call, select) => {
    try {
      const answer = await call();
      onBubbles(list(answer?.bubbles ?? answer), select);
      if (select && answer?.created) setSegmentId(answer.created);
    } catch (e) {
      report(e);
    }
  };

  const noEvents = events.length === 0;
  const separate = hasSeparateTracks(timeline?.tracks);

  return (
    <section class="timeline-panel panel-box" aria-label="Project timeline">
      <MotionTools selected={selected} busy={busy} setBusy={setBusy} noEvents={noEvents} frame={frame} beats={beats} loadBeats={loadBeats} run={run} report={report} />
      <ClickTools events={events} selected={selected} setSelected={setSelected} busy={busy} noEvents={noEvents} media={media} D={D} run={run} report={report} />
      <TimelineRows timeline={timeline} D={D} />

      <BubbleLane
        separate={separate}
        bubbles={bubbles}
        segment={segment}
        setSegmentId={setSegmentId}
        frame={frame}
        poster={poster}
        busy={busy}
        D={D}
        onBubbles={onBubbles}
        bubble={bubble}
        report={report}
      />
    </section>
  );
}
