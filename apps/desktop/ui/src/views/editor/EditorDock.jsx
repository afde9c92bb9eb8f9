// The editing toolbar under the player: the playhead, split, trash and undo,
// then the clip choice with its Start and End fields, Trim and Export.
import { clockMs } from '../../player/take_text.js';
import { clipLabel } from './editor_rules.js';

export function EditorDock({ playhead, clips, clipId, trim, setTrim, canUndo, run, chooseClip, trimByText, exportEdit }) {
  return (
    <div class="editor-dock">
      <span class="editor-playhead" aria-label="Playhead">
        Playhead {clockMs(playhead)}
      </span>
      <button type="button" class="btn secondary" onClick={() => run('split', { atMs: playhead })}>
        Split
      </button>
      <button type="button" class="btn secondary" disabled={clips.length <= 1} onClick={() => run('trash', { clipId })}>
        Trash clip
      </button>
      <button type="button" class="btn secondary" disabled={!canUndo} onClick={() => run('undo', {})}>
        Undo
      </button>
      <span class="editor-dock-gap" />
      <label class="field">
        Clip
        <select value={clipId ?? ''} onChange={(e) => chooseClip(e.currentTarget.value)}>
          {clips.map((c) => (
            <option key={c.id} value={c.id}>
              {clipLabel(c)}
            </option>
          ))}
        </select>
      </label>
      <label class="field time-field">
        Start
        <input aria-label="Trim start" inputMode="decimal" placeholder="0:02.0" value={trim.startText} onInput={(e) => setTrim((t) => ({ ...t, startText: e.currentTarget.value }))} />
      </label>
      <label class="field time-field">
        End
        <input aria-label="Trim end" inputMode="decimal" placeholder="0:08.0" value={trim.endText} onInput={(e) => setTrim((t) => ({ ...t, endText: e.currentTarget.value }))} />
      </label>
      <button type="button" class="btn secondary" onClick={trimByText}>
        Trim
      </button>
      <button type="button" class="btn primary editor-export" onClick={exportEdit}>
        Export
      </button>
    </div>
  );
}
