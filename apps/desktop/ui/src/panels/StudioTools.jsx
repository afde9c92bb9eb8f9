// The prompter group and the mix group of the studio's inspector; the host
// lays the two out through `children({ mix, prompter })`.
import { useEffect, useMemo, useRef } from 'preact/hooks';
import { errorText } from '../bridge.js';
import { useStore } from '../lib/store.js';
import { openFailureText, openPrompter } from '../views/prompter/open.js';
import {
  ALIGNMENTS,
  PREVIEW_EMPTY,
  colorInputValue,
  currentProject,
  fontChoices,
  prompterStyle,
} from '../views/prompter/prompter_model.js';
import { PrompterTools } from '../views/prompter/tools.js';

const MIX_ROWS = [
  ['mic', 'micMute'],
  ['system', 'systemMute'],
  ['camera', 'cameraMute'],
];

const numberOf = (text) => {
  const n = Number(text);
  return text === '' || !Number.isFinite(n) ? 0 : n;
};

export function StudioTools({ onError, revision, presetLoad, flushPrompter, children }) {
  const report = useRef(onError);
  report.current = onError;
  const tools = useMemo(() => new PrompterTools((e) => report.current(errorText(e))), []);
  const { snapshot, values } = useStore(tools.store);

  useEffect(() => {
    if (flushPrompter) flushPrompter.current = () => tools.flush();
    return () => {
      if (flushPrompter) flushPrompter.current = null;
      tools.dispose();
    };
  }, []);
  useEffect(() => {
    tools.load();
  }, [revision]);
  const firstLoad = useRef(true);
  useEffect(() => {
    if (firstLoad.current) {
      firstLoad.current = false;
      return;
    }
    tools.presetLoaded();
  }, [presetLoad]);

  const project = currentProject(snapshot);
  const mixValues = project?.mix ?? {};
  const fonts = fontChoices(values.font);

  const mix = (
    <div class="tool-box mix-group" title="A level between mute and full is recorded at that gain. Mute or zero drops the source.">
      <span class="kicker">MIX</span>
      {MIX_ROWS.map(([name, muteKey]) => {
        const stored = mixValues[name];
        const muted = mixValues[`${name}_mute`] === true;
        return (
          <div key={name} class="mix-row">
            <span>{name}</span>
            <input
              type="range"
              min="0"
              max="1"
              step="0.05"
              aria-label={`${name} level`}
              value={typeof stored === 'number' ? stored : 1}
              onChange={(e) => tools.setMix({ [name]: Number(e.currentTarget.value) })}
            />
            <button type="button" class={muted ? 'chip on' : 'chip'} onClick={() => tools.setMix({ [muteKey]: !muted })}>
              {muted ? 'Muted' : 'On'}
            </button>
          </div>
        );
      })}
    </div>
  );

  const prompter = (
    <div class="tool-box prompter-group">
      <span class="kicker">PROMPTER</span>
      <textarea
        aria-label="Prompter script"
        rows={4}
        value={values.text}
        onInput={(e) => tools.edit('text', e.currentTarget.value)}
      />
      <label class="field">
        Words per minute
        <input
          type="number"
          min="1"
          aria-label="Prompter speed"
          value={values.speed}
          onInput={(e) => tools.edit('speed', numberOf(e.currentTarget.value))}
        />
      </label>
      <label class="field">
        Font size
        <input
          type="number"
          min="12"
          max="160"
          aria-label="Prompter font size"
          value={values.fontSize}
          onInput={(e) => tools.edit('fontSize', numberOf(e.currentTarget.value))}
        />
      </label>
      <label class="field">
        Alignment
        <select aria-label="Prompter alignment" value={values.align} onChange={(e) => tools.edit('align', e.currentTarget.value)}>
          {ALIGNMENTS.map((a) => (
            <option key={a.value} value={a.value}>
              {a.label}
            </option>
          ))}
        </select>
      </label>
      <label class="field">
        Font
        <select
          aria-label="Prompter font"
          value={fonts.value}
          onChange={(e) => tools.edit('font', e.currentTarget.value === 'system' ? '' : e.currentTarget.value)}
        >
          {fonts.options.map((f) => (
            <option key={f.value} value={f.value}>
              {f.label}
            </option>
          ))}
        </select>
      </label>
      <label class="field">
        Color
        <input
          type="color"
          aria-label="Prompter color"
          value={colorInputValue(values.color)}
          onInput={(e) => tools.edit('color', e.currentTarget.value)}
        />
      </label>
      <label class="field">
        Margin
        <input
          type="number"
          min="0"
          max="240"
          aria-label="Prompter margin"
          value={values.margin}
          onInput={(e) => tools.edit('margin', numberOf(e.currentTarget.value))}
        />
      </label>
      <label class="check-row">
        <input
          type="checkbox"
          aria-label="Mirror prompter"
          checked={values.mirror}
          onChange={(e) => tools.edit('mirror', e.currentTarget.checked)}
        />
        Mirror
      </label>
      <div class="actions">
        <button type="button" class="btn secondary" onClick={() => openPrompter().catch((e) => report.current(openFailureText(e)))}>
          Open prompter
        </button>
        <button type="button" class="btn primary" onClick={() => tools.saveScript()}>
          Save script
        </button>
      </div>
      <div
        class="prompter-panel prompter-preview"
        role="region"
        aria-label="Prompter"
        title="Stays out of the capture."
        style={prompterStyle({ ...values, paused: true, mirror: false })}
      >
        <p class="prompter-box-text">{values.text || PREVIEW_EMPTY}</p>
      </div>
    </div>
  );

  return children({ mix, prompter });
}
