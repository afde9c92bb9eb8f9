// The scene and the layout of a take, the project's audio mix, the cursor,
// hiding Corvanta itself and the live bubble on screen.
import { useState } from 'preact/hooks';
import { useFrame } from '../../frame/context.js';
import { tipPlacement } from '../../studio/sources_model.js';
import { LAYOUTS, SCENES, SENTENCES, layoutChip, layoutLabel, layoutSketch } from '../../studio/model.js';

// One chip per layout. A camera layout picked while only the screen records
// is disabled, but a click on its place keeps it for a camera scene.
export function LayoutChips() {
  const { studio, studioState: st } = useFrame();
  const busy = st.frame.recording || st.frame.projectRecording;
  const sketching = st.studio.scene === 'screen';
  return LAYOUTS.map((l) => {
    const chip = layoutChip(l.id, { scene: st.studio.scene, layout: st.studio.layout, busy, live: st.frame.live });
    const pending = st.studio.pendingLayout === l.id;
    return (
      <span
        key={l.id}
        class={chip.canPend ? 'chip-place pendable' : 'chip-place'}
        onClick={chip.canPend ? () => studio.togglePending(l.id) : undefined}
      >
        <button
          type="button"
          class={`chip layout-chip${chip.current ? ' ink' : ''}${pending ? ' pending' : ''}`}
          data-layout={l.id}
          title={chip.tooltip}
          aria-label={chip.ariaLabel}
          aria-current={chip.current ? 'true' : undefined}
          disabled={chip.disabled}
          onClick={() => studio.pickLayout(l.id)}
        >
          {sketching ? (
            <span class="sketch" aria-hidden="true">
              {layoutSketch(l.id).map((block, i) => (
                <span key={i} class={`block ${block}`} />
              ))}
            </span>
          ) : null}
          {chip.label}
        </button>
      </span>
    );
  });
}

function StateButton({ label, state, disabled, onClick, pressed, ...rest }) {
  return (
    <button
      type="button"
      class={pressed ? 'state-button on' : 'state-button'}
      aria-pressed={pressed ? 'true' : 'false'}
      disabled={disabled}
      onClick={onClick}
      {...rest}
    >
      <span>{label}</span>
      <span class="state">{state}</span>
    </button>
  );
}

export function LayoutSection({ mix }) {
  const { studio, studioState: st, showView } = useFrame();
  const s = st.studio;
  const busy = st.frame.recording || st.frame.projectRecording;
  const live = st.frame.live;
  const [tip, setTip] = useState(null);
  const liveBubbleText = 'Show live bubble on screen';
  return (
    <section class="inspector-section" aria-label="Layout and mix">
      <h2 class="kicker">LAYOUT AND MIX</h2>
      <span class="kicker">SCENE</span>
      <div class="chips" role="group" aria-label="Scene">
        {SCENES.map((scene) => (
          <button
            key={scene.id}
            type="button"
            class={s.scene === scene.id ? 'chip ink' : 'chip'}
            aria-pressed={s.scene === scene.id ? 'true' : 'false'}
            onClick={() => studio.pickScene(scene.id)}
          >
            {scene.chip}
          </button>
        ))}
      </div>
      <span class="kicker">LAYOUT</span>
      <div class="chips" role="group" aria-label="Layouts">
        <LayoutChips />
      </div>
      {s.pendingLayout && s.scene === 'screen' ? (
        <p class="hint pending-hint">
          {`${layoutLabel(s.pendingLayout)} stays off until the scene changes. `}
          <button type="button" class="link" onClick={() => studio.switchPending('camera')}>
            Switch to Camera
          </button>
          {' · '}
          <button type="button" class="link" onClick={() => studio.switchPending('screen_and_camera')}>
            Switch to Both
          </button>
        </p>
      ) : null}
      {live ? <p class="hint">{SENTENCES.layoutWhileLive}</p> : null}
      {!live && s.scene === 'camera' ? <p class="hint">{SENTENCES.layoutNeedsScreen}</p> : null}
      {s.projectCapture ? (
        <button
          type="button"
          class="link"
          disabled={busy}
          title={busy ? SENTENCES.takeBeforeProjectTitle : 'Open Project'}
          onClick={() => showView('project')}
        >
          {busy ? SENTENCES.takeBeforeProject : 'Edit custom regions →'}
        </button>
      ) : null}
      {mix}
      <span class="kicker">CURSOR</span>
      <StateButton
        label="Cursor"
        state={s.showCursor ? 'Shown' : 'Hidden'}
        pressed={s.showCursor}
        disabled={busy}
        onClick={() => studio.toggleCursor()}
      />
      <StateButton label="Hide Corvanta" state={s.hideSelf ? 'On' : 'Off'} pressed={s.hideSelf} onClick={() => studio.toggleHideSelf()} />
      <StateButton
        label={liveBubbleText}
        state={s.liveBubbleOnScreen ? 'On' : 'Off'}
        pressed={s.liveBubbleOnScreen}
        disabled={busy}
        onClick={() => studio.toggleLiveBubble()}
        onMouseEnter={(e) => setTip(e.currentTarget)}
        onMouseLeave={() => setTip(null)}
        onFocus={(e) => setTip(e.currentTarget)}
        onBlur={() => setTip(null)}
      />
      {tip ? (
        <div
          class="tip"
          role="tooltip"
          style={(() => {
            const place = tipPlacement(tip.getBoundingClientRect(), window.innerWidth, window.innerHeight, 72);
            return { left: `${place.left}px`, top: `${place.top}px` };
          })()}
        >
          {liveBubbleText}
        </div>
      ) : null}
    </section>
  );
}
