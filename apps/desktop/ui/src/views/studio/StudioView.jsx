// The Studio view: the live preview with its dock, the inspector (sources,
// layout and mix, output, project and prompter) and the recording transport.
// Its state is the page's studio, shared with the Quick and Project views.
import { useEffect, useRef, useState } from 'preact/hooks';
import { BuildErrorBanner } from '../../frame/BuildErrorBanner.jsx';
import { useFrame } from '../../frame/context.js';
import { useStore } from '../../lib/store.js';
import { catalogRevision, bumpCatalog } from '../../lib/catalog_revision.js';
import { BubbleToolbar } from '../../studio/BubbleToolbar.jsx';
import { SENTENCES, clockText, headerLine, statusChip } from '../../studio/model.js';
import { CurrentProject } from '../../panels/CurrentProject.jsx';
import { ProjectBar } from '../../panels/ProjectBar.jsx';
import { LiveNote } from '../../panels/LiveNote.jsx';
import { useFlowState } from '../live/useGoLive.js';
import { StudioTools } from '../../panels/StudioTools.jsx';
import { LayoutChips, LayoutSection } from './LayoutSection.jsx';
import { OutputSection } from './OutputSection.jsx';
import { PreviewPanel, SharedSourceStrip } from '../../panels/PreviewPanel.jsx';
import { SourcesSection } from './SourcesSection.jsx';
import { watchSize } from '../../lib/watch_size.js';

function Transport({ studio, st, liveSeconds }) {
  const { recording, live } = st.frame;
  const seconds = recording ? st.studio.recordingSeconds : live ? liveSeconds : 0;
  const disabled = live && !recording;
  return (
    <footer class="transport studio-footer">
      <div class="transport-left">
        <button
          type="button"
          class={recording ? 'record-button recording' : 'record-button'}
          aria-label={recording ? 'Stop recording' : 'Record'}
          title={disabled ? SENTENCES.recordWhileLive : recording ? 'Stop recording' : 'Record until you stop'}
          disabled={disabled}
          onClick={() => studio.recordOrStop()}
        />
        <div>
          <p class="clock" id="studio-clock">
            {clockText(seconds)}
          </p>
          <p class="hint">{live && !recording ? 'Ends the live stream' : recording ? 'Recording' : 'Record until you stop'}</p>
        </div>
      </div>
      {recording || live ? (
        <div class="actions">
          <button
            type="button"
            class="btn secondary"
            onClick={() => (recording ? studio.stopTake() : studio.frame.stopStream?.())}
          >
            {recording ? 'Stop' : 'Stop stream'}
          </button>
        </div>
      ) : null}
    </footer>
  );
}

function Inspector({ children }) {
  const box = useRef(null);
  const [fade, setFade] = useState(false);
  useEffect(() => {
    const el = box.current;
    if (!el) return undefined;
    el.scrollTop = 0;
    const measure = () => setFade(el.scrollHeight - el.clientHeight - el.scrollTop > 8);
    measure();
    el.addEventListener('scroll', measure);
    const stop = watchSize([el], measure);
    return () => {
      el.removeEventListener('scroll', measure);
      stop();
    };
  }, []);
  return (
    <aside class="studio-inspector" ref={box}>
      {children}
      {fade ? <div class="inspector-fade" aria-hidden="true" /> : null}
    </aside>
  );
}

export function StudioView() {
  const frame = useFrame();
  const { studio, studioState: st, reportError, selectedTake } = frame;
  const revision = useStore(catalogRevision);
  const { recording, projectRecording, live } = st.frame;
  const liveState = useFlowState(frame.goLive);
  const reconnecting = live && liveState.stats?.reconnecting === true;
  const showToolbar = st.studio.scene === 'screen_and_camera' && !recording && !projectRecording;
  const flushPrompter = useRef(null);
  studio.flushPrompter = () => flushPrompter.current?.();

  return (
    <div class="view studio-view">
      <header class="top">
        <div class="title">
          <h1>Studio</h1>
          <p id="studio-line">{headerLine(st.studio.scene, st.studio.layout, st.studio.codec)}</p>
        </div>
        <span class="pill status-chip" id="studio-status">
          {statusChip({ recording, live, reconnecting })}
        </span>
      </header>
      <BuildErrorBanner />
      {st.preview.held ? (
        <p class="note hold-notice" role="status">
          Preview held by CLI/MCP{' '}
          <button type="button" class="link" onClick={() => studio.preview.takeOver()}>
            Take over
          </button>
        </p>
      ) : null}
      <LiveNote flow={frame.goLive} />
      <StudioTools
        onError={reportError}
        revision={revision}
        presetLoad={st.studio.presetLoad}
        flushPrompter={flushPrompter}
      >
        {({ mix, prompter }) => (
          <div class="studio-desk">
            <PreviewPanel>
              <div class="studio-dock" role="region" aria-label="Layout and camera">
                <SharedSourceStrip />
                <div class="chips" role="group" aria-label="Layout">
                  <LayoutChips />
                </div>
                {showToolbar ? <BubbleToolbar /> : null}
              </div>
            </PreviewPanel>
            <Inspector>
              <SourcesSection />
              <LayoutSection mix={mix} />
              <OutputSection />
              <section class="inspector-section" aria-label="Project and folder">
                <h2 class="kicker">PROJECT</h2>
                <CurrentProject revision={revision} onChange={bumpCatalog} onError={reportError} />
                <ProjectBar selectedPath={selectedTake} revision={revision} onChange={bumpCatalog} onError={reportError} />
                {prompter}
              </section>
            </Inspector>
          </div>
        )}
      </StudioTools>
      <Transport studio={studio} st={st} liveSeconds={liveState.liveSeconds} />
    </div>
  );
}
