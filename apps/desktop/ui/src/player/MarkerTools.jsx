// Under the player: the marker type filters, the list of visible markers
// (the one nearest the playhead marked), and the selected marker's zoom editor.
import { EASINGS, MARKER_TYPES } from './player_model.js';
import { fieldText } from './number_field_model.js';
import { clockMs, isZoomed, keyLabel, kindLabel } from './take_text.js';

function ZoomEditor({ selected, editor, drafts, setDrafts, setEditor, commitField, onApply, onRemove }) {
  return (
    <div class="zoom-editor">
      <span>{`${kindLabel(selected)} at ${clockMs(selected.time_ms)}`}</span>
      <label class="field">
        Magnitude
        <input
          type="number"
          aria-label="Zoom magnitude"
          min="0.05"
          max="1"
          step="0.05"
          value={fieldText(drafts.magnitude, editor.magnitude)}
          onInput={(e) => setDrafts((d) => ({ ...d, magnitude: e.currentTarget.value }))}
          onBlur={() => commitField('magnitude')}
          onKeyDown={(e) => e.key === 'Enter' && commitField('magnitude')}
        />
      </label>
      <label class="field">
        Duration ms
        <input
          type="number"
          aria-label="Zoom duration"
          min="80"
          max="8000"
          step="10"
          value={fieldText(drafts.duration, editor.duration)}
          onInput={(e) => setDrafts((d) => ({ ...d, duration: e.currentTarget.value }))}
          onBlur={() => commitField('duration')}
          onKeyDown={(e) => e.key === 'Enter' && commitField('duration')}
        />
      </label>
      <label class="field">
        Easing
        <select aria-label="Zoom easing" value={editor.easing} onChange={(e) => setEditor((z) => ({ ...z, easing: e.currentTarget.value }))}>
          {EASINGS.map((name) => (
            <option key={name} value={name}>
              {name}
            </option>
          ))}
        </select>
      </label>
      <button type="button" class="btn secondary" onClick={onApply}>
        Apply zoom
      </button>
      <button type="button" class="btn secondary" disabled={!isZoomed(selected)} onClick={onRemove}>
        Remove zoom
      </button>
    </div>
  );
}

export function MarkerTools({ filters, onFilter, visible, nearest, bracketKeys, onMarker, onZoomHere, selected, zoom }) {
  return (
    <div class="player-tools">
      <div class="legend" role="group" aria-label="Marker types">
        {MARKER_TYPES.map(([k, label]) => (
          <button type="button" key={k} class="btn secondary" aria-pressed={filters[k] ? 'true' : 'false'} onClick={() => onFilter(k)}>
            {label}
          </button>
        ))}
      </div>
      {visible.length ? (
        <ul class="marker-rows">
          {visible.map((m) => (
            <li key={m.id} class={nearest && nearest.id === m.id ? 'current' : ''}>
              <button type="button" class="btn secondary" onClick={() => onMarker(m)}>
                {`${m.kind === 'key' ? 'Key' : kindLabel(m)} ${clockMs(m.time_ms)}`}
              </button>
              {m.kind === 'key' ? <span class="key-chip">{keyLabel(m.key)}</span> : null}
              {bracketKeys && m.kind !== 'key' ? (
                <button type="button" class="btn secondary" aria-pressed={isZoomed(m) ? 'true' : 'false'} onClick={() => onZoomHere(m)}>
                  Zoom on this click
                </button>
              ) : null}
            </li>
          ))}
        </ul>
      ) : null}
      {selected ? <ZoomEditor selected={selected} {...zoom} /> : null}
    </div>
  );
}
