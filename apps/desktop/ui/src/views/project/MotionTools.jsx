// The timeline's motion tools: the presets for the first selected marker,
// the format and its contact sheet, and the motion's beats.
import { useState } from 'preact/hooks';
import * as studio from '../../api/studio.js';
import { FORMATS, PRESETS } from './timeline_model.js';
import { contactNote } from './timeline_rules.js';

export function MotionTools({ selected, busy, setBusy, noEvents, frame, beats, loadBeats, run, report }) {
  const [format, setFormat] = useState('16:9');
  const [contact, setContact] = useState('');
  return (
    <>
      <span class="kicker">MOTION</span>
      <div class="chips" role="group" aria-label="Motion presets">
        {PRESETS.map(([preset, label]) => (
          <button
            type="button"
            key={preset}
            class="btn secondary"
            disabled={busy || selected.length === 0}
            onClick={async () => {
              if (!selected[0]) return report('Select a marker first.');
              await run(() => studio.studioMotionApply(preset, selected[0]));
              loadBeats();
            }}
          >
            {label}
          </button>
        ))}
      </div>
      <div class="chips" role="group" aria-label="Motion format">
        {FORMATS.map((f) => (
          <button type="button" key={f} class="btn secondary" aria-pressed={format === f ? 'true' : 'false'} onClick={() => setFormat(f)}>
            {f}
          </button>
        ))}
        <button
          type="button"
          class="btn secondary"
          disabled={busy || noEvents}
          onClick={async () => {
            setBusy(true);
            try {
              const frames = await studio.studioMotionContact(format, Math.max(2, Math.round(frame.width)), Math.max(2, Math.round(frame.height)));
              setContact(contactNote(format, frames));
            } catch (e) {
              report(e);
            } finally {
              setBusy(false);
            }
          }}
        >
          Contact sheet
        </button>
      </div>
      {beats.length ? <p class="note" aria-label="Motion beats">{beats.map((b) => `${b.purpose} ${b.preset}`).join(' · ')}</p> : null}
      {contact ? <p class="note contact-note">{contact}</p> : null}
    </>
  );
}
