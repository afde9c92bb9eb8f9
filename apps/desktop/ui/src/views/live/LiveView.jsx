// The Go Live view: stream destinations and the live stream.
import { ViewHeader } from '../../frame/ViewHeader.jsx';

export function LiveView() {
  return (
    <div class="view live-view">
      <ViewHeader title="Go Live" line="Stream to your destinations." />
    </div>
  );
}
