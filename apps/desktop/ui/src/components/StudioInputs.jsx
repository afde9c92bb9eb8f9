// The row of the studio's four inputs, each with its current summary; a
// button opens that input group of the Studio view.
const INPUTS = [
  ['screens', 'Screen'],
  ['cameras', 'Camera'],
  ['system', 'System audio'],
  ['mics', 'Microphones'],
];

export function StudioInputs({ summaries = {}, onOpen }) {
  return (
    <div class="studio-inputs" role="group" aria-label="Studio inputs">
      {INPUTS.map(([section, label]) => (
        <button key={section} type="button" class="btn quiet studio-input" onClick={() => onOpen(section)}>
          <span class="studio-input-label">{label}</span>
          {summaries[section] ? <small>{summaries[section]}</small> : null}
        </button>
      ))}
    </div>
  );
}
