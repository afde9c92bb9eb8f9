// The Studio view: the studio's sources, cameras, layout and recording come
// here. Until then it carries the build-error banner and its heading.
import { BuildErrorBanner } from '../../frame/BuildErrorBanner.jsx';
import { ViewHeader } from '../../frame/ViewHeader.jsx';

export function StudioView() {
  return (
    <div class="view studio-view">
      <BuildErrorBanner />
      <ViewHeader title="Studio" line="Set up what a take records." />
      <section id="source-screens" class="studio-section" aria-label="Screens" />
      <section id="source-cameras" class="studio-section" aria-label="Cameras" />
    </div>
  );
}
