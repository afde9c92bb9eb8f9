// The Settings view's pure rules: its tabs, the shortcut actions, the brand
// kit fields and a new kit's name and id, and how a permission row reads.

export const TABS = Object.freeze([
  { id: 'updates', label: 'Updates' },
  { id: 'recording', label: 'Recording' },
  { id: 'permissions', label: 'Permissions' },
  { id: 'shortcuts', label: 'Shortcuts' },
  { id: 'brand', label: 'Brand' },
  { id: 'about', label: 'About' },
]);

export const SHORTCUT_FIELDS = Object.freeze([
  'record',
  'stop',
  'pause',
  'bubble_hide',
  'editor',
  'go_live',
  'library',
  'player_play',
  'player_prev',
  'player_next',
  'zoom_nearest',
  'seek_prev',
  'seek_next',
]);

export const BRAND_FIELDS = Object.freeze([
  ['name', 'Name'],
  ['primary', 'Primary'],
  ['accent', 'Accent'],
  ['background', 'Background'],
  ['text', 'Text'],
  ['typeface', 'Type'],
  ['logo_path', 'Logo file'],
  ['lower_third', 'Lower third'],
  ['opener_title', 'Opener'],
  ['end_headline', 'End card'],
  ['end_cta', 'End call to action'],
]);

// The kit to edit after a new snapshot: the same id when it is still there,
// else the first; nothing changes while there are no kits.
export function kitToEdit(kits, editing) {
  if (!Array.isArray(kits) || kits.length === 0) return editing;
  const same = editing ? kits.find((k) => k.id === editing.id) : null;
  return { ...(same ?? kits[0]) };
}

// A copy of a kit under a name and an id no stored kit has.
export function newKit(kit, kits) {
  const name = String(kit?.name ?? '').trim() ? `${kit.name} copy` : 'New kit';
  const base = name
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-/, '')
    .replace(/-$/, '');
  const taken = new Set((kits ?? []).map((k) => k.id));
  let id = base;
  for (let n = 2; taken.has(id); n += 1) id = `${base}-${n}`;
  return { ...kit, id, name };
}

export function permissionStateText(state) {
  if (state === 'denied') return 'Denied';
  if (state === 'restricted') return 'Restricted';
  if (state === 'not_determined') return 'Not determined';
  return String(state ?? '');
}

// The button a permission row offers: none, "privacy" or "allow".
export function permissionButton(row) {
  if (row.state === 'granted' || row.state === 'unsupported') return null;
  if (row.action === 'privacy') return 'privacy';
  if (row.action === 'allow') return 'allow';
  return row.state === 'denied' || row.state === 'restricted' ? 'privacy' : 'allow';
}

// A storage warning worth showing, given the one shown last: the warning to
// remember, and whether to show it now.
export function nextWarning(warning, remembered) {
  const text = String(warning ?? '').trim() || null;
  if (text === remembered) return { remembered, show: false };
  return { remembered: text, show: text !== null };
}

export const CREDENTIAL_ROWS = Object.freeze([
  { label: 'YouTube client id', password: true, field: 'youtube-client-id', key: 'youtubeClientId' },
  { label: 'YouTube client secret', password: true, field: 'youtube-client-secret', key: 'youtubeClientSecret' },
  { label: 'YouTube refresh token', password: true, field: 'youtube-refresh-token', key: 'youtubeRefreshToken' },
  { label: 'X API key', password: true, field: 'x-api-key', key: 'xApiKey' },
  { label: 'X API secret', password: true, field: 'x-api-secret', key: 'xApiSecret' },
  { label: 'X access token', password: true, field: 'x-access-token', key: 'xAccessToken' },
  { label: 'X access token secret', password: true, field: 'x-access-token-secret', key: 'xAccessTokenSecret' },
]);
