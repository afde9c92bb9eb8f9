// What About says of speech-to-text: the transcriber the program found on
// this computer (local_transcriber's answer), the one a take would be given to.

const PARAKEET = [
  'Speech-to-text on this computer uses NVIDIA Parakeet TDT 0.6B v3.',
  'The model is CC BY 4.0.',
  'FluidAudio is Apache-2.0.',
  'Corvanta does not download the model.',
].join(' ');

// The sentence, and whether the Parakeet model's links belong under it.
export function speechToText(found) {
  if (found?.kind === 'parakeet') return { text: PARAKEET, parakeet: true };
  if (found?.kind === 'whisper') {
    const uses = `Speech-to-text on this computer uses the local Whisper program ${found.program}`;
    const model = found.model
      ? ` with the model ${found.model}.`
      : '. It needs a Whisper model file: set CORVANTA_WHISPER_MODEL to one.';
    return { text: `${uses}${model} Corvanta does not download the model.`, parakeet: false };
  }
  return {
    text: 'No speech-to-text program was found on this computer. Install whisper, whisper-cli or faster-whisper and set CORVANTA_WHISPER_MODEL to a Whisper model file. Corvanta does not download the model.',
    parakeet: false,
  };
}
