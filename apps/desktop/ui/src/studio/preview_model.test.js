import assert from 'node:assert/strict';
import { test } from 'node:test';
import { aspectName, gstNote, matchSentence, noteLines, pictureAddress, readControllerTokens, sizeLabel } from './preview_model.js';

test('aspect names: the common ones, small reduced pairs, else the nearest with a tilde', () => {
  const cases = [
    [3840, 2160, '16:9'],
    [1440, 900, '16:10'],
    [1080, 1920, '9:16'],
    [2560, 1080, '64:27'],
    [1366, 768, '~16:9'],
    [1024, 1024, '1:1'],
    [0, 900, '16:9'],
    [1599.6, 1000.2, '16:10'],
  ];
  for (const [w, h, name] of cases) assert.equal(aspectName(w, h), name, `${w}x${h}`);
});

test('the size label adds the preview size only when the preview is capped', () => {
  assert.deepEqual(sizeLabel(3840, 2160, 1280), {
    line: '3840×2160 · 16:9',
    previewLine: '1280×720 preview',
    tooltip: 'source 3840x2160, preview 1280x720',
  });
  assert.equal(sizeLabel(1280, 720, 1280).previewLine, null);
  assert.equal(sizeLabel(0, 720, 1280), null);
});

test('the match sentence: first rule that holds', () => {
  const base = {
    hasFrame: true,
    recording: false,
    fit: 'fit',
    scene: 'screen',
    layout: 'full',
    pictureAspect: 16 / 9,
    fillAspect: 16 / 9,
    composesCamera: true,
  };
  const cases = [
    [{ recording: true, fit: 'stretch' }, false, 'Stretch. Preview differs. It pauses while recording.', null],
    [{ hasFrame: false }, false, 'Preview differs. No picture yet.', null],
    [{ fit: 'fill', fillAspect: 9 / 16 }, false, 'Preview differs. Fill crops this picture.', 'fit'],
    [{ fit: 'stretch', pictureAspect: 4 / 3 }, false, 'Preview differs. Stretch distorts this picture.', null],
    [{ scene: 'screen_and_camera', layout: 'pip', composesCamera: false }, false, 'Preview differs. Linux preview shows the screen only.', null],
    [{ scene: 'screen_and_camera', layout: 'full', composesCamera: false }, true, 'Matches recording', null],
    [{ fit: 'fill', pictureAspect: 1.78 }, true, 'Fill. Same as Fit for this source.', null],
    [{ fit: 'fill', pictureAspect: 0 }, true, 'Matches recording', null],
    [{}, true, 'Matches recording', null],
  ];
  for (const [change, matches, sentence, fix] of cases)
    assert.deepEqual(matchSentence({ ...base, ...change }), { matches, sentence, fix }, JSON.stringify(change));
});

test('controller tokens act in order; a bad toast shows raw and an empty one not at all', () => {
  const t = readControllerTokens('fit|stopped|held|fill|toast:Hello%20there|toast:%E0%A4%A|toast:|source:window:4|source:tab:1|private:off|finder:on|screen');
  assert.equal(t.fit, 'fill');
  assert.equal(t.held, true);
  assert.deepEqual(t.clears, ['stopped']);
  assert.deepEqual(t.toasts, ['Hello there', '%E0%A4%A']);
  assert.equal(t.source, 'window:4');
  assert.equal(t.hidePrivate, false);
  assert.equal(t.hideFinder, true);
  assert.equal(t.screen, true);
  assert.equal(readControllerTokens('held|stopped').held, false);
  assert.equal(readControllerTokens('stopped|held').held, true);
  assert.deepEqual(readControllerTokens('').clears, []);
});

test('preview notes: the first line, an install command, and the GStreamer check', () => {
  assert.deepEqual(noteLines('The screen pick timed out.\nmore\nlines'), { first: 'The screen pick timed out.', install: null });
  assert.deepEqual(noteLines('PipeWire is missing.\nsudo apt install gstreamer1.0-pipewire'), {
    first: 'PipeWire is missing.',
    install: 'sudo apt install gstreamer1.0-pipewire',
  });
  const previous = 'Old.\nsudo apt install x';
  assert.deepEqual(gstNote({ gst_inspect: false }, previous), { missing: true, note: 'gst-inspect-1.0 is missing.\nsudo apt install x' });
  assert.deepEqual(gstNote({ gst_inspect: true, pipewiresrc: true, videoconvert: true }, ''), {
    missing: true,
    note: 'Missing jpegenc, fdsink.',
  });
  const all = { gst_inspect: true, pipewiresrc: true, videoconvert: true, jpegenc: true, fdsink: true };
  assert.deepEqual(gstNote(all, previous), { missing: false, note: 'GStreamer plugins are installed. Restart preview to use them.' });
  assert.equal(pictureAddress('iVBORw0KGgoAAA'), 'data:image/png;base64,iVBORw0KGgoAAA');
  assert.equal(pictureAddress('/9j/4AAQ'), 'data:image/jpeg;base64,/9j/4AAQ');
});
