// The Studio view's preview column: the picture (or why there is none) in
// the largest box of the frame's aspect, the camera bubble over it, the
// strip with the fit, the size and the match sentence, and saved stills.
import { useEffect, useRef, useState } from 'preact/hooks';
import { setPreviewLongEdge } from '../api/preview.js';
import { useFrame } from '../frame/context.js';
import { BubbleFrame } from '../studio/BubbleFrame.jsx';
import { studioComposite } from '../studio/bubble.js';
import { onLinux } from '../studio/preview.js';
import {
  aspectName,
  aspectNumber,
  aspectSize,
  frameAspect,
  noteLines,
  previewAspect,
  sizeLabel,
} from '../studio/preview_model.js';
import { AUTO_KEY, sourceKey } from '../studio/sources_model.js';
import { watchSize } from '../lib/watch_size.js';

export const SIZE_REPORT_MS = 200;

// The selected source's size (the auto display's for "Auto"), or null.
export function selectedSourceSize(sources) {
  const key = sources.selectedKey === AUTO_KEY ? null : sources.selectedKey;
  const source = sources.list.find((s) =>
    key ? sourceKey(s) === key : sources.autoDisplayId !== null && s.id === sources.autoDisplayId && String(s.kind).includes('display'),
  );
  return source && source.width > 0 && source.height > 0 ? { width: source.width, height: source.height } : null;
}

export function StatePanel({ studio, st }) {
  const p = st.preview;
  const preview = studio.preview;
  const denied = preview.permissionDenied(st);
  const camera = st.studio.cameras.find((c) => c.index === st.studio.selectedCamera);
  let body;
  if (denied) {
    body = (
      <>
        <p>Screen Recording is off.</p>
        <button type="button" class="btn primary" onClick={() => preview.allow()}>
          Allow
        </button>
      </>
    );
  } else if (p.timedOut) {
    body = (
      <>
        <p>The preview did not open.</p>
        <button type="button" class="btn primary" onClick={() => preview.restart()}>
          Retry
        </button>
      </>
    );
  } else if (p.waiting) {
    body = (
      <>
        <p>{p.note || 'Waiting for screen share permission.'}</p>
        <button type="button" class="btn secondary" onClick={() => preview.cancel()}>
          Cancel
        </button>
      </>
    );
  } else if (p.unavailable) {
    const { first, install } = noteLines(p.note);
    body = (
      <>
        <p class="preview-note">{first || 'Preview stopped.'}</p>
        {install ? (
          <>
            <code class="install-line">{install}</code>
            <div class="actions">
              <button type="button" class="btn secondary" onClick={() => preview.copyInstall(install)}>
                Copy install command
              </button>
              <button type="button" class="btn secondary" onClick={() => preview.checkAgain()}>
                Check again
              </button>
            </div>
          </>
        ) : null}
        <button type="button" class="btn primary" onClick={() => preview.restart()}>
          Restart preview
        </button>
      </>
    );
  } else if (p.shareNeeded) {
    body = (
      <>
        <p>Share the screen to start the preview.</p>
        <button type="button" class="btn primary" onClick={() => preview.restart()}>
          Share screen
        </button>
      </>
    );
  } else {
    body = <p class="opening">{`OPENING ${camera ? camera.label : 'CAMERA'}`}</p>;
  }
  // "Waiting for a frame" only while a frame can come: not beside a stopped
  // preview or a question to the presenter.
  const opening = !denied && !p.timedOut && !p.waiting && !p.unavailable && !p.shareNeeded;
  const wait = st.frame.recording && !denied && !p.timedOut ? 'Recording owns the camera' : opening ? 'Waiting for a frame' : '';
  return (
    <div class="preview-state" role="status">
      {body}
      {wait ? <p class="preview-wait">{wait}</p> : null}
    </div>
  );
}

// The largest box of an aspect inside a space.
function fitBox(space, aspect) {
  if (!(space.width > 0) || !(space.height > 0) || !(aspect > 0)) return null;
  const width = Math.min(space.width, space.height * aspect);
  return { width: Math.floor(width), height: Math.floor(width / aspect) };
}

export function PreviewPanel({ children }) {
  const { studio, studioState: st } = useFrame();
  const p = st.preview;
  const preview = studio.preview;
  const space = useRef(null);
  const area = useRef(null);
  const [room, setRoom] = useState({ width: 0, height: 0 });
  const sourceSize = selectedSourceSize(st.sources);
  const aspectText = previewAspect({ scene: st.studio.scene, pictureAspect: p.pictureAspect, sourceSize });
  const frameText = frameAspect({ fit: p.fit, fillAspect: p.fillAspect, pictureAspect: p.pictureAspect, previewAspect: aspectText });
  const box = p.fit === 'stretch' ? null : fitBox(room, aspectNumber(frameText));

  useEffect(() => {
    const el = space.current;
    if (!el) return undefined;
    return watchSize([el], () => {
      const r = el.getBoundingClientRect();
      setRoom((old) =>
        Math.abs(old.width - r.width) >= 1 || Math.abs(old.height - r.height) >= 1 ? { width: r.width, height: r.height } : old,
      );
    });
  }, []);

  // The back end sizes the preview to the area it fills, 200 ms after the last change.
  const sourceRef = useRef(sourceSize);
  sourceRef.current = sourceSize;
  useEffect(() => {
    const el = area.current;
    if (!el) return undefined;
    let timer = null;
    const report = () => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        const r = el.getBoundingClientRect();
        const src = sourceRef.current;
        setPreviewLongEdge(Math.round(r.width), Math.round(r.height), window.devicePixelRatio || 1, src?.width ?? 0, src?.height ?? 0).then(
          (edge) => {
            if (typeof edge === 'number' && edge >= 2) preview.set({ cap: edge });
          },
          () => {},
        );
      }, SIZE_REPORT_MS);
    };
    const stop = watchSize([el], report);
    window.addEventListener('resize', report);
    report();
    return () => {
      clearTimeout(timer);
      stop();
      window.removeEventListener('resize', report);
    };
  }, []);

  const composite = studioComposite(st.studio.scene, st.studio.layout, st.bubble.shape);
  const mirrored = st.studio.scene === 'camera' && st.bubble.mirror;
  const anchor = p.crop === 'top' ? 'center top' : p.crop === 'left' ? 'left center' : 'center center';
  const showing = Boolean(p.picture) && !p.unavailable && !p.waiting;
  const label = sourceSize
    ? sizeLabel(sourceSize.width, sourceSize.height, p.cap)
    : st.studio.scene === 'camera' && aspectSize(p.pictureAspect)
      ? { line: `${aspectSize(p.pictureAspect).width}×${aspectSize(p.pictureAspect).height} · ${aspectName(aspectSize(p.pictureAspect).width, aspectSize(p.pictureAspect).height)}` }
      : null;
  const areaStyle = p.fit === 'stretch' ? { width: '100%', height: '100%' } : box ? { width: `${box.width}px`, height: `${box.height}px` } : {};
  const pictureShown = st.studio.cameraOn && !(st.frame.recording && st.studio.liveBubbleOnScreen && st.studio.scene !== 'camera');
  const keepFocus = (e) => e.preventDefault();
  const fitButton = (fit, text) => (
    <button
      type="button"
      class={p.fit === fit ? 'chip on' : 'chip'}
      aria-pressed={p.fit === fit ? 'true' : 'false'}
      onMouseDown={keepFocus}
      onClick={() => preview.storeFit(fit)}
    >
      {text}
    </button>
  );

  return (
    <div class="studio-preview-column">
      <div class="preview-space" ref={space}>
        <div class={p.fit === 'stretch' ? 'preview-stage stretch' : 'preview-stage'} ref={area} style={areaStyle}>
          {showing ? (
            <img
              class={`preview-picture fit-${p.fit}${mirrored ? ' mirrored' : ''}`}
              src={p.picture}
              alt="Live scene preview"
              style={p.fit === 'fill' ? { objectPosition: anchor } : undefined}
              onLoad={(e) => preview.pictureLoaded(e.currentTarget.naturalWidth, e.currentTarget.naturalHeight)}
            />
          ) : (
            <StatePanel studio={studio} st={st} />
          )}
          {showing && p.fit === 'fill' && p.fillAspect === '16:9' ? <div class="crop-outline" /> : null}
          {composite ? <BubbleFrame margin={st.studio.layout === 'smart' ? 0 : 0.06} pictureShown={pictureShown} offerReset /> : null}
        </div>
      </div>
      <div class="preview-strip">
        <div class="chips" role="group" aria-label="Preview fit">
          {fitButton('fit', 'Fit')}
          {fitButton('fill', 'Fill')}
          {fitButton('stretch', 'Stretch')}
          {p.fit === 'fill' ? (
            <>
              {['16:9', '9:16'].map((a) => (
                <button
                  key={a}
                  type="button"
                  class={p.fillAspect === a ? 'chip on' : 'chip'}
                  aria-pressed={p.fillAspect === a ? 'true' : 'false'}
                  onMouseDown={keepFocus}
                  onClick={() => preview.setFillAspect(a)}
                >
                  {a}
                </button>
              ))}
              {[
                ['center', 'Center'],
                ['top', 'Top'],
                ['left', 'Left'],
              ].map(([crop, text]) => (
                <button
                  key={crop}
                  type="button"
                  class={p.crop === crop ? 'chip on' : 'chip'}
                  aria-pressed={p.crop === crop ? 'true' : 'false'}
                  onMouseDown={keepFocus}
                  onClick={() => preview.setCrop(crop)}
                >
                  {text}
                </button>
              ))}
            </>
          ) : null}
          <button type="button" class="chip" onMouseDown={keepFocus} onClick={() => preview.saveStill()}>
            Save still
          </button>
        </div>
        {label ? (
          <p class="hint size-label" title={label.tooltip}>
            {label.line}
            {label.previewLine ? <span class="size-preview">{label.previewLine}</span> : null}
          </p>
        ) : null}
        {p.match.fix ? (
          <button type="button" class="link match-fix" title={p.match.sentence} onClick={() => preview.storeFit(p.match.fix)}>
            {p.match.sentence}
          </button>
        ) : (
          <p class={p.match.matches ? 'hint match' : 'hint match differs'}>{p.match.sentence}</p>
        )}
      </div>
      {p.still ? (
        <div class="still-bar">
          <span class="still-path" title={p.still}>
            {p.still}
          </span>
          <button type="button" class="chip" onClick={() => preview.copyStill()}>
            Copy to clipboard
          </button>
          <button type="button" class="chip" onClick={() => preview.copyStillPath()}>
            Copy path
          </button>
          <button type="button" class="chip" onClick={() => preview.revealStill()}>
            Reveal
          </button>
        </div>
      ) : null}
      {children}
    </div>
  );
}

// The shared source, and on Linux the preview tools line; in the dock and the Quick frame.
export function SharedSourceStrip() {
  const { studio, studioState: st, showStudioSection } = useFrame();
  const p = st.preview;
  if (!p.sharedSource && !p.toolsLine) return null;
  return (
    <div class="shared-strip">
      {p.sharedSource ? (
        <p class="note">
          <strong>{p.sharedSource}</strong>{' '}
          <button type="button" class="link" onClick={() => showStudioSection('screens')}>
            Choose in Sources
          </button>
        </p>
      ) : null}
      {p.toolsLine && onLinux() ? (
        <p class="note tools-line">
          <span>{p.toolsLine.line}</span>{' '}
          <button type="button" class="link" onClick={() => studio.preview.copyDiagnostics()}>
            {p.copied ? 'Copied' : 'Copy diagnostics'}
          </button>
        </p>
      ) : null}
    </div>
  );
}
