// The Editor view: a take's timeline.
import { ViewHeader } from '../../frame/ViewHeader.jsx';

export function EditorView() {
  return (
    <div class="view editor-view">
      <ViewHeader title="Editor" line="Edit a take on its timeline." />
    </div>
  );
}
