// The Quick view: a take recorded in one step, and the review of the take
// under review.
import { useFrame } from '../../frame/context.js';
import { ViewHeader } from '../../frame/ViewHeader.jsx';

export function QuickView() {
  const { reviewTake } = useFrame();
  return (
    <div class="view quick-view">
      <ViewHeader title="Quick" line={reviewTake ? `Reviewing ${reviewTake}` : 'Record a take in one step.'} />
    </div>
  );
}
