import assert from 'node:assert/strict';
import { test } from 'node:test';
import { answerNote, clipBox, dragTrim, drawingOrder, hiddenKinds, mergeDurations, openingListing, recordSelection, splitterStep, trimOf, typedTrim } from './editor_model.js';

test('the view opens on the newest live take, in its project only when that project is named', () => {
  const list = [
    { path: '/t/old.mp4', created_unix_ms: 1, project_id: 'p1' },
    { path: '/t/new.mp4', created_unix_ms: 9, project_id: 'p1' },
    { path: '/t/gone.mp4', created_unix_ms: 20, project_id: 'p1', trashed: true },
  ];
  const named = { projectRecords: [{ id: 'p1', name: ' Demo ' }, { id: 'p2', name: '  ' }], folders: [{ id: 'f' }] };
  const opening = openingListing(list, named);
  assert.deepEqual(opening.projects, [{ id: 'p1', name: 'Demo' }]);
  assert.deepEqual(opening.folders, [{ id: 'f' }]);
  assert.deepEqual(
    opening.entries.map((e) => e.path),
    ['/t/new.mp4', '/t/old.mp4'],
  );
  assert.equal(opening.project, 'p1');
  assert.equal(opening.path, '/t/new.mp4');
  const unnamed = openingListing(list, { projectRecords: [{ id: 'p1', name: '' }] });
  assert.equal(unnamed.project, '');
  assert.deepEqual(openingListing(null, null), { projects: [], folders: [], entries: [], project: '', path: '' });
});

test('durations keep the known, add the found and drop the unlisted', () => {
  const entries = [{ path: 'a' }, { path: 'b' }, { path: 'c' }];
  assert.deepEqual(mergeDurations({ a: 100, b: 0, gone: 5 }, entries, [['b', 200], ['c', 0]]), { a: 100, b: 200 });
});

test('an answer selects the same clip (else the first) and keeps typed trim text only while the clip is unchanged', () => {
  const record = { clips: [{ id: 'c1', start_ms: 0, end_ms: 4000 }, { id: 'c2', start_ms: 4000, end_ms: 9000 }] };
  const typing = { start: 4000, end: 9000, startText: '0:05', endText: '0:09.0' };
  assert.deepEqual(recordSelection(record, 'c2', typing), { clipId: 'c2', trim: typing });
  assert.deepEqual(recordSelection(record, 'c2', { ...typing, end: 8000 }), { clipId: 'c2', trim: trimOf(4000, 9000) });
  assert.deepEqual(recordSelection(record, 'c9', typing), { clipId: 'c1', trim: trimOf(0, 4000) });
  assert.equal(recordSelection({ clips: [] }, 'c1', typing), null);
});

test('typed and dragged trims keep the end after the start', () => {
  assert.deepEqual(typedTrim({ start: 0, end: 5000, startText: '0:01.0', endText: '0:03.5' }), { start: 1000, end: 3500 });
  for (const texts of [
    ['0:03.0', '0:01.0'],
    ['0:02.0', '0:02.0'],
    ['soon', '0:02.0'],
  ])
    assert.equal(typedTrim({ start: 0, end: 5000, startText: texts[0], endText: texts[1] }), null, texts.join(' '));
  assert.deepEqual(dragTrim('start', 7000, 1000, 5000), { start: 4999, end: 5000 });
  assert.deepEqual(dragTrim('end', 200, 1000, 5000), { start: 1000, end: 1001 });
  assert.deepEqual(dragTrim('end', 8000, 1000, 5000), { start: 1000, end: 8000 });
});

test('answer notes: captions say what they did, asked edits and undos a word, others nothing', () => {
  for (const [action, payload, answer, note] of [
    ['captions', {}, { captions: 3 }, 'Captions are on the timeline.'],
    ['captions', {}, { captions: 0 }, ''],
    ['ask', { instruction: 'add Captions' }, { captionNote: 'No speech found.', note: 'asked' }, 'No speech found.'],
    ['ask', { instruction: 'split at 0:10' }, { note: 'asked' }, 'Applied on the tracks.'],
    ['undo', {}, { note: 'undone' }, 'Undone.'],
    ['trim', {}, {}, null],
  ])
    assert.equal(answerNote(action, payload, answer), note, action);
});

test('lanes: clip boxes, the selected clip drawn last, hidden kinds and the splitter keys', () => {
  assert.deepEqual(clipBox({ start_ms: 1000, end_ms: 6000 }, 10000), { left: 10, width: 50 });
  assert.deepEqual(clipBox({ start_ms: 0, end_ms: 10 }, 10000), { left: 0, width: 2 });
  assert.deepEqual(clipBox({ start_ms: 0, end_ms: 10 }, 0), { left: 0, width: 2 });
  const clips = [{ id: 'a' }, { id: 'b' }, { id: 'c' }];
  assert.deepEqual(
    drawingOrder(clips, 'a').map((c) => c.id),
    ['b', 'c', 'a'],
  );
  assert.equal(drawingOrder(clips, 'x'), clips);
  assert.deepEqual(hiddenKinds([{ kind: 'screen', hidden: true }, { kind: 'audio' }]), { videoHidden: true, audioHidden: false });
  assert.deepEqual([splitterStep('ArrowDown', false), splitterStep('ArrowUp', true), splitterStep('Enter', false)], [16, -48, null]);
});
