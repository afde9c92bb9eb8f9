// The Library view: the takes, their folders, categories and tags.
import { ViewHeader } from '../../frame/ViewHeader.jsx';

export function LibraryView() {
  return (
    <div class="view library-view">
      <ViewHeader title="Library" line="Your takes." />
    </div>
  );
}
