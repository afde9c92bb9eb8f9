import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  appsOnScreen,
  isSelectedRow,
  microphonesSummary,
  readListing,
  sourceSummary,
  splitLabel,
  splitWindowName,
  tipPlacement,
  visibleSources,
} from './sources_model.js';

const win = (id, label, extra = {}) => ({ id, label, kind: 'window', ...extra });
const display = (id, label) => ({ id, label, kind: 'display' });
const shown = (list, opts = {}) =>
  visibleSources(list, { hidePrivate: true, hideFinder: false, filter: '', ...opts }).map((s) => s.label);

test('labels split into name and mark, and window names into application and title', () => {
  assert.deepEqual(splitLabel('Built-in · 1920x1080 · 2'), { name: 'Built-in', mark: '1920x1080 · 2' });
  assert.deepEqual(splitLabel('Mail — Inbox · 800x600'), { name: 'Mail — Inbox', mark: '800x600' });
  assert.deepEqual(splitLabel('Notes'), { name: 'Notes', mark: '' });
  assert.deepEqual(splitWindowName('Safari — Docs — Draft '), { app: 'Safari', title: 'Docs — Draft' });
  assert.deepEqual(splitWindowName(' — Untitled'), { app: '— Untitled', title: 'Untitled' });
});

test('system and private windows stay out of the rows; Finder only on request', () => {
  const list = [
    win(1, '1Password 7 — Vault'),
    win(2, 'Editor — keepassxc'),
    win(3, 'Notes — Lock Screen'),
    win(4, 'Dock'),
    win(5, 'Safari — Status MENU BAR'),
    win(6, 'Finder — Downloads'),
    win(7, 'Spotlight — Search'),
    win(8, 'App — Item-0'),
    win(9, 'Bitwarden — Lock Screen'),
  ];
  assert.deepEqual(shown(list), ['Finder — Downloads', 'Notes — Lock Screen']);
  assert.deepEqual(shown(list, { hideFinder: true }), ['Notes — Lock Screen']);
  assert.deepEqual(shown(list, { hidePrivate: false }), [
    '1Password 7 — Vault',
    'Bitwarden — Lock Screen',
    'Editor — keepassxc',
    'Finder — Downloads',
    'Notes — Lock Screen',
  ]);
});

test('displays lead, pinned windows keep their order, the rest sort by label; the filter spares displays', () => {
  const list = [win(1, 'Zed'), display(10, 'Main'), win(2, 'Mail — Inbox', { pinned: true }), win(3, 'Alpha'), win(4, 'Beta', { pinned: true, alias: 'Post' })];
  assert.deepEqual(shown(list), ['Main', 'Mail — Inbox', 'Beta', 'Alpha', 'Zed']);
  assert.deepEqual(shown(list, { filter: '  MAIL ' }), ['Main', 'Mail — Inbox']);
  assert.deepEqual(shown(list, { filter: 'post' }), ['Main', 'Beta']);
});

test('applications on screen: sizes dropped, Corvanta and repeats skipped, sorted', () => {
  const list = [
    win(1, 'Safari — Docs · 800x600 · 2'),
    win(2, 'safari — Mail'),
    win(3, 'Corvanta — Studio'),
    win(4, 'Terminal · 640x480'),
    display(5, 'Main'),
  ];
  assert.deepEqual(appsOnScreen(list), ['Safari', 'Terminal']);
});

test('a listing answer of either form; Auto and the summaries', () => {
  const plain = readListing([win(4, 'Mail'), display(2, 'X11 :99 · 1600x1000')]);
  assert.equal(plain.auto, 'Auto · X11 :99');
  assert.equal(plain.autoDisplayId, 2);
  assert.deepEqual(readListing([win(4, 'Mail')]), { sources: [win(4, 'Mail')], auto: '', autoDisplayId: null });
  const object = readListing({ sources: [display(0, 'Main')], auto: 'Auto · Main', auto_display_id: 0 });
  assert.equal(object.autoDisplayId, 0);

  assert.equal(isSelectedRow(display(0, 'Main'), 'display:any', 0), true);
  assert.equal(isSelectedRow(display(1, 'Side'), 'display:any', 0), false);
  assert.equal(isSelectedRow(win(1, 'W'), 'display:1', 0), false);

  const visible = [display(3, 'Main · 1920x1080'), win(9, 'Mail — Inbox', { alias: '  Post  ' })];
  assert.equal(sourceSummary({ selectedKey: 'display:any', autoLabel: 'Auto', visible }), 'Auto');
  assert.equal(sourceSummary({ selectedKey: 'display:3', autoLabel: 'Auto', visible }), 'Main');
  assert.equal(sourceSummary({ selectedKey: 'window:9', autoLabel: 'Auto', visible }), 'Post');
  assert.equal(sourceSummary({ selectedKey: 'window:1', autoLabel: 'Auto', visible, sharedSource: 'Shared' }), 'Shared');
  assert.equal(sourceSummary({ selectedKey: 'window:1', autoLabel: 'Auto', visible }), 'Screen');

  const mics = [{ id: 1, label: 'USB' }, { id: 2, label: 'Built-in' }];
  assert.equal(microphonesSummary([], mics), 'None');
  assert.equal(microphonesSummary([2, 1], mics), 'USB, Built-in');
  assert.equal(microphonesSummary([7, 8], mics), '2 included');
});

test('a tooltip stays inside the window and goes above when there is no room below', () => {
  assert.deepEqual(tipPlacement({ left: 2, top: 100, bottom: 120 }, 1000, 800, 72), { left: 8, top: 126 });
  assert.deepEqual(tipPlacement({ left: 900, top: 100, bottom: 120 }, 1000, 800, 72), { left: 672, top: 126 });
  assert.deepEqual(tipPlacement({ left: 10, top: 700, bottom: 760 }, 1000, 800, 72), { left: 10, top: 628 });
  assert.deepEqual(tipPlacement({ left: 10, top: 40, bottom: 760 }, 1000, 800, 220), { left: 10, top: 8 });
});
