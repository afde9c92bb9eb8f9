// The studio's note while a stream is live: the address, the clock and the
// statistics of the page's Go Live flow.
import { liveNoteText } from '../views/live/go_live_flow.js';
import { useFlowState } from '../views/live/useGoLive.js';

export function LiveNote({ flow }) {
  const s = useFlowState(flow);
  if (!s.live) return null;
  return (
    <p class="note live-note" role="status">
      {liveNoteText(s)}
    </p>
  );
}
