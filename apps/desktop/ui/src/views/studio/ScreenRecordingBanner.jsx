// Above every view while Screen Recording is off: how to turn it on.
import { useFrame } from '../../frame/context.js';

export function ScreenRecordingBanner() {
  const { studio, studioState } = useFrame();
  if (studioState.sources.error?.kind !== 'permission') return null;
  return (
    <section class="screen-banner" role="status">
      <p class="note">
        <strong>Screen Recording is off.</strong> Turn it on to list displays. You do not need to quit.
      </p>
      <div class="actions">
        <button type="button" class="btn primary" onClick={() => studio.sources.openSettings()}>
          Open Privacy Settings
        </button>
        <button type="button" class="btn secondary" onClick={() => studio.sources.reread()}>
          Check again
        </button>
      </div>
    </section>
  );
}
