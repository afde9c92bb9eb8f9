// The Project view: recording every source of a project on its own track.
// This system's capture reports no project capture, and then the view only
// says so.
import { useEffect, useState } from 'preact/hooks';
import { captureSupport } from '../../api/recording.js';
import { studioScreenFrame, studioTimeline } from '../../api/studio.js';
import { ViewHeader } from '../../frame/ViewHeader.jsx';
import { TimelinePanel } from './TimelinePanel.jsx';

// The open project's first cut, with the editing panel under it.
function ProjectTimeline() {
  const [timeline, setTimeline] = useState(null);
  const [frame, setFrame] = useState({ width: 16, height: 9 });
  useEffect(() => {
    studioTimeline().then((t) => t && typeof t === 'object' && setTimeline(t), () => {});
  }, []);
  const paths = (timeline?.tracks ?? []).map((t) => t.path).join('\n');
  useEffect(() => {
    const screen = (timeline?.tracks ?? []).find((t) => t.kind === 'display' || t.kind === 'screen');
    if (!screen?.path) {
      setFrame({ width: 16, height: 9 });
      return;
    }
    studioScreenFrame().then(
      (f) => f?.width >= 2 && f?.height >= 2 && setFrame({ width: f.width, height: f.height }),
      () => {},
    );
  }, [paths]);
  if (!timeline) return null;
  const eventKey = paths || (timeline.events ?? []).map((e) => `${e.id}@${e.time_ms}:${e.x},${e.y}`).join(' ');
  return (
    <TimelinePanel
      key={eventKey}
      timeline={timeline}
      durationMs={timeline.duration_ms || 60000}
      frame={frame}
      onEvents={(events) => setTimeline((t) => ({ ...t, events }))}
      onBubbles={(bubbles) => setTimeline((t) => ({ ...t, bubbles }))}
    />
  );
}

export function ProjectView() {
  const [supported, setSupported] = useState(false);
  useEffect(() => {
    let live = true;
    captureSupport().then(
      (answer) => live && setSupported(answer?.project === true),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  if (!supported) {
    return (
      <div class="view project-view">
        <ViewHeader title="Project" line="Project is macOS-only" />
      </div>
    );
  }
  // Project capture exists only where the capture back end records sources one by one.
  return (
    <div class="view project-view">
      <ViewHeader title="Project" line="Record every source, then review the cut." />
      <ProjectTimeline />
    </div>
  );
}
