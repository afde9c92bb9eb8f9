// Under the tracks: a source to add (its kind, label and path) and the
// instruction box that asks for an edit in words. The view keeps the typed
// fields, so they outlast a change of take.
export function EditorSources({ run, source, setSource, instruction, setInstruction, ask }) {
  return (
    <div class="editor-sources">
      <div class="editor-row">
        <label class="field">
          Kind
          <select aria-label="Source kind" value={source.kind} onChange={(e) => setSource((s) => ({ ...s, kind: e.currentTarget.value }))}>
            <option value="video">Video</option>
            <option value="audio">Audio</option>
            <option value="input">Input</option>
          </select>
        </label>
        <label class="field grow">
          Label
          <input aria-label="Source label" value={source.label} onInput={(e) => setSource((s) => ({ ...s, label: e.currentTarget.value }))} />
        </label>
      </div>
      <div class="editor-row">
        <label class="field grow">
          Path
          <input aria-label="Source path" value={source.path} onInput={(e) => setSource((s) => ({ ...s, path: e.currentTarget.value }))} />
        </label>
        <button
          type="button"
          class="btn secondary"
          onClick={async () => {
            await run('add', { kind: source.kind, label: source.label, source: source.path });
            setSource((s) => ({ ...s, label: '', path: '' }));
          }}
        >
          Add source
        </button>
      </div>
      <div class="editor-row">
        <label class="field grow">
          Ask Grok
          <input aria-label="Edit instruction" placeholder="split at 0:10" value={instruction} onInput={(e) => setInstruction(e.currentTarget.value)} onKeyDown={(e) => e.key === 'Enter' && ask()} />
        </label>
        <button type="button" class="btn secondary" onClick={ask}>
          Ask
        </button>
      </div>
    </div>
  );
}
