// The Editor's time entry, track names and waveform slices.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { clampPreview, readTime, takesOfProject, trackName, waveformSlice } from './editor_rules.js';

test('time entry: clock forms, whole milliseconds, and an unchanged field keeps its exact value', () => {
  for (const [text, ms] of [
    ['0:02.0', 2000],
    [' 0:08.0 ', 8000],
    ['10', 10],
    ['1:02:03.5', 3723500],
    ['2:05', 125000],
    ['0:60', null],
    ['1.5', null],
    ['abc', null],
    ['', null],
  ])
    assert.equal(readTime(text, null), ms, text);
  assert.equal(readTime('0:02.1', 2137), 2137);
  assert.equal(readTime('0:00.0', -4), 0);
});

test('track names replace the generic labels', () => {
  for (const [track, scene, name] of [
    [{ kind: 'audio', label: 'Audio' }, 'screen', 'Mixed audio'],
    [{ kind: 'video', label: 'Quick' }, 'camera', 'Camera 1'],
    [{ kind: 'display', label: '' }, 'screen', 'Screen'],
    [{ kind: 'input', label: '' }, 'screen', 'Inputs'],
    [{ kind: 'input', label: 'Inputs' }, 'screen', 'Inputs'],
    [{ kind: 'video', label: 'Slides' }, 'screen', 'Slides'],
  ])
    assert.equal(trackName(track, scene), name);
});

test('takes of a project, waveform slices and the preview height', () => {
  const entries = [{ path: '/a', project_id: 'p1' }, { path: '/b', project_id: 'gone' }, { path: '/c' }];
  assert.deepEqual(takesOfProject(entries, '', [{ id: 'p1' }]).map((e) => e.path), ['/b', '/c']);
  assert.deepEqual(takesOfProject(entries, 'p1', [{ id: 'p1' }]).map((e) => e.path), ['/a']);
  const peaks = [0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9];
  assert.deepEqual(waveformSlice(peaks, 2500, 4100, 10000), [0.2, 0.3, 0.4]);
  assert.deepEqual(waveformSlice(peaks, 5000, 5000, 10000), []);
  assert.deepEqual(waveformSlice([], 0, 10, 10), []);
  assert.deepEqual([clampPreview(5000), clampPreview(10), clampPreview(300.6)], [900, 140, 301]);
});
