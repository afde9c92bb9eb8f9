import assert from 'node:assert/strict';
import { test } from 'node:test';
import { addressOf, startOf } from './page_address.js';

test('a start comes back on the view in the address only after the program reloaded it', () => {
  const cases = [
    ['', { reloaded: false, view: 'studio', reviewTake: null }],
    ['?view=library', { reloaded: false, view: 'studio', reviewTake: null }], // a plain reload starts on Studio
    ['?view=library&reloaded=1', { reloaded: true, view: 'library', reviewTake: null }],
    ['?view=quick&take=%2Fhome%2Fa+b.mp4&reloaded=1', { reloaded: true, view: 'quick', reviewTake: '/home/a b.mp4' }],
    ['?view=nowhere&reloaded=1', { reloaded: true, view: 'studio', reviewTake: null }],
    ['?reloaded=1', { reloaded: true, view: 'studio', reviewTake: null }],
  ];
  for (const [search, start] of cases) assert.deepEqual(startOf(search), start, search);
});

test('the address follows the view and drops the reload mark', () => {
  const cases = [
    ['', { view: 'library', reviewTake: null }, '?view=library'],
    ['?view=library&reloaded=1', { view: 'library', reviewTake: null }, '?view=library'],
    ['?view=quick&take=a.mp4', { view: 'quick', reviewTake: null }, '?view=quick'],
    ['?x=1', { view: 'quick', reviewTake: '/t/a b.mp4' }, '?x=1&view=quick&take=%2Ft%2Fa+b.mp4'],
  ];
  for (const [search, shown, address] of cases) assert.equal(addressOf(search, shown), address, search);
  // What an address says comes back from it.
  const back = startOf(`${addressOf('', { view: 'quick', reviewTake: '/t/a&b.mp4' })}&reloaded=1`);
  assert.deepEqual(back, { reloaded: true, view: 'quick', reviewTake: '/t/a&b.mp4' });
});
