// The captions of the selected take: generate them from its transcript, edit
// each caption and the style, write the sidecars and burn them into a copy.
import { useEffect, useRef, useState } from 'preact/hooks';
import { catalogSnapshot, studioCatalog } from '../../api/catalog.js';
import { captionTime } from './caption_rules.js';
import { countOf } from '../../lib/plural.js';

const FIRST_NOTE = 'Generate captions for the selected take.';
const countText = (doc) => countOf(doc?.status?.cues?.length ?? 0, 'caption');

function noteFor(doc, fallback) {
  const reason = doc?.status?.reason ?? '';
  if (reason) return reason;
  if (doc?.status?.state === 'ready') return countText(doc);
  return fallback;
}

export function CaptionsPanel({ path, report, onChange }) {
  const [shown, setShown] = useState(null);
  const [note, setNote] = useState(FIRST_NOTE);
  // The path whose captions are being fetched; "Loading" shows only then.
  const [loading, setLoading] = useState(null);
  const current = useRef(path);
  current.current = path;

  useEffect(() => {
    setShown(null);
    if (!path) return;
    setLoading(path);
    catalogSnapshot().then(
      (snapshot) => {
        if (current.current !== path) return;
        const doc = snapshot?.captions?.[path] ?? null;
        setShown(doc ? { path, doc } : null);
        setNote(doc ? noteFor(doc, FIRST_NOTE) : FIRST_NOTE);
        setLoading(null);
      },
      (error) => {
        if (current.current !== path) return;
        setLoading(null);
        report(error);
      },
    );
  }, [path]);

  if (!path) return null;
  const doc = shown && shown.path === path ? shown.doc : null;
  const cues = doc?.status?.cues ?? [];
  const change = (patch) => setShown((s) => (s && s.path === path ? { path, doc: patch(s.doc) } : s));
  const setStyle = (key, value) => change((d) => ({ ...d, style: { ...d.style, [key]: value } }));
  const sendStyle = (payload) => studioCatalog('captions_style', { path, ...payload }).catch(report);

  const generate = async () => {
    const asked = path;
    try {
      const answer = await studioCatalog('captions_generate', { path: asked });
      if (current.current !== asked) return;
      const next = answer?.captions ?? null;
      setShown({ path: asked, doc: next });
      setLoading(null);
      setNote(noteFor(next, next?.status?.state ?? ''));
      onChange?.();
    } catch (error) {
      if (current.current === asked) report(error);
    }
  };

  const exportCaptions = async (burn) => {
    try {
      const answer = await studioCatalog('captions_export', { path, burn });
      if (!burn) setNote('Sidecar written.');
      else if (answer?.burned) setNote(`Burned ${answer?.output ?? ''}`);
      else setNote(answer?.reason || 'Sidecar written.');
    } catch (error) {
      report(error);
    }
  };

  const saveCue = async (index) => {
    if (current.current !== path) return;
    const cue = cues[index];
    try {
      await studioCatalog('captions_edit', { path, index, text: cue.text, startMs: cue.start_ms, endMs: cue.end_ms });
      onChange?.();
    } catch (error) {
      report(error);
    }
  };

  return (
    <section class="captions-panel panel-box" aria-label="Captions">
      <span class="kicker">CAPTIONS</span>
      <div class="chips">
        <button type="button" class="btn secondary" onClick={generate}>
          Generate captions
        </button>
        <button type="button" class="btn secondary" onClick={() => exportCaptions(false)}>
          Export sidecar
        </button>
        <button type="button" class="btn secondary" disabled={cues.length === 0} onClick={() => exportCaptions(true)}>
          Burn into a copy
        </button>
      </div>
      {doc ? (
        <div class="caption-card">
          <div class="caption-style">
            <label class="field">
              Font
              <input
                aria-label="Caption font"
                value={doc.style?.font ?? ''}
                onInput={(e) => setStyle('font', e.currentTarget.value)}
                onBlur={() => sendStyle(doc.style)}
              />
            </label>
            <label class="field">
              Size
              <input
                type="number"
                min="8"
                aria-label="Caption size"
                value={doc.style?.size ?? 32}
                onInput={(e) => setStyle('size', Number(e.currentTarget.value))}
                onBlur={() => sendStyle(doc.style)}
              />
            </label>
            <label class="field">
              Position
              <select
                aria-label="Caption position"
                value={doc.style?.position ?? 'bottom'}
                onChange={(e) => {
                  const position = e.currentTarget.value;
                  setStyle('position', position);
                  sendStyle({ position });
                }}
              >
                <option value="bottom">Bottom</option>
                <option value="middle">Middle</option>
                <option value="top">Top</option>
              </select>
            </label>
          </div>
          {cues.length === 0 ? <p class="note">No captions on this take yet.</p> : null}
          {cues.map((cue, i) => (
            <div class="caption-line" key={i}>
              <span class="caption-time">{`${captionTime(cue.start_ms)} – ${captionTime(cue.end_ms)}`}</span>
              <input
                aria-label={`Caption ${i + 1}`}
                value={cue.text}
                onInput={(e) => {
                  const text = e.currentTarget.value;
                  change((d) => ({
                    ...d,
                    status: { ...d.status, cues: d.status.cues.map((c, j) => (j === i ? { ...c, text } : c)) },
                  }));
                }}
                onBlur={() => saveCue(i)}
              />
            </div>
          ))}
        </div>
      ) : loading === path ? (
        <p class="note">Loading captions for this take.</p>
      ) : null}
      <p class="note caption-note">{note}</p>
    </section>
  );
}
