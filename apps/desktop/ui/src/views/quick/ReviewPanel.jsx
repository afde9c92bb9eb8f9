// The review of the take just recorded (or chosen from "Review"): its name,
// the player with trim handles, its clips and transcript, and the actions that
// export, share, publish, reveal or copy it, with Save and Close.
import { useEffect, useRef, useState } from 'preact/hooks';
import { studioCatalog } from '../../api/catalog.js';
import { copyTakeFile, revealTake } from '../../api/library.js';
import { beginDesktopAuth, shareLast } from '../../api/share.js';
import { exportTake, publishTake, reviewTake, saveTakeClips, transcribeTake } from '../../api/take.js';
import { useFrame } from '../../frame/context.js';
import { useStore } from '../../lib/store.js';
import { watchSize } from '../../lib/watch_size.js';
import { showStatus } from '../../lib/toasts.js';
import { TakePlayer } from '../../player/TakePlayer.jsx';
import { commitSecondsAsMs, fieldText } from '../../player/number_field_model.js';
import { PublishCredentialsPanel } from '../../panels/PublishCredentialsPanel.jsx';
import { DEFAULT_SHARE_BASE } from '../live/go_live_flow.js';
import { useFlowState } from '../live/useGoLive.js';
import { library } from '../library/library_store.js';
import { TakeNameEditor } from '../../panels/TakeNameEditor.jsx';
import { clipProblem, clipsOfRecord, clipsToSend, isWebAddress, seconds } from './review_rules.js';

const HTTPS_NEEDED = 'Enter an https:// address.';

// The room the picture may take so that the review's heading, scrub bar and
// transport fit in the stage with it, below the stage's sticky header.
function fitPicture(panel) {
  const stage = panel.closest('.stage');
  const frame = panel.querySelector('.player-frame');
  const transport = panel.querySelector('.player-row');
  const legend = panel.querySelector('.legend');
  if (!stage || !frame || !transport) return;
  const header = stage.querySelector('header.top');
  const box = panel.getBoundingClientRect();
  const picture = frame.getBoundingClientRect();
  const above = picture.top - box.top;
  const below = Math.max(transport.getBoundingClientRect().bottom, legend?.getBoundingClientRect().bottom ?? 0) - picture.bottom;
  const room = stage.clientHeight - (header?.offsetHeight ?? 0) - above - below - 24;
  const fit = `${Math.max(160, Math.floor(room))}px`;
  if (panel.style.getPropertyValue('--review-fit') !== fit) panel.style.setProperty('--review-fit', fit);
}

// Scrolls the stage so the panel starts just below the sticky header.
function bringIntoView(panel) {
  const stage = panel.closest('.stage');
  if (!stage) return;
  const header = stage.querySelector('header.top');
  const top = panel.getBoundingClientRect().top - stage.getBoundingClientRect().top;
  stage.scrollTop += top - (header?.offsetHeight ?? 0) - 8;
}

export function ReviewPanel({ path, opened, closePrompt, setClosePrompt, onSaved }) {
  const frame = useFrame();
  const report = frame.reportError;
  const flow = frame.goLive;
  const share = useFlowState(flow);
  const { entries } = useStore(library);
  const [record, setRecord] = useState(null);
  const [clips, setClips] = useState([]);
  const [index, setIndex] = useState(0);
  const [range, setRange] = useState({ in: 0, out: 0 });
  const [exported, setExported] = useState(null);
  const [publishNote, setPublishNote] = useState(null);
  const [xaiKey, setXaiKey] = useState('');
  // The Start and End fields as typed; null once committed.
  const [drafts, setDrafts] = useState({ in: null, out: null });
  const current = useRef(path);
  current.current = path;
  const panel = useRef(null);
  const prompt = useRef(null);
  // The scroll position the panel was last placed at; null once the user
  // scrolled or something else was brought into view.
  const placed = useRef(null);

  // A review that opens (or is asked for again) is brought into view with its
  // picture, scrub bar and transport on screen together. Until the user
  // scrolls, it stays there while the view around it settles (the record and
  // the picture arrive later).
  useEffect(() => {
    const el = panel.current;
    const stage = el?.closest('.stage');
    if (!el || !stage) return undefined;
    placed.current = stage.scrollTop;
    const place = () => {
      fitPicture(el);
      if (placed.current === null) return;
      bringIntoView(el);
      placed.current = stage.scrollTop;
    };
    place();
    const onScroll = () => {
      if (placed.current !== null && Math.abs(stage.scrollTop - placed.current) > 1) placed.current = null;
    };
    stage.addEventListener('scroll', onScroll);
    const stop = watchSize([stage, el.closest('.view') ?? el], place);
    return () => {
      stage.removeEventListener('scroll', onScroll);
      stop();
    };
  }, [path, opened]);

  useEffect(() => {
    if (!closePrompt) return;
    placed.current = null;
    prompt.current?.scrollIntoView({ block: 'nearest' });
  }, [closePrompt]);

  useEffect(() => {
    setRecord(null);
    setClips([]);
    setIndex(0);
    setExported(null);
    setPublishNote(null);
    setDrafts({ in: null, out: null });
    if (!path) return;
    reviewTake(path).then(
      (answer) => {
        if (current.current !== path) return;
        const list = clipsOfRecord(answer);
        setRecord(answer);
        setClips(list);
        setRange({ in: list[0].start_ms, out: list[0].end_ms });
      },
      (error) => current.current === path && report(error),
    );
  }, [path]);

  const durationMs = Number(record?.duration_ms) || 0;
  const send = (list) => saveTakeClips(path, clipsToSend(list)).catch(report);

  const changeRange = (a, b) => {
    setRange({ in: a, out: b });
    const problem = clipProblem(a, b, durationMs);
    if (problem) report(problem);
    const list = clips.map((c, i) => (i === index ? { ...c, start_ms: a, end_ms: b } : c));
    setClips(list);
    if (!problem) send(list);
  };
  // A Start or End field takes its value when it is left or on Enter.
  const commitField = (which) => {
    const text = drafts[which];
    if (text === null) return;
    setDrafts((d) => ({ ...d, [which]: null }));
    const ms = commitSecondsAsMs(text, range[which]);
    if (which === 'in') changeRange(ms, range.out);
    else changeRange(range.in, ms);
  };
  const choose = (i, list = clips) => {
    setDrafts({ in: null, out: null });
    setIndex(i);
    setRange({ in: list[i].start_ms, out: list[i].end_ms });
  };
  const addRange = () => {
    const problem = clipProblem(range.in, range.out, durationMs);
    if (problem) {
      report(problem);
      return;
    }
    const list = [...clips, { id: `clip-${Date.now()}`, start_ms: range.in, end_ms: range.out }];
    setClips(list);
    choose(list.length - 1, list);
    send(list);
  };
  const remove = (i) => {
    if (clips.length <= 1) return;
    const list = clips.filter((_, j) => j !== i);
    setClips(list);
    choose(Math.min(i, list.length - 1), list);
    send(list);
  };
  const checkAll = () => {
    for (const c of clips) {
      const problem = clipProblem(c.start_ms, c.end_ms, durationMs);
      if (problem) {
        report(problem);
        return false;
      }
    }
    return true;
  };

  const exportFile = async () => {
    if (!checkAll()) return;
    try {
      setExported(String(await exportTake(path, clipsToSend(clips))));
    } catch (error) {
      report(error);
    }
  };
  const publish = async (destination) => {
    if (!checkAll()) return;
    setPublishNote(null);
    try {
      const outcome = await publishTake(path, destination, clipsToSend(clips));
      setPublishNote(outcome?.detail ?? null);
    } catch (error) {
      report(error);
    }
  };
  const shareLink = async () => {
    if (!checkAll()) return;
    try {
      const file = String(await exportTake(path, clipsToSend(clips)));
      setExported(file);
      let baseUrl = share.baseUrl.trim();
      if (!baseUrl) {
        baseUrl = DEFAULT_SHARE_BASE;
        flow.setShareField('baseUrl', baseUrl);
      }
      const link = await shareLast({ baseUrl, token: share.token, email: share.email, path: file });
      flow.set({ watchLink: String(link ?? '') });
    } catch (error) {
      report(error);
    }
  };
  const signIn = () => {
    const base = share.baseUrl.trim();
    if (!isWebAddress(base)) report(HTTPS_NEEDED);
    else beginDesktopAuth(base).catch(report);
  };
  const transcribe = async () => {
    try {
      const transcript = await transcribeTake(path);
      if (current.current === path) setRecord((r) => ({ ...(r ?? {}), transcript }));
    } catch (error) {
      report(error);
    }
  };
  const save = () => {
    studioCatalog('finish_recovery', { path }).catch(report);
    setClosePrompt(false);
    onSaved();
  };

  const entry = entries.find((e) => e.path === path) ?? { path };
  const transcript = record?.transcript ?? {};
  const transcriptNote = transcript.state === 'ready' ? 'Onboard transcript' : transcript.reason || 'Looking for a local transcriber';
  const validBase = isWebAddress(share.baseUrl.trim());

  return (
    <section class="review-panel panel-box" aria-label="Review" ref={panel}>
      <span class="kicker">REVIEW</span>
      <h2>
        <TakeNameEditor entry={entry} report={report} onSaved={(p, title) => library.set((s) => ({ ...s, entries: s.entries.map((e) => (e.path === p ? { ...e, title } : e)) }))} />
      </h2>
      <div class="review-columns">
        <TakePlayer path={path} inMs={range.in} outMs={range.out} muteControl onTrim={changeRange} />
        {/* Beside the picture, on the first screen with it: the clips and what is done with them. */}
        <div class="review-side">
          <div class="clip-area">
            <div class="clip-bar-row">
              <span>Clips</span>
              <div class="clip-bar">
                {clips.map((c, i) => (
                  <span
                    key={c.id}
                    class={`clip-segment${i === index ? ' selected' : ''}`}
                    style={{
                      left: `${durationMs > 0 ? (c.start_ms / durationMs) * 100 : 0}%`,
                      width: `${durationMs > 0 ? ((c.end_ms - c.start_ms) / durationMs) * 100 : 0}%`,
                    }}
                  />
                ))}
              </div>
            </div>
            {clips.map((c, i) => (
              <div class="clip-line" key={c.id}>
                <button type="button" class={i === index ? 'btn primary' : 'btn secondary'} onClick={() => choose(i)}>
                  {`Clip ${i + 1}: ${seconds(c.start_ms)}s – ${seconds(c.end_ms)}s`}
                </button>
                <button type="button" class="btn secondary" disabled={clips.length === 1} onClick={() => remove(i)}>
                  Remove
                </button>
              </div>
            ))}
            <div class="clip-range">
              {[
                ['in', 'Start (seconds)'],
                ['out', 'End (seconds)'],
              ].map(([which, label]) => (
                <label class="field" key={which}>
                  {label}
                  <input
                    type="number"
                    min="0"
                    step="0.1"
                    value={fieldText(drafts[which], range[which] / 1000)}
                    onInput={(e) => {
                      const text = e.currentTarget.value;
                      setDrafts((d) => ({ ...d, [which]: text }));
                    }}
                    onBlur={() => commitField(which)}
                    onKeyDown={(e) => e.key === 'Enter' && commitField(which)}
                  />
                </label>
              ))}
              <button type="button" class="btn secondary" onClick={addRange}>
                Add this range
              </button>
            </div>
          </div>
          <div class="chips review-actions">
            <button type="button" class="btn secondary" onClick={() => revealTake(path).catch(report)}>
              Show in folder
            </button>
            <button type="button" class="btn secondary" onClick={() => copyTakeFile(path).then(() => showStatus('Copied the take'), report)}>
              Copy file
            </button>
            <button type="button" class="btn primary" onClick={shareLink}>
              Share link
            </button>
            <button type="button" class="btn secondary" onClick={exportFile}>
              Export file
            </button>
            <button type="button" class="btn secondary" onClick={() => publish('youtube')}>
              YouTube
            </button>
            <button type="button" class="btn secondary" onClick={() => publish('x')}>
              X
            </button>
          </div>
          {publishNote ? <p class="note publish-note">{publishNote}</p> : null}
          {share.watchLink ? <p class="note share-note">{share.watchLink}</p> : null}
          {exported ? <p class="note export-note">Exported to {exported}</p> : null}
          <div class="chips">
            <button type="button" class="btn primary" onClick={save}>
              Save
            </button>
            <button type="button" class="btn secondary" onClick={() => setClosePrompt(true)}>
              Close
            </button>
          </div>
          {closePrompt ? (
            <div class="close-prompt" ref={prompt}>
              <p class="note">
                Do you want to save before you quit? The take is already in the library. Save closes the review. It is not deleted from this screen yet.
              </p>
              <button type="button" class="btn primary" onClick={save}>
                Save
              </button>
            </div>
          ) : null}
        </div>
      </div>
      <span class="kicker">TRANSCRIPT</span>
      <p class="note transcript-note">{transcriptNote}</p>
      {(transcript.cues ?? []).map((cue, i) => (
        <p class="cue" key={i}>{`${seconds(cue.start_ms)}s ${cue.text}`}</p>
      ))}
      <button type="button" class="btn secondary" onClick={transcribe}>
        Transcribe on this computer
      </button>
      <div class="share-fields">
        <label class="field">
          Corvanta URL
          <input placeholder="https://" value={share.baseUrl} onInput={(e) => flow.setShareField('baseUrl', e.currentTarget.value)} />
        </label>
        <label class="field">
          Desktop token
          <input type="password" autocomplete="off" value={share.token} onInput={(e) => flow.setShareField('token', e.currentTarget.value)} />
        </label>
        <button type="button" class="btn secondary" disabled={!validBase} title={validBase ? 'Sign this computer in' : HTTPS_NEEDED} onClick={signIn}>
          Sign in
        </button>
        <label class="field">
          Share email
          <input type="email" value={share.email} onInput={(e) => flow.setShareField('email', e.currentTarget.value)} />
        </label>
      </div>
      <PublishCredentialsPanel />
      <label class="field">
        xAI key for cloud transcription
        <input type="password" autocomplete="off" value={xaiKey} onInput={(e) => setXaiKey(e.currentTarget.value)} />
      </label>
      <p class="note">Cloud transcription does not send the take to xAI yet. We're adding this as soon as possible.</p>
      <p class="note">Words stay with the onboard transcriber.</p>
    </section>
  );
}
