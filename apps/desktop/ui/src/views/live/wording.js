// The shorter sentence the Go Live view shows for a long stream error, or
// null to show the text as it is.
export function liveErrorSentence() {
  return null;
}
