// The Quick view: a take recorded in one press (count down, record, stop and
// review), and the review of the take under review.
import { useEffect, useRef, useState } from 'preact/hooks';
import { studioCatalog } from '../../api/catalog.js';
import { errorText } from '../../bridge.js';
import { listLibrary } from '../../api/library.js';
import { StudioInputs } from '../../components/StudioInputs.jsx';
import { useFrame } from '../../frame/context.js';
import { BubbleFrame } from '../../studio/BubbleFrame.jsx';
import { BubbleToolbar } from '../../studio/BubbleToolbar.jsx';
import { aspectNumber, previewAspect } from '../../studio/preview_model.js';
import { SharedSourceStrip, StatePanel, selectedSourceSize } from '../../panels/PreviewPanel.jsx';
import { QUICK_REFUSED, newestTake, quickTakeScene } from '../../frame/navigation.js';
import { bumpCatalog, catalogRevision } from '../../lib/catalog_revision.js';
import { useStore } from '../../lib/store.js';
import { CurrentProject } from '../../panels/CurrentProject.jsx';
import { ReviewPanel } from './ReviewPanel.jsx';

const wait = (ms) => new Promise((r) => setTimeout(r, ms));

export function clockText(seconds) {
  const s = Math.max(0, Math.floor(seconds));
  return [Math.floor(s / 3600), Math.floor(s / 60) % 60, s % 60].map((n) => String(n).padStart(2, '0')).join(':');
}

// Layouts a quick take cannot record as they are: Quick records picture-in-picture.
const STUDIO_ONLY_LAYOUTS = new Set(['side_by_side', 'full_camera']);

// What the take will capture: the live picture (or why there is none), the
// camera bubble while it sits over the screen, and the countdown's number.
function QuickFrame({ number }) {
  const { studio, studioState: st } = useFrame();
  const p = st.preview;
  const aspect = aspectNumber(previewAspect({ scene: st.studio.scene, pictureAspect: p.pictureAspect, sourceSize: selectedSourceSize(st.sources) }));
  const showing = Boolean(p.picture) && !p.unavailable && !p.waiting;
  const bubbleShown = !st.studio.cameraOn || st.studio.layout === 'pip';
  const pictureShown = st.studio.cameraOn && !(st.frame.recording && st.studio.liveBubbleOnScreen);
  return (
    <div class="quick-frame preview-stage" style={aspect ? { aspectRatio: String(aspect), '--frame-ar': String(aspect) } : undefined}>
      {showing ? <img class="preview-picture fit-fit" src={p.picture} alt="Quick capture preview" /> : <StatePanel studio={studio} st={st} />}
      {bubbleShown ? <BubbleFrame margin={0} pictureShown={pictureShown} /> : null}
      {number !== null ? (
        <div class="countdown" aria-live="assertive">
          {number}
        </div>
      ) : null}
    </div>
  );
}

export function QuickView() {
  const frame = useFrame();
  const { takeRecording, projectRecording, live, reviewTake, setReviewTake, reportError: report, studio, studioState: st } = frame;
  const [countdownOn, setCountdownOn] = useState(true);
  const [number, setNumber] = useState(null);
  const [closePrompt, setClosePrompt] = useState(false);
  const revision = useStore(catalogRevision);
  // Each press of Record counts down as run number `run.current`; Escape and
  // a later press end a run still counting, which would otherwise go on as
  // soon as a new press cleared a shared "cancelled" flag.
  const run = useRef(0);
  const counting = useRef(false);

  const stopAndReview = async () => {
    if (!(await frame.stopTake())) return;
    let path = null;
    try {
      path = newestTake(await listLibrary());
    } catch (error) {
      report(error);
    }
    setReviewTake(path);
    if (path) {
      studioCatalog('note_recovery', { kind: 'edit', path }).catch((e) => frame.reportOnce(`Could not save. ${errorText(e)}`));
    }
    setClosePrompt(false);
  };

  const record = async (layout) => {
    if (frame.takeRecording) {
      await stopAndReview();
      return;
    }
    if (frame.projectRecording) {
      report(QUICK_REFUSED);
      return;
    }
    const mine = ++run.current;
    const ended = () => run.current !== mine;
    const scene = quickTakeScene(studio.s, layout);
    if (scene) await studio.sceneChange(scene);
    if (ended()) return;
    if (countdownOn) {
      counting.current = true;
      for (const n of [3, 2, 1]) {
        setNumber(n);
        await wait(1000);
        if (ended()) return;
      }
      counting.current = false;
      setNumber(null);
    }
    await frame.startTake(layout ?? null);
  };

  // The menu's "Record" outside the Studio view runs this view's record.
  const latest = useRef(record);
  latest.current = record;
  const seen = useRef(frame.quickRecordRequests);
  useEffect(() => {
    if (frame.quickRecordRequests === seen.current) return;
    seen.current = frame.quickRecordRequests;
    latest.current();
  }, [frame.quickRecordRequests]);

  useEffect(() => {
    const onKey = (e) => {
      if (e.key !== 'Escape') return;
      if (counting.current) {
        run.current += 1;
        counting.current = false;
        setNumber(null);
      } else if (frame.takeRecording) {
        stopAndReview();
      } else if (frame.reviewTake) {
        setClosePrompt(true);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [frame.takeRecording, frame.reviewTake]);

  const recordBlocked = live && !takeRecording;
  return (
    <div class="view quick-view">
      <header class="top">
        <div class="title">
          <h1>Quick</h1>
        </div>
        <CurrentProject revision={revision} onChange={bumpCatalog} onError={report} />
      </header>
      <StudioInputs summaries={frame.inputSummaries} onOpen={(section) => frame.showStudioSection(section)} />
      {STUDIO_ONLY_LAYOUTS.has(st.studio.layout) ? (
        <p class="note quick-layout-note">
          Quick records picture-in-picture.{' '}
          <button type="button" class="btn secondary" disabled={takeRecording || projectRecording || live} onClick={() => record(st.studio.layout)}>
            Use Studio layout
          </button>
        </p>
      ) : null}
      <QuickFrame number={number} />
      {/* Under the frame, where the state panel over the picture cannot cover it. */}
      <SharedSourceStrip />
      <div class="quick-bar">
        <label class="switch-row">
          <input type="checkbox" aria-label="Remember bubble position per layout" checked={st.bubble.remember} onChange={(e) => studio.bubble.setRemember(e.currentTarget.checked)} /> Remember
          bubble position per layout
        </label>
        <button type="button" class="btn secondary" onClick={() => studio.bubble.move(1, 1)}>
          Reset to corner
        </button>
        <label class="switch-row">
          <input type="checkbox" checked={countdownOn} onChange={() => setCountdownOn((on) => !on)} /> 3 second countdown
        </label>
        <label class="switch-row">
          <input type="checkbox" aria-label="Show live bubble on screen" checked={st.studio.liveBubbleOnScreen} disabled={takeRecording || projectRecording} onChange={() => studio.toggleLiveBubble()} /> Live bubble
        </label>
        <button
          type="button"
          class="record-button"
          aria-label={takeRecording ? 'Stop' : 'Record'}
          disabled={recordBlocked}
          title={recordBlocked ? 'Stop the live stream before recording.' : undefined}
          onClick={() => record()}
        />
        <span class="clock">{clockText(frame.recordingSeconds ?? 0)}</span>
        <span class="note">{takeRecording ? 'Escape stops and opens review' : 'Record'}</span>
      </div>
      {/* The bubble's tools after the record bar, which stays on the first screen. */}
      {!st.studio.cameraOn || st.studio.layout === 'pip' ? (
        <BubbleToolbar />
      ) : (
        <button type="button" class={st.bubble.mirror ? 'chip on' : 'chip'} aria-pressed={st.bubble.mirror ? 'true' : 'false'} onClick={() => studio.bubble.toggle('mirror')}>
          Flip
        </button>
      )}
      {reviewTake ? (
        <ReviewPanel
          path={reviewTake}
          opened={frame.reviewRequests}
          closePrompt={closePrompt}
          setClosePrompt={setClosePrompt}
          onSaved={() => setReviewTake(null)}
        />
      ) : null}
    </div>
  );
}
