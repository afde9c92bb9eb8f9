// The LiveKit ingress panel inside Go Live's WHIP part.
import { Switch } from '../../components/Switch.jsx';
import {
  INSTALL_SENTENCE,
  ingressStateLook,
  ingressStatusText,
  ingressTime,
  transcodingText,
} from './livekit_flow.js';
import { useFlowState } from './useGoLive.js';

function IngressRow({ row, current }) {
  const look = ingressStateLook(row.state);
  return (
    <li class="ingress-row">
      <code class="ingress-id">{row.ingress_id}</code>
      <span class="ingress-name">{row.name}</span>
      <span class={look ? `ingress-status ${look}` : 'ingress-status'}>{row.state}</span>
      <span class="ingress-transcoding">{transcodingText(row.transcoding)}</span>
      <span class="ingress-created">{ingressTime(row.created_ms) || 'Unknown'}</span>
      {row.ingress_id === current ? <span class="badge in-use">In use</span> : null}
    </li>
  );
}

export function LiveKitPanel({ ingress, live }) {
  const s = useFlowState(ingress);
  const off = live || s.busy;
  const savedText = [s.savedName, ingressTime(s.savedCreated)].filter((t) => t).join(' · ');
  // The install note below already says what a missing tool's error says.
  const listError = s.showInstall ? s.listError.replace(INSTALL_SENTENCE, '').trim() : s.listError;
  return (
    <div class="livekit-panel panel-box">
      <div class="actions">
        <input
          type="text"
          aria-label="LiveKit room"
          placeholder="Room name"
          value={s.room}
          disabled={off}
          onInput={(e) => ingress.setRoom(e.currentTarget.value)}
        />
        <button type="button" class="btn primary" disabled={off} onClick={() => ingress.create()}>
          {s.busy ? 'Creating…' : 'Create ingress'}
        </button>
        <Switch label="Transcode" checked={s.transcode} disabled={off} onChange={() => ingress.setTranscode(!s.transcode)} />
      </div>
      {s.saved ? (
        <div class="actions saved-ingress">
          <button type="button" class="btn secondary" disabled={off} onClick={() => ingress.reuse()}>
            Reuse
          </button>
          <span class="hint">{savedText}</span>
          <button type="button" class="btn secondary" disabled={off} onClick={() => ingress.forget()}>
            Forget
          </button>
        </div>
      ) : null}
      {s.current ? (
        <div class="actions">
          {s.confirmDelete ? (
            <>
              <button type="button" class="btn primary danger" disabled={off} onClick={() => ingress.deleteCurrent()}>
                Delete this ingress
              </button>
              <button type="button" class="btn secondary" disabled={s.busy} onClick={() => ingress.setConfirmDelete(false)}>
                Cancel
              </button>
            </>
          ) : (
            <button type="button" class="btn secondary" disabled={off} onClick={() => ingress.setConfirmDelete(true)}>
              Delete ingress
            </button>
          )}
        </div>
      ) : null}
      <p class="hint">
        {s.transcode
          ? 'LiveKit re-encodes and adds latency.'
          : 'The source passes through with lower latency and no simulcast layers.'}
      </p>
      {s.current ? (
        <button type="button" class="btn quiet ingress-status-button" onClick={() => ingress.refreshStatus()}>
          {ingressStatusText(s.status, s.statusTranscoding)}
        </button>
      ) : (
        <p class="hint no-ingress">No ingress yet</p>
      )}
      <ul class="ingress-list" aria-label="LiveKit ingresses">
        {s.ingresses.map((row) => (
          <IngressRow key={row.ingress_id} row={row} current={s.current} />
        ))}
      </ul>
      {listError ? <p class="note error-line">{listError}</p> : null}
      {s.showInstall ? (
        <p class="note install-note">
          {INSTALL_SENTENCE}{' '}
          <button type="button" class="link" onClick={() => ingress.openDocs()}>
            LiveKit CLI install docs
          </button>
        </p>
      ) : null}
    </div>
  );
}
