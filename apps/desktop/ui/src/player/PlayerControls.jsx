// The player's row of controls: play or pause, the clock, speed, volume, the
// host's mute button, undo of the last zoom edit and fullscreen.
import { SPEEDS } from './player_model.js';
import { clockSeconds } from './take_text.js';

export function PlayerControls({ playing, current, duration, speed, volume, userMute, muteControl, canUndo, onPlayPause, onSpeed, onVolume, onToggleMute, onUndo, onFullscreen }) {
  return (
    <div class="player-row">
      <button type="button" class="btn primary" onClick={onPlayPause}>
        {playing ? 'Pause' : 'Play'}
      </button>
      <span class="clock">{`${clockSeconds(current)} / ${clockSeconds(duration)}`}</span>
      <label class="field">
        Speed
        <select aria-label="Speed" value={String(speed)} onChange={(e) => onSpeed(Number(e.currentTarget.value))}>
          {SPEEDS.map((r) => (
            <option key={r} value={String(r)}>{`${r}×`}</option>
          ))}
        </select>
      </label>
      <label class="field">
        Volume
        <input type="range" aria-label="Volume" min="0" max="1" step="0.05" value={volume} onInput={(e) => onVolume(Number(e.currentTarget.value))} />
      </label>
      {muteControl ? (
        <button type="button" class="btn secondary" aria-pressed={userMute ? 'true' : 'false'} onClick={onToggleMute}>
          {userMute ? 'Unmute' : 'Mute'}
        </button>
      ) : null}
      <button type="button" class="btn secondary" disabled={!canUndo} onClick={onUndo}>
        Undo zoom
      </button>
      <button type="button" class="btn secondary" onClick={onFullscreen}>
        Fullscreen
      </button>
    </div>
  );
}
