// The saved presets in the studio bar: one chip per preset, "+" to add the
// current set-up, and the active preset's Update, Rename and Delete.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useFrame } from '../frame/context.js';
import { PRESET_LIMIT } from './presets.js';

function NameField({ preset, control }) {
  const field = useRef(null);
  useEffect(() => {
    field.current?.focus();
    field.current?.select();
  }, []);
  return (
    <input
      ref={field}
      class="preset-name"
      aria-label="Preset name"
      defaultValue={preset.name}
      onKeyDown={(e) => {
        if (e.key === 'Enter') control.commitRename(preset.id, e.currentTarget.value);
        else if (e.key === 'Escape') control.cancelRename();
      }}
      onBlur={(e) => control.commitRename(preset.id, e.currentTarget.value)}
    />
  );
}

export function PresetsBar() {
  const { studio, studioState } = useFrame();
  const control = studio.presets;
  const { list, activeId, renamingId, deletePendingId } = studioState.presets;
  const [foldOpen, setFoldOpen] = useState(false);
  const active = list.find((p) => p.id === activeId) ?? null;
  const pending = list.find((p) => p.id === deletePendingId) ?? null;
  const choose = (fn) => () => {
    setFoldOpen(false);
    fn();
  };
  return (
    <div class="preset-slots" role="group" aria-label="Saved presets">
      <span class="preset-word">Presets</span>
      {list.map((preset) =>
        preset.id === renamingId ? (
          <NameField key={preset.id} preset={preset} control={control} />
        ) : (
          <button
            key={preset.id}
            type="button"
            class={preset.id === activeId ? 'preset-chip chosen' : 'preset-chip'}
            aria-label={`Load ${preset.name}`}
            aria-pressed={preset.id === activeId ? 'true' : 'false'}
            title={preset.name}
            onClick={() => control.load(preset.id)}
          >
            {preset.name}
          </button>
        ),
      )}
      <button
        type="button"
        class="round-button"
        aria-label="Add preset"
        disabled={list.length >= PRESET_LIMIT}
        onClick={() => control.add()}
      >
        +
      </button>
      {active ? (
        <div class="preset-fold">
          <button
            type="button"
            class="chip"
            aria-expanded={foldOpen ? 'true' : 'false'}
            onClick={() => setFoldOpen(!foldOpen)}
          >
            Preset
          </button>
          {foldOpen ? (
            <div class="more-list preset-actions" role="menu" aria-label="Preset">
              <button type="button" role="menuitem" class="menu-item" aria-label="Update preset" onClick={choose(() => control.update())}>
                Update
              </button>
              <button
                type="button"
                role="menuitem"
                class="menu-item"
                aria-label="Rename preset"
                onClick={choose(() => control.startRename(active.id))}
              >
                Rename
              </button>
              <button
                type="button"
                role="menuitem"
                class="menu-item"
                aria-label="Delete preset"
                onClick={choose(() => control.askDelete(active.id))}
              >
                Delete
              </button>
            </div>
          ) : null}
        </div>
      ) : null}
      {deletePendingId ? (
        <div class="preset-confirm" role="dialog" aria-label="Delete preset">
          <span>{`Delete ${pending?.name ?? 'preset'}?`}</span>
          <button type="button" class="btn primary" onClick={() => control.confirmDelete()}>
            Delete
          </button>
          <button type="button" class="btn secondary" onClick={() => control.cancelDelete()}>
            Cancel
          </button>
        </div>
      ) : null}
    </div>
  );
}
