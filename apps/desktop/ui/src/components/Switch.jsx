// An on/off switch: a pill track with a round knob, ink when on.
export function Switch({ label, checked, onChange, disabled = false }) {
  return (
    <label class="switch-row">
      <button
        type="button"
        role="switch"
        aria-checked={checked ? 'true' : 'false'}
        aria-label={label}
        class={checked ? 'switch on' : 'switch'}
        disabled={disabled}
        onClick={onChange}
      >
        <span class="knob" />
      </button>
      <span>{label}</span>
    </label>
  );
}
