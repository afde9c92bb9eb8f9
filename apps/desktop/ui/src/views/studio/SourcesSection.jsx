// The Sources section of the Studio inspector: the display or window a take
// captures, the camera, system audio, the microphones and the applications
// kept out of the capture, and why nothing can be listed when that happens.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useFrame } from '../../frame/context.js';
import {
  AUTO_KEY,
  LISTING_HINTS,
  SOURCE_SENTENCES,
  appsOnScreen,
  isDisplay,
  isSelectedRow,
  isWindow,
  sourceKey,
  splitLabel,
  splitWindowName,
  tipPlacement,
  visibleSources,
} from '../../studio/sources_model.js';
import { Switch } from '../../components/Switch.jsx';
import { countOf } from '../../lib/plural.js';
import { onLinux } from '../../studio/preview.js';

export const THUMB_DELAY_MS = 180;

function WindowPopup({ source, anchor, studio }) {
  const { app, title } = splitWindowName(splitLabel(source.label).name);
  const [image, setImage] = useState(() => (source.id > 0 ? studio.sources.cachedThumbnail(source.id) : null));
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    if (!(source.id > 0) || image) return undefined;
    let live = true;
    const timer = setTimeout(() => {
      studio.sources.thumbnail(source.id).then(
        (picture) => live && picture && setImage(picture),
        () => live && setFailed(true),
      );
    }, THUMB_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [source.id]);
  const r = anchor.getBoundingClientRect();
  const place = tipPlacement(r, window.innerWidth, window.innerHeight, 220);
  return (
    <div class="window-popup" role="tooltip" style={{ left: `${place.left}px`, top: `${place.top}px` }}>
      {image ? <img src={image} alt="" /> : <p class="hint">{failed ? 'No preview' : 'Preview'}</p>}
      <p>
        <strong>{app}</strong>
      </p>
      <p class="hint">{title}</p>
    </div>
  );
}

function RenameField({ source, studio, onDone }) {
  const field = useRef(null);
  useEffect(() => field.current?.focus(), []);
  const initial = String(source.alias ?? '').trim() || (isDisplay(source) ? splitLabel(source.label).name : '');
  return (
    <input
      ref={field}
      class="rename-field"
      aria-label={`${isWindow(source) ? 'Rename window' : 'Rename display'} ${source.id}`}
      defaultValue={initial}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          const name = e.currentTarget.value;
          onDone();
          studio.sources.rename(source, name);
        } else if (e.key === 'Escape') onDone();
      }}
    />
  );
}

function SourceRow({ source, st, studio, locked }) {
  const [renaming, setRenaming] = useState(false);
  const [hover, setHover] = useState(null);
  const { name, mark } = splitLabel(source.label);
  const selected = isSelectedRow(source, st.sources.selectedKey, st.sources.autoDisplayId);
  const win = isWindow(source);
  const kindWord = win ? 'window' : 'display';
  if (renaming) return <RenameField source={source} studio={studio} onDone={() => setRenaming(false)} />;
  const shown = String(source.alias ?? '').trim() || name;
  return (
    <div
      class={selected ? 'source-row chosen' : 'source-row'}
      onMouseEnter={(e) => win && setHover(e.currentTarget)}
      onMouseLeave={() => setHover(null)}
      onFocusIn={(e) => win && setHover(e.currentTarget)}
      onFocusOut={() => setHover(null)}
    >
      <button
        type="button"
        class="source-choice"
        title={win ? `${source.label} · window ${source.id}` : source.label}
        disabled={locked}
        aria-pressed={selected ? 'true' : 'false'}
        onClick={() => studio.sources.pick(source)}
      >
        <span class={selected ? 'dot on' : 'dot'} />
        <span class="source-name">
          {shown}
          {win ? ` · ${source.id}` : ''}
        </span>
        {mark ? <span class="source-mark">{mark}</span> : null}
      </button>
      <button
        type="button"
        class="pin"
        aria-label={`${source.pinned ? 'Unpin' : 'Pin'} ${kindWord} ${source.id}`}
        onClick={() => studio.sources.pin(source)}
      >
        {source.pinned ? '★' : '☆'}
      </button>
      {selected && !locked ? (
        <button type="button" class="link" onClick={() => setRenaming(true)}>
          Rename
        </button>
      ) : null}
      {hover && win ? <WindowPopup source={source} anchor={hover} studio={studio} /> : null}
    </div>
  );
}

function Fold({ open, label, onToggle }) {
  return (
    <button type="button" class="fold-header" aria-expanded={open ? 'true' : 'false'} onClick={onToggle}>
      <span aria-hidden="true">{open ? '▾' : '▸'}</span> {label}
    </button>
  );
}

function ScreensBlock({ st, studio, locked }) {
  const sources = studio.sources;
  const s = st.sources;
  const visible = visibleSources(s.list, s);
  const displays = visible.filter(isDisplay);
  const windows = visible.filter((v) => !isDisplay(v));
  const selected = visible.find((v) => sourceKey(v) === s.selectedKey) ?? null;
  const loose =
    selected && ((isWindow(selected) && !s.windowsOpen) || (isDisplay(selected) && !s.displaysOpen)) ? selected : null;
  const error = s.error;
  return (
    <div id="source-screens" class="studio-section source-group" role="group" aria-label="Screens and windows">
      <span class="kicker">SCREENS AND WINDOWS</span>
      {error ? (
        <div class="listing-error" role="status">
          <p class="hint">{LISTING_HINTS[error.kind]}</p>
          <div class="actions">
            {error.kind === 'restart' ? (
              <button type="button" class="link" onClick={() => sources.quitAndReopen()}>
                Quit &amp; Reopen
              </button>
            ) : null}
            {error.kind === 'permission' ? (
              <button type="button" class="link" onClick={() => sources.allowScreenRecording()}>
                Allow Screen Recording
              </button>
            ) : null}
            {/* The screen recording settings are a macOS page. */}
            {onLinux() ? null : (
              <button type="button" class="link" onClick={() => sources.openSettings()}>
                Open System Settings
              </button>
            )}
            <button type="button" class="link" onClick={() => sources.reread()}>
              Retry
            </button>
          </div>
          <details>
            <summary>Details</summary>
            <p class="hint error-text">{error.text}</p>
          </details>
        </div>
      ) : null}
      <button
        type="button"
        class={s.selectedKey === AUTO_KEY ? 'source-row auto chosen' : 'source-row auto'}
        aria-pressed={s.selectedKey === AUTO_KEY ? 'true' : 'false'}
        disabled={locked}
        onClick={() => sources.pickAuto()}
      >
        <span class={s.selectedKey === AUTO_KEY ? 'dot on' : 'dot'} />
        <span class="source-name">{s.autoLabel}</span>
      </button>
      {loose ? <SourceRow source={loose} st={st} studio={studio} locked={locked} /> : null}
      {displays.length > 0 ? (
        <>
          <Fold open={s.displaysOpen} label={`Displays · ${displays.length}`} onToggle={() => sources.set({ displaysOpen: !s.displaysOpen })} />
          {s.displaysOpen
            ? displays.map((d) => <SourceRow key={sourceKey(d)} source={d} st={st} studio={studio} locked={locked} />)
            : null}
        </>
      ) : null}
      <input
        class="window-filter"
        aria-label="Filter windows"
        placeholder="Find a window"
        title="Enter selects the first matching window."
        value={s.filter}
        onInput={(e) => {
          const filter = e.currentTarget.value;
          sources.set(filter.trim() ? { filter, windowsOpen: true } : { filter });
        }}
        onKeyDown={(e) => {
          if (e.key === 'Enter') sources.pickFirstWindow(windows);
        }}
      />
      <Fold open={s.windowsOpen} label={`Windows · ${windows.length}`} onToggle={() => sources.set({ windowsOpen: !s.windowsOpen })} />
      {windows.length > 0 && !s.windowsOpen ? (
        <button type="button" class="link" onClick={() => sources.set({ windowsOpen: true })}>
          {`Show ${countOf(windows.length, 'window')}`}
        </button>
      ) : null}
      {s.windowsOpen ? (
        <div class="window-rows">
          {windows.map((w) => (
            <SourceRow key={sourceKey(w)} source={w} st={st} studio={studio} locked={locked} />
          ))}
        </div>
      ) : null}
    </div>
  );
}

function Tip({ text, anchor }) {
  if (!anchor) return null;
  const place = tipPlacement(anchor.getBoundingClientRect(), window.innerWidth, window.innerHeight, 72);
  return (
    <div class="tip" role="tooltip" style={{ left: `${place.left}px`, top: `${place.top}px` }}>
      {text}
    </div>
  );
}

function MicRow({ mic, st, studio, locked }) {
  const [tip, setTip] = useState(null);
  const included = st.studio.microphoneIds.includes(mic.id);
  return (
    <div class="mic-row">
      <button
        type="button"
        class={included ? 'source-row chosen' : 'source-row'}
        aria-pressed={included ? 'true' : 'false'}
        disabled={locked}
        onClick={() => studio.sources.toggleMicrophone(mic.id)}
        onMouseEnter={(e) => setTip(e.currentTarget)}
        onMouseLeave={() => setTip(null)}
        onFocus={(e) => setTip(e.currentTarget)}
        onBlur={() => setTip(null)}
      >
        <span class="source-name">{mic.label}</span>
        <span class="source-mark">{`${included ? 'Included' : 'Excluded'}${mic.is_default ? ' · Default' : ''}`}</span>
      </button>
      {!included ? <p class="hint">Stays out of the recording until included.</p> : null}
      <Tip text={mic.label} anchor={tip} />
    </div>
  );
}

export function SourcesSection() {
  const { studio, studioState: st } = useFrame();
  const locked = st.frame.recording || st.frame.projectRecording;
  const s = st.studio;
  const apps = appsOnScreen(st.sources.list);
  const hideTitle = locked ? SOURCE_SENTENCES.hideWhileRecording : st.frame.live ? SOURCE_SENTENCES.hideWhileLive : undefined;
  return (
    <section class="inspector-section" aria-label="Sources">
      <h2 class="kicker">SOURCES</h2>
      <ScreensBlock st={st} studio={studio} locked={locked} />
      <div id="source-cameras" class="studio-section source-group">
        <span class="kicker">CAMERA</span>
        <button
          type="button"
          role="switch"
          class={s.cameraOn ? 'switch-chip on' : 'switch-chip'}
          aria-checked={s.cameraOn ? 'true' : 'false'}
          aria-label={s.cameraOn ? 'Camera on' : 'Camera off'}
          aria-keyshortcuts="C"
          title={s.cameraOn ? 'Camera is on. Press C to turn it off.' : 'Camera is off. Press C to turn it on.'}
          disabled={locked}
          onClick={() => studio.cameraSwitch()}
        >
          {s.cameraOn ? 'On' : 'Off'} <kbd>C</kbd>
        </button>
        {s.cameras.map((camera) => (
          <button
            key={camera.index}
            type="button"
            class={camera.index === s.selectedCamera ? 'source-row chosen' : 'source-row'}
            aria-pressed={camera.index === s.selectedCamera ? 'true' : 'false'}
            disabled={locked}
            onClick={() => studio.cameraPick(camera.index)}
          >
            <span class="source-name">{camera.label}</span>
            <span class="source-mark">{camera.index}</span>
          </button>
        ))}
        {s.cameraOn && st.preview.cameraNote ? <p class="hint">{st.preview.cameraNote}</p> : null}
      </div>
      <div id="source-system" class="studio-section source-group">
        <span class="kicker">SYSTEM AUDIO</span>
        <button
          type="button"
          class={s.systemAudio ? 'source-row chosen' : 'source-row'}
          aria-pressed={s.systemAudio ? 'true' : 'false'}
          disabled={locked}
          onClick={() => studio.sources.toggleSystemAudio()}
        >
          <span class="source-name">This computer</span>
          <span class="source-mark">{s.systemAudio ? 'Included' : 'Excluded'}</span>
        </button>
      </div>
      <div id="source-mics" class="studio-section source-group">
        <span class="kicker">MICROPHONES</span>
        {s.microphones.length === 0 ? <p class="hint">No microphones found.</p> : null}
        {s.microphones.map((mic) => (
          <MicRow key={mic.id} mic={mic} st={st} studio={studio} locked={locked} />
        ))}
      </div>
      <details class="studio-section source-group" open={st.sources.hideOpen}>
        <summary
          onClick={(e) => {
            e.preventDefault();
            studio.sources.set({ hideOpen: !st.sources.hideOpen });
          }}
        >
          Hide from capture
        </summary>
        <div class="switches">
          <Switch label="Hide private windows" checked={st.sources.hidePrivate} onChange={() => studio.sources.toggleHidePrivate()} />
          {/* Finder is the macOS file manager; Linux has no windows of it to hide. */}
          {onLinux() ? null : (
            <Switch label="Hide Finder windows" checked={st.sources.hideFinder} onChange={() => studio.sources.toggleHideFinder()} />
          )}
        </div>
        <div class="switches" role="group" aria-label="Hide from capture">
          {apps.length === 0 ? <p class="hint">No other apps are on screen.</p> : null}
          {apps.map((name) => {
            const on = s.excludedApps.some((a) => a.toLowerCase() === name.toLowerCase());
            return (
              <label key={name} class="switch-row" title={hideTitle}>
                <button
                  type="button"
                  role="switch"
                  class={on ? 'switch on' : 'switch'}
                  aria-checked={on ? 'true' : 'false'}
                  aria-label={`Hide ${name}`}
                  disabled={locked || st.frame.live}
                  onClick={() => studio.sources.toggleHiddenApp(name)}
                >
                  <span class="knob" />
                </button>
                <span>{name}</span>
              </label>
            );
          })}
        </div>
      </details>
    </section>
  );
}
