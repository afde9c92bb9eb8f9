// The Project view: recording each source of a project on its own, which
// this system's capture does not offer.
import { useFrame } from '../../frame/context.js';
import { ViewHeader } from '../../frame/ViewHeader.jsx';

export function ProjectView() {
  const { showView } = useFrame();
  return (
    <div class="view project-view">
      <ViewHeader title="Project" line="Project recording is not available on this system.">
        <button type="button" class="ghost pillbtn" onClick={() => showView('studio')}>
          Back to Studio
        </button>
      </ViewHeader>
    </div>
  );
}
