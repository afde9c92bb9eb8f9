// The take's tracks: each lane with its Show or Hide button, the clips
// (waveform peaks on the audio lane), the trim handles of the selected clip
// on the video lane, and the playhead.
import { clipBox, drawingOrder, isVideo } from './editor_model.js';
import { clipLabel, trackName, waveformSlice } from './editor_rules.js';

export function EditorTracks({ record, scene, D, clipId, trim, playhead, run, chooseClip, startHandle }) {
  const clips = record.clips ?? [];
  const selectedClip = clips.find((c) => c.id === clipId) ?? null;
  const ordered = drawingOrder(clips, clipId);
  return (
    <div class="editor-tracks">
      {(record.tracks ?? []).map((track) => (
        <div class={`editor-track${track.hidden ? ' hidden-track' : ''}`} key={track.id}>
          <button type="button" class="btn secondary" onClick={() => run(track.hidden ? 'show' : 'hide', { track: track.id })}>
            {track.hidden ? 'Show' : 'Hide'}
          </button>
          <div class="track-lane" data-kind={track.kind}>
            <span class="track-name">{trackName(track, scene)}</span>
            {isVideo(track) || (track.kind === 'audio' && record.hasAudio)
              ? ordered.map((c) => {
                  const label = clipLabel(c);
                  const { left, width } = clipBox(c, D);
                  return (
                    <button
                      type="button"
                      key={c.id}
                      class={`editor-clip${c.id === clipId ? ' selected' : ''}${track.kind === 'audio' ? ' audio-clip' : ''}`}
                      style={{ left: `${left}%`, width: `${width}%` }}
                      title={label}
                      aria-label={label}
                      onClick={() => chooseClip(c.id)}
                    >
                      {c.id === clipId ? label : null}
                      {track.kind === 'audio'
                        ? waveformSlice(record.waveform, c.start_ms, c.end_ms, D).map((p, i) => <i key={i} class="peak" style={{ height: `${Math.max(8, p * 100)}%` }} />)
                        : null}
                    </button>
                  );
                })
              : null}
            {track.kind === 'video' && selectedClip ? (
              <>
                <span
                  class="trim-handle start"
                  role="slider"
                  aria-label="Trim start handle"
                  style={{ left: `${D > 0 ? (trim.start / D) * 100 : 0}%` }}
                  onPointerDown={(e) => startHandle('start', e.currentTarget.parentElement)(e)}
                />
                <span
                  class="trim-handle end"
                  role="slider"
                  aria-label="Trim end handle"
                  style={{ left: `${D > 0 ? (trim.end / D) * 100 : 100}%` }}
                  onPointerDown={(e) => startHandle('end', e.currentTarget.parentElement)(e)}
                />
              </>
            ) : null}
            <span class="lane-playhead" style={{ left: `${D > 0 ? (playhead / D) * 100 : 0}%` }} />
          </div>
        </div>
      ))}
    </div>
  );
}
