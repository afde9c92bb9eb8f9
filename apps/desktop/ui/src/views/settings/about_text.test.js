import assert from 'node:assert/strict';
import { test } from 'node:test';
import { speechToText } from './about_text.js';

test('About names the transcriber that was found, and its model', () => {
  const cases = [
    [
      { kind: 'whisper', program: '/usr/bin/whisper-cli', model: '/models/ggml-base.bin' },
      'Speech-to-text on this computer uses the local Whisper program /usr/bin/whisper-cli with the model /models/ggml-base.bin. Corvanta does not download the model.',
      false,
    ],
    [
      { kind: 'whisper', program: '/usr/bin/whisper', model: '' },
      'Speech-to-text on this computer uses the local Whisper program /usr/bin/whisper. It needs a Whisper model file: set CORVANTA_WHISPER_MODEL to one. Corvanta does not download the model.',
      false,
    ],
    [
      { kind: 'parakeet', program: '/Applications/Corvanta.app/Contents/MacOS/corv-parakeet', model: '' },
      'Speech-to-text on this computer uses NVIDIA Parakeet TDT 0.6B v3. The model is CC BY 4.0. FluidAudio is Apache-2.0. Corvanta does not download the model.',
      true,
    ],
    [
      { kind: 'none', program: '', model: '' },
      'No speech-to-text program was found on this computer. Install whisper, whisper-cli or faster-whisper and set CORVANTA_WHISPER_MODEL to a Whisper model file. Corvanta does not download the model.',
      false,
    ],
  ];
  for (const [found, text, parakeet] of cases) assert.deepEqual(speechToText(found), { text, parakeet }, found.kind);
});
