// The Project view: recording every source of a project on its own track.
// This system's capture reports no project capture, and then the view only
// says so.
import { useEffect, useState } from 'preact/hooks';
import { captureSupport } from '../../api/recording.js';
import { ViewHeader } from '../../frame/ViewHeader.jsx';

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
    </div>
  );
}
