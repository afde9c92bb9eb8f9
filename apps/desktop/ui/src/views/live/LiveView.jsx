// The Go Live view: the destination form with its saved destinations and
// tests, the share fields, and the transport that starts and stops the
// stream. Its state is the page's Go Live flow (frame.goLive), so the form,
// the live clock and the LiveKit panel outlive the view.
import { useEffect } from 'preact/hooks';
import { StudioInputs } from '../../components/StudioInputs.jsx';
import { Switch } from '../../components/Switch.jsx';
import { Tip } from '../../components/Tip.jsx';
import { useFrame } from '../../frame/context.js';
import { ViewHeader } from '../../frame/ViewHeader.jsx';
import {
  GO_LIVE_CHORD_HINT,
  composeStreamAddress,
  destinationStatus,
  destinationWarning,
  friendlyStreamError,
  goLiveHint,
  isRtmpAddress,
  isStreamAddress,
  liveBadge,
  liveClockText,
  middleEllipsis,
  probeDetailText,
  streamClockName,
  streamDisplayAddress,
  streamProtocolLabel,
  streamServerAddress,
} from '../../lib/stream_text.js';
import {
  CUSTOM_HINT,
  DEFAULT_SHARE_BASE,
  WHIP_PROVIDERS,
  failedDestinations,
  isWebAddress,
  liveAddress,
} from './go_live_flow.js';
import { LiveKitPanel } from './LiveKitPanel.jsx';
import { useFlowState } from './useGoLive.js';

const SCENE_LABELS = { screen: 'Screen', camera: 'Camera', screen_and_camera: 'Screen + camera' };
const UNDO_FIELDS = new Set(['WHIP endpoint URL', 'Stream URL', 'Bearer token', 'Stream key']);

function ProtocolChips({ flow, protocol }) {
  const chip = (id, label) => (
    <button
      type="button"
      class={protocol === id ? 'chip on' : 'chip'}
      aria-pressed={protocol === id ? 'true' : 'false'}
      // The chip leaves the focus in the field.
      onMouseDown={(e) => e.preventDefault()}
      onClick={() => flow.setProtocol(id)}
    >
      {label}
    </button>
  );
  return (
    <div class="chips" role="group" aria-label="Protocol">
      {chip('rtmp', 'RTMP')}
      {chip('whip', 'WHIP')}
    </div>
  );
}

function SavedDestinations({ flow, s }) {
  const server = streamServerAddress(s.address);
  const now = Date.now();
  return (
    <div class="chips destinations" role="group" aria-label="Saved destinations">
      {s.destinations.map((d) => {
        const warning = destinationWarning(d, now);
        const classes = ['chip', 'destination'];
        if (server !== '' && server === d.url) classes.push('on');
        if (warning) classes.push('warning');
        return (
          <button
            key={d.id}
            type="button"
            class={classes.join(' ')}
            title={warning ?? (d.lastTest || 'Not tested')}
            disabled={s.live}
            onClick={() => flow.chooseDestination(d)}
          >
            <strong>{d.name}</strong>
            <small title={d.lastTest || 'Not tested'}>
              {streamProtocolLabel(d.url)} · {destinationStatus(d)}
            </small>
          </button>
        );
      })}
    </div>
  );
}

// On a Wayland desktop whose live preview failed: the studio preview's note.
function PreviewHint({ preview }) {
  if (!preview?.waylandFailed) return null;
  const note = String(preview.note ?? '');
  const lines = note.split('\n');
  const install = lines.find((l) => l.startsWith('sudo '));
  if (install) {
    return (
      <div class="note preview-hint">
        <p class="hint">{lines[0]}</p>
        <code>{install}</code>
        <div class="actions">
          <button type="button" class="btn secondary" onClick={() => preview.copy?.(install)}>
            Copy install command
          </button>
          <button type="button" class="btn secondary" onClick={() => preview.checkAgain?.()}>
            Check again
          </button>
        </div>
      </div>
    );
  }
  return <p class="note preview-hint">{`${note || 'Wayland live preview cannot start.'} We're adding this as soon as possible.`}</p>;
}

function StreamSection({ flow, s, preview }) {
  const whip = s.protocol === 'whip';
  const composed = composeStreamAddress(s.address, s.key);
  const canSave = isStreamAddress(s.address);
  const provider = WHIP_PROVIDERS.find((p) => p.id === s.provider);
  const retestable = failedDestinations(s.destinations).length > 0;
  const onUndoKey = (e) => {
    if (!(e.metaKey || e.ctrlKey) || e.shiftKey || String(e.key).toLowerCase() !== 'z') return;
    if (!UNDO_FIELDS.has(e.currentTarget.getAttribute('aria-label'))) return;
    if (flow.undo()) e.preventDefault();
  };
  const keyName = whip ? 'Bearer token' : 'Stream key';
  const keyWord = whip ? 'bearer token' : 'stream key';
  return (
    <section class="live-form stream-form" aria-labelledby="live-stream-heading">
      <p class="kicker">STREAM</p>
      <h2 id="live-stream-heading">Send the scene out</h2>
      <ProtocolChips flow={flow} protocol={s.protocol} />
      <label class="field">
        {whip ? 'WHIP endpoint URL' : 'Destination'}
        <input
          type="text"
          aria-label={whip ? 'WHIP endpoint URL' : 'Stream URL'}
          placeholder={whip ? 'https://edge.example.com/whip' : 'rtmp:// or rtmps://live.example.com/live'}
          autocomplete="off"
          spellcheck={false}
          value={s.address}
          disabled={s.live}
          onInput={(e) => flow.typeAddress(e.currentTarget.value)}
          onPaste={(e) => {
            if (flow.paste(e.clipboardData?.getData('text') ?? '')) e.preventDefault();
          }}
          onKeyDown={onUndoKey}
        />
      </label>
      {s.undo ? (
        <p class="hint undo-hint">
          {`Switched to ${whip ? 'WHIP' : 'RTMP'}.`}{' '}
          <button type="button" class="link" onClick={() => flow.undo()}>
            Undo
          </button>
        </p>
      ) : null}
      {whip ? (
        <div class="whip-part">
          <label class="field">
            Provider
            <select
              aria-label="WHIP provider"
              value={s.provider}
              disabled={s.live}
              onChange={(e) => flow.chooseProvider(e.currentTarget.value)}
            >
              <option value="">Custom endpoint</option>
              {WHIP_PROVIDERS.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.label}
                </option>
              ))}
            </select>
          </label>
          <p class="hint provider-hint">{provider ? provider.hint : CUSTOM_HINT}</p>
          {s.provider === 'livekit' ? <LiveKitPanel ingress={flow.ingress} live={s.live} /> : null}
        </div>
      ) : null}
      <div class="field key-field">
        <div class="field-head">
          <label for="live-key">{keyName}</label>
          {s.keyStatus === 'available' ? <span class="badge key-env">Key from env</span> : null}
          <button
            type="button"
            class="link"
            aria-pressed={s.keyVisible ? 'true' : 'false'}
            aria-label={`${s.keyVisible ? 'Hide' : 'Show'} ${keyWord}`}
            onClick={() => flow.toggleKeyVisible()}
          >
            {s.keyVisible ? 'Hide' : 'Show'}
          </button>
        </div>
        <input
          id="live-key"
          type={s.keyVisible ? 'text' : 'password'}
          aria-label={keyName}
          placeholder={whip ? 'Bearer token' : 'Paste stream key'}
          autocomplete="off"
          autocapitalize="off"
          spellcheck={false}
          value={s.key}
          disabled={s.live}
          onInput={(e) => flow.setKey(e.currentTarget.value)}
          onKeyDown={onUndoKey}
        />
      </div>
      {whip ? null : (
        <p class="hint key-hint">
          {s.key.trim()
            ? 'Not saved. Paste a full rtmp:// or rtmps:// address to split the key out.'
            : 'A key in the URL is fine.'}
        </p>
      )}
      {s.keyStatus === 'unusable' ? <p class="note">CORVANTA_STREAM_KEY is set but cannot be used.</p> : null}
      {s.destinations.length > 0 ? <SavedDestinations flow={flow} s={s} /> : null}
      <div class="actions save-row">
        <label class="field">
          Preset name
          <input
            type="text"
            aria-label="Preset name"
            placeholder="Desk"
            value={s.presetName}
            disabled={s.live}
            onInput={(e) => flow.setPresetName(e.currentTarget.value)}
          />
        </label>
        <Tip text={canSave ? 'Save the server address' : 'Enter an rtmp://, rtmps://, or https:// address with a host.'}>
          <button
            type="button"
            class="btn secondary"
            aria-label="Save destination"
            disabled={s.live || !canSave}
            onClick={() => flow.save()}
          >
            Save
          </button>
        </Tip>
      </div>
      {s.destinations.length > 0 ? (
        <div class="actions batch-row">
          <button
            type="button"
            class="btn secondary"
            title="Check every saved destination without publishing"
            disabled={s.live}
            onClick={() => flow.testAll()}
          >
            Test all
          </button>
          <button type="button" class="btn secondary" disabled={s.live || !retestable} onClick={() => flow.retestFailed()}>
            Retest failed
          </button>
        </div>
      ) : null}
      {s.batchNote ? <p class="note batch-note">{s.batchNote}</p> : null}
      {s.lastTest && s.probeTarget === composed && !friendlyStreamError(s.lastTest) ? (
        <p class="note last-test">{s.lastTest}</p>
      ) : null}
      {s.destinations.length > 0 ? (
        <div class="switches">
          <Switch label="Test before Go live" checked={s.autoTest} onChange={() => flow.setAutoTest(!s.autoTest)} />
          <Switch
            label="Retest stale destinations when Corvanta opens"
            checked={s.retestStale}
            onChange={() => flow.setRetestStale(!s.retestStale)}
          />
        </div>
      ) : null}
      <p class="hint closing-hint">
        {whip
          ? 'A saved destination keeps the endpoint URL, not the bearer token. Test does not go live.'
          : 'A saved destination keeps the server address, not the stream key. Test connection does not go live.'}
      </p>
      <PreviewHint preview={preview} />
    </section>
  );
}

function ShareSection({ flow, s }) {
  const base = s.baseUrl.trim();
  const signInTip = !base ? 'Enter the base URL first.' : !isWebAddress(base) ? 'Enter an https:// address.' : 'Sign this computer in';
  return (
    <section class="live-form share-form" aria-labelledby="live-share-heading">
      <p class="kicker">CLOUD</p>
      <h2 id="live-share-heading">Share the last take</h2>
      <label class="field">
        Corvanta base URL
        <input
          type="url"
          aria-label="Base URL"
          placeholder={DEFAULT_SHARE_BASE}
          autocomplete="off"
          value={s.baseUrl}
          onInput={(e) => flow.setShareField('baseUrl', e.currentTarget.value)}
        />
      </label>
      <label class="field">
        Desktop token (optional)
        <input
          type="password"
          aria-label="Desktop token"
          placeholder="Filled after sign-in"
          autocomplete="off"
          value={s.token}
          onInput={(e) => flow.setShareField('token', e.currentTarget.value)}
        />
      </label>
      <label class="field">
        Email
        <input
          type="email"
          aria-label="Email"
          placeholder="you@example.com"
          value={s.email}
          onInput={(e) => flow.setShareField('email', e.currentTarget.value)}
        />
      </label>
      <p class="hint">
        Sign in opens the browser for this base URL. The token is filled in when that finishes. Email is who receives the
        watch link.
      </p>
      <div class="actions">
        <Tip text={signInTip}>
          <button type="button" class="btn secondary" disabled={!isWebAddress(base)} onClick={() => flow.signIn()}>
            Sign in
          </button>
        </Tip>
      </div>
      {s.watchLink ? (
        <div class="watch-link">
          <p class="kicker">WATCH LINK</p>
          <strong>{s.watchLink}</strong>
        </div>
      ) : null}
    </section>
  );
}

function Transport({ flow, s, frame, studio }) {
  const whip = s.protocol === 'whip';
  const composed = composeStreamAddress(s.address, s.key);
  const recording = Boolean(frame.takeRecording || frame.projectRecording);
  const hint = goLiveHint(s.protocol, s.address, s.live, recording);
  const badge = liveBadge(s.live, s.stats.reconnecting, s.stats.retries, liveClockText(s.liveSeconds));
  const canStart = !s.live && !recording && isStreamAddress(s.address);
  const canTest = !s.live && (whip ? isStreamAddress(s.address) : isRtmpAddress(s.address));
  const shown = liveAddress(s.address);
  const shareTip = !s.token.trim() ? 'Sign in before sharing.' : !frame.selectedTake ? 'Record a take first.' : 'Share the selected take';
  const showProbe = s.probe && s.probeTarget === composed;
  const detail = s.probeDetail ? probeDetailText(s.probeDetail) : '';
  const testTip = whip ? 'Check the WHIP endpoint without publishing' : 'Check the RTMP or RTMPS server without publishing';
  const stopTip = s.live ? 'Stop the live stream' : 'Stop stays off until a stream is live.';
  return (
    <footer class="transport live-transport">
      <div class="transport-info">
        <div class="clock">{s.live ? badge.clock : streamClockName(s.presetName, s.address)}</div>
        {s.live ? (
          <p class="status-line hint live-line">
            {'Live · '}
            <span title={shown}>{middleEllipsis(streamDisplayAddress(s.address))}</span>{' '}
            <button type="button" class="link" aria-label="Copy stream address" title={shown} onClick={() => flow.copy(shown)}>
              Copy
            </button>
            {` ${s.stats.bitrateKbps} kbps · ${s.stats.droppedFrames} dropped`}
          </p>
        ) : (
          <p class="status-line hint idle-line">
            {`${s.protocol.toUpperCase()} · ${SCENE_LABELS[studio.scene] ?? studio.scene}`}
            {hint !== GO_LIVE_CHORD_HINT ? ` · ${hint}` : ''}
          </p>
        )}
      </div>
      <div class="actions">
        <Tip text={stopTip}>
          <button type="button" class="btn secondary" disabled={!s.live} onClick={() => flow.stop()}>
            Stop
          </button>
        </Tip>
        <Tip text={hint}>
          <button
            type="button"
            class="btn primary"
            aria-keyshortcuts="Control+Shift+L"
            disabled={!canStart}
            onClick={() => flow.goLive()}
          >
            Start <kbd class="chord">Ctrl+Shift+L</kbd>
          </button>
        </Tip>
        <Tip text={testTip}>
          <button
            type="button"
            class="btn secondary"
            aria-label="Test connection"
            disabled={!canTest}
            onClick={() => flow.testOne()}
          >
            Test
          </button>
        </Tip>
        {showProbe ? (
          s.probe === 'Host not found' ? (
            <span class="hint probe">{s.probe}</span>
          ) : (
            <span class="probe">
              <button
                type="button"
                class="link probe-summary"
                aria-expanded={s.detailOpen ? 'true' : 'false'}
                onClick={() => flow.toggleDetail()}
              >
                {s.probe}
              </button>
              {s.detailOpen ? (
                <>
                  {' '}
                  <span class="hint probe-detail">{detail}</span>{' '}
                  <button type="button" class="link" aria-label="Copy details" onClick={() => flow.copy(detail)}>
                    Copy details
                  </button>
                </>
              ) : null}
            </span>
          )
        ) : null}
        <Tip text={shareTip}>
          <button
            type="button"
            class="btn secondary"
            disabled={!s.token.trim() || !frame.selectedTake}
            onClick={() => flow.share()}
          >
            Share
          </button>
        </Tip>
      </div>
    </footer>
  );
}

export function LiveView() {
  const frame = useFrame();
  const flow = frame.goLive;
  const s = useFlowState(flow);
  const studio = flow.studio();
  // Leaving the view drops the undo of a paste that switched the protocol.
  useEffect(() => () => flow.leaveView(), [flow]);
  const badge = liveBadge(s.live, s.stats.reconnecting, s.stats.retries, liveClockText(s.liveSeconds));
  return (
    <div class="view live-view">
      <ViewHeader title="Go live" line="Publish the scene, or hand the last take to the cloud">
        <div class={s.live ? 'live-chip on' : 'live-chip'} role="status">
          <span class="dot" />
          <span class="live-badge">{badge.badge}</span>
        </div>
      </ViewHeader>
      <StudioInputs summaries={frame.inputSummaries} onOpen={(section) => frame.showStudioSection(section)} />
      <div class="live-forms">
        <StreamSection flow={flow} s={s} preview={frame.preview} />
        <ShareSection flow={flow} s={s} />
      </div>
      <Transport flow={flow} s={s} frame={frame} studio={studio} />
    </div>
  );
}
