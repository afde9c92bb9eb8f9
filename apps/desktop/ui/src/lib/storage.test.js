import assert from 'node:assert/strict';
import { test } from 'node:test';
import { SOURCE_FITS, STORAGE_KEYS, readEditorPreviewPx, readFlag, readLegacy, readSourceMap } from './storage.js';

test('every key is the page\'s own', () => {
  for (const key of Object.values(STORAGE_KEYS)) assert.match(key, /^corvanta\.[a-z]+(-[a-z]+)*$/);
});

test('values outside a key\'s set, and text that does not parse, read as the default', () => {
  const cases = [
    ['{"display:any":"fill","window:3":"zoom","display:2":7}', { 'display:any': 'fill' }],
    ['not json', {}],
    ['["fill"]', {}],
    ['null', {}],
    [null, {}],
  ];
  for (const [text, map] of cases) assert.deepEqual(readSourceMap(STORAGE_KEYS.sourceFit, SOURCE_FITS, text), map);
  assert.equal(readFlag('k', '1'), true);
  for (const text of ['0', 'true', '', null]) assert.equal(readFlag('k', text), false);
  const px = [['500', 500], ['20', 140], ['5000', 900], ['wide', 420], [null, 420], ['300.5', 300.5]];
  for (const [text, value] of px) assert.equal(readEditorPreviewPx(text), value, String(text));
  assert.equal(readLegacy('k', '{broken'), null);
  assert.deepEqual(readLegacy('k', '[1]'), [1]);
});
