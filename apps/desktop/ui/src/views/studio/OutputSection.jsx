// The output size, frame rate, quality and video format of a take.
import { useFrame } from '../../frame/context.js';
import { CODECS, OUTPUT_SIZES, edgeOf, outputDimensions, outputScale } from '../../studio/model.js';
import { aspectSize } from '../../studio/preview_model.js';
import { selectedSourceSize } from '../../panels/PreviewPanel.jsx';

function Choice({ label, current, options, onPick }) {
  return (
    <div class="output-group">
      <span class="hint">{label}</span>
      <div class="chips" role="group" aria-label={label}>
        {options.map((o) => (
          <button
            key={String(o.value)}
            type="button"
            class={o.value === current ? 'chip ink' : 'chip'}
            aria-pressed={o.value === current ? 'true' : 'false'}
            onClick={() => onPick(o.value)}
          >
            {o.label}
          </button>
        ))}
      </div>
    </div>
  );
}

export function OutputSection() {
  const { studio, studioState: st } = useFrame();
  const s = st.studio;
  let canvas = { width: 1920, height: 1080 };
  if (s.scene === 'camera') canvas = aspectSize(st.preview.pictureAspect) ?? canvas;
  else canvas = selectedSourceSize(st.sources) ?? canvas;
  const output = outputDimensions(canvas.width, canvas.height, edgeOf(s.outputSize));
  return (
    <section class="inspector-section" aria-label="Output and quality">
      <h2 class="kicker">OUTPUT</h2>
      <p class="hint" id="output-canvas">{`Canvas ${canvas.width}×${canvas.height}`}</p>
      <p class="hint" id="output-size">{`Output ${output.width}×${output.height}`}</p>
      <p class="hint" id="output-scale">{`${outputScale(output, canvas)}% of the canvas`}</p>
      <Choice
        label="Output size"
        current={s.outputSize}
        options={OUTPUT_SIZES.map((o) => ({ value: o.id, label: o.label }))}
        onPick={(outputSize) => studio.setOutput({ outputSize })}
      />
      <Choice
        label="Frame rate"
        current={s.fps}
        options={[
          { value: 30, label: '30' },
          { value: 60, label: '60' },
        ]}
        onPick={(fps) => studio.setOutput({ fps })}
      />
      <Choice
        label="Quality"
        current={s.highQuality}
        options={[
          { value: false, label: 'Standard' },
          { value: true, label: 'High' },
        ]}
        onPick={(highQuality) => studio.setOutput({ highQuality })}
      />
      <h2 class="kicker">FORMAT</h2>
      <Choice
        label="Video format"
        current={s.codec}
        options={CODECS.filter((c) => c.id === 'h264' || s.hevc).map((c) => ({ value: c.id, label: c.label }))}
        onPick={(codec) => studio.pickCodec(codec)}
      />
    </section>
  );
}
