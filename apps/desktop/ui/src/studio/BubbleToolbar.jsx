// The camera bubble's toolbar: shape, size, position, look, and the range
// inputs of the shape's own look. While anything records only the corners
// and Reset stay usable.
import { useFrame } from '../frame/context.js';
import { BUBBLE_SHAPES, clampSize, lookControls, lookOf } from './bubble_model.js';

function Toggle({ label, on, disabled, onClick }) {
  return (
    <button type="button" class={on ? 'chip on' : 'chip'} aria-pressed={on ? 'true' : 'false'} disabled={disabled} onClick={onClick}>
      {label}
    </button>
  );
}

export function BubbleToolbar() {
  const { studio, studioState: st } = useFrame();
  const bubble = studio.bubble;
  const b = st.bubble;
  const locked = st.frame.recording || st.frame.projectRecording;
  const look = lookOf(b.looks, b.shape);
  // The default shape has no settings of its own, so no empty heading.
  const controls = lookControls(b.shape);
  const corners = [
    ['Top left', 0, 0],
    ['Top right', 1, 0],
    ['Bottom left', 0, 1],
    ['Bottom right', 1, 1],
  ];
  return (
    <div class="bubble-toolbar" role="group" aria-label="Camera bubble">
      <div class="tool-group">
        <span class="kicker">Shape</span>
        <div class="chips">
          {BUBBLE_SHAPES.map((shape) => (
            <Toggle
              key={shape.id}
              label={shape.label}
              on={b.shape === shape.id}
              disabled={locked}
              onClick={() => bubble.changeShape(shape.id)}
            />
          ))}
        </div>
      </div>
      <div class="tool-group">
        <span class="kicker">Size</span>
        <div class="chips">
          <button type="button" class="chip" aria-label="Smaller" disabled={locked} onClick={() => bubble.step(-1)}>
            −
          </button>
          <span class="readout">{`${Math.round(clampSize(b.size) * 100)}%`}</span>
          <button type="button" class="chip" aria-label="Larger" disabled={locked} onClick={() => bubble.step(1)}>
            +
          </button>
        </div>
      </div>
      <div class="tool-group">
        <span class="kicker">Position</span>
        <div class="chips">
          <button type="button" class="chip" disabled={locked} onClick={() => bubble.swapCorner()}>
            Swap corner
          </button>
          {corners.map(([label, x, y]) => (
            <button key={label} type="button" class="chip" onClick={() => bubble.move(x, y)}>
              {label}
            </button>
          ))}
        </div>
      </div>
      <div class="tool-group">
        <span class="kicker">Look</span>
        <div class="chips">
          <Toggle label="Border" on={b.border} disabled={locked} onClick={() => bubble.toggle('border')} />
          <Toggle label="Flip" on={b.mirror} disabled={locked} onClick={() => bubble.toggle('mirror')} />
          <Toggle label="Hide" on={b.hidden} disabled={locked} onClick={() => bubble.toggle('hidden')} />
          <Toggle label="Shadow" on={look.shadow === true} disabled={locked} onClick={() => bubble.toggleShadow()} />
          <button type="button" class="chip" onClick={() => bubble.move(1, 1)}>
            Reset
          </button>
        </div>
      </div>
      {controls.length > 0 ? (
        <div class="tool-group shape-settings" role="group" aria-label="Shape settings">
          <span class="kicker">Shape settings</span>
          {controls.map((c) => (
            <label key={c.field} class="field range">
              <span>{c.label}</span>
              <input
                type="range"
                aria-label={c.label}
                min={c.min}
                max={c.max}
                step={c.step}
                value={look[c.field]}
                disabled={locked}
                onChange={(e) => bubble.changeLook(c.field, Number(e.currentTarget.value))}
              />
            </label>
          ))}
        </div>
      ) : null}
    </div>
  );
}
