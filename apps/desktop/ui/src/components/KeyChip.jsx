// A key hint: what a key does and its label.
export function KeyChip({ label, keys }) {
  return (
    <span class="keychip">
      {label} <kbd>{keys}</kbd>
    </span>
  );
}
