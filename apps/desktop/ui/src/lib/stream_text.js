// The text rules of live-stream destinations: splitting a pasted address into
// server and key, the server form that is saved and compared, the shown form,
// the address that is tested and started, and the wording of test outcomes,
// errors, saved destinations, the live badge and the Start hint. Pure
// functions of their inputs; none of them calls the program.

const AUTH_PARAMS = ['authorization', 'bearer'];
const DAY_MS = 1440 * 60 * 1000;
const PUBLISHED_NOTHING = 'Nothing was published';

const lower = (t) => t.toLowerCase();

function cutAt(text, mark) {
  const i = text.indexOf(mark);
  return i < 0 ? [text, ''] : [text.slice(0, i), text.slice(i)];
}

// The host part of an authority, without a user part ("user:pw@").
function withoutUser(authority) {
  return authority.slice(authority.lastIndexOf('@') + 1);
}

// Query pieces without the ones that carry a key.
function keptParams(query) {
  return query.split('&').filter((p) => p !== '' && !AUTH_PARAMS.includes(p.split('=')[0]));
}

// scheme://host/application of an RTMP address's rest (after "://"), without
// a user part, a key or anything after the application.
function rtmpServer(scheme, rest) {
  const part = rest.split(/[?#]/)[0];
  const slash = part.indexOf('/');
  if (slash < 0) return `${scheme}://${withoutUser(part)}`;
  const host = withoutUser(part.slice(0, slash));
  const app = part
    .slice(slash + 1)
    .split('/')
    .find((p) => p !== '');
  return app ? `${scheme}://${host}/${app}` : `${scheme}://${host}`;
}

function schemeAndRest(text) {
  const parts = text.split('://');
  if (parts.length < 2) return null;
  return { scheme: lower(parts[0]), rest: parts.slice(1).join('://') };
}

// {url, key} of a full RTMP address that carries its key, or null.
export function splitStreamAddress(text) {
  const [beforeFragment, fragment] = cutAt(String(text ?? '').trim(), '#');
  const [base, query] = cutAt(beforeFragment, '?');
  const parsed = schemeAndRest(base);
  if (!parsed || (parsed.scheme !== 'rtmp' && parsed.scheme !== 'rtmps')) return null;
  const slash = parsed.rest.indexOf('/');
  if (slash <= 0) return null;
  const host = parsed.rest.slice(0, slash);
  const pieces = parsed.rest
    .slice(slash + 1)
    .split('/')
    .filter((p) => p !== '');
  if (pieces.length < 2) return null;
  const key = pieces.slice(1).join('/') + query + fragment;
  return { url: `${parsed.scheme}://${host}/${pieces[0]}`, key };
}

// The form a destination is saved and compared in; it never holds a key.
export function streamServerAddress(address) {
  const [beforeFragment] = cutAt(String(address ?? '').trim(), '#');
  const [base, query] = cutAt(beforeFragment, '?');
  const parsed = schemeAndRest(base);
  if (!parsed) return '';
  const { scheme, rest } = parsed;
  if (scheme === 'http' || scheme === 'https') {
    const [authority, path] = cutAt(rest, '/');
    const host = withoutUser(authority);
    if (!host) return '';
    const kept = keptParams(query.slice(1));
    return `${scheme}://${host}${path}${kept.length ? `?${kept.join('&')}` : ''}`;
  }
  if (scheme === 'rtmp' || scheme === 'rtmps') return rtmpServer(scheme, rest);
  return '';
}

// The address as the page shows it: scheme://host/application for RTMP,
// scheme://host/path for a WHIP endpoint (so unnamed endpoints get names of
// their own), never a key or a user part.
export function streamDisplayAddress(address) {
  const parsed = schemeAndRest(String(address ?? '').trim());
  if (!parsed) return 'RTMP';
  const { scheme, rest } = parsed;
  if (scheme === 'rtmp' || scheme === 'rtmps') return rtmpServer(scheme, rest);
  if (scheme === 'http' || scheme === 'https') {
    const [authority, path] = cutAt(rest.split(/[?#]/)[0], '/');
    return `${scheme}://${withoutUser(authority)}${path}`;
  }
  return 'RTMP';
}

export function middleEllipsis(text, limit = 36) {
  const chars = [...String(text ?? '')];
  if (chars.length <= limit) return chars.join('');
  const keep = Math.max(4, Math.floor((limit - 1) / 2));
  return `${chars.slice(0, keep).join('')}…${chars.slice(chars.length - keep).join('')}`;
}

// The name beside the idle clock: the preset name, else the address's host.
export function streamClockName(name, address) {
  const n = String(name ?? '').trim();
  if (n) return n;
  const a = String(address ?? '').trim();
  if (!a) return '';
  try {
    return new URL(a.replace(/^rtmps?:\/\//i, 'http://')).hostname.toLowerCase();
  } catch {
    return '';
  }
}

export function isRtmpAddress(address) {
  return /^rtmps?:\/\/[^/?#]/i.test(String(address ?? '').trim());
}

function isWebAddress(text) {
  try {
    const url = new URL(text);
    return (url.protocol === 'http:' || url.protocol === 'https:') && url.hostname !== '';
  } catch {
    return false;
  }
}

export function isStreamAddress(address) {
  const a = String(address ?? '').trim();
  return isRtmpAddress(a) || isWebAddress(a);
}

export function dropAuthParams(address) {
  const [beforeFragment, fragment] = cutAt(String(address ?? ''), '#');
  const q = beforeFragment.indexOf('?');
  if (q < 0) return String(address ?? '');
  const kept = keptParams(beforeFragment.slice(q + 1));
  return `${beforeFragment.slice(0, q)}${kept.length ? `?${kept.join('&')}` : ''}${fragment}`;
}

// The address that is tested and started: the key joined to the address (as
// the last path piece for RTMP, as the authorization parameter for WHIP).
export function composeStreamAddress(address, key) {
  const a = String(address ?? '')
    .trim()
    .replace(/\/+$/, '');
  const k = String(key ?? '').trim();
  if (!k || !isStreamAddress(a)) return a;
  if (/^https?:\/\//i.test(a)) {
    // The parameter goes before a fragment, where the endpoint receives it.
    const [b, fragment] = cutAt(dropAuthParams(a), '#');
    return `${b}${b.includes('?') ? '&' : '?'}authorization=${encodeURIComponent(k)}${fragment}`;
  }
  return `${a}/${k}`;
}

export function streamProtocolLabel(address) {
  return /^https?:\/\//i.test(String(address ?? '')) ? 'WHIP' : 'RTMP';
}

// The HTTP status a WHIP test answered with, or the empty text.
function answeredStatus(text) {
  const i = text.indexOf('answered ');
  if (i < 0) return '';
  return /^\d+/.exec(text.slice(i + 'answered '.length))?.[0] ?? '';
}

// Whether a test outcome is a pass: nothing was published and, for a WHIP
// endpoint, it took the offer (2xx); a 4xx answer is the endpoint refusing.
export function testPassed(outcome) {
  const text = String(outcome ?? '');
  if (!text.includes(PUBLISHED_NOTHING)) return false;
  const whip = /WHIP endpoint answered (\d+)/.exec(text);
  return !whip || whip[1].startsWith('2');
}

// One formatter, made on first use (a new one per call is heavy).
let clockFormat;

export function clockTime(ms) {
  clockFormat ??= new Intl.DateTimeFormat(undefined, { hour: 'numeric', minute: '2-digit' });
  const d = new Date(ms);
  // The formatter throws on an invalid date, where toLocaleTimeString said so.
  return Number.isNaN(d.getTime()) ? 'Invalid Date' : clockFormat.format(d);
}

// The summary and detail of a test's outcome after `ms` milliseconds.
export function probeSummary(text, ms, nowMs = Date.now()) {
  const t = String(text ?? '');
  const status = answeredStatus(t);
  const at = clockTime(nowMs);
  if (friendlyStreamError(t) === 'Host not found') return { summary: 'Host not found', status, elapsedMs: ms, at };
  const verdict = testPassed(t) ? 'Endpoint reachable' : status ? 'Endpoint refused' : 'Endpoint unreachable';
  const summary = status ? `${status} · ${ms} ms · ${verdict}` : `${ms} ms · ${verdict}`;
  return { summary, status, elapsedMs: ms, at };
}

export function probeDetailText(detail) {
  const status = detail?.status ? `status ${detail.status}` : 'status';
  return `${status} · ${detail?.elapsedMs ?? 0} ms · ${detail?.at ?? ''}`;
}

const NOT_FOUND_WORDS = [
  'failed to lookup address information',
  'nodename nor servname',
  'name or service not known',
  'no such host',
  'enotfound',
  'getaddrinfo',
  'dns',
  'resolve',
];

function hostIn(text) {
  const quoted = /'([^'\s:]+)(?::[^'\s]*)?'/.exec(text);
  if (quoted) return quoted[1];
  const web = /https?:\/\/[^\s'"<>]+/i.exec(text);
  if (web) {
    try {
      const host = new URL(web[0]).hostname;
      if (host) return host;
    } catch {
      // Not readable as an address; look for a dotted name below.
    }
  }
  return /[A-Za-z0-9.-]+\.[A-Za-z]{2,}/.exec(text)?.[0] ?? '';
}

// A short sentence for a destination error, or null to show the text itself.
export function friendlyStreamError(text) {
  const t = String(text ?? '');
  const l = lower(t);
  if (l.includes(lower(PUBLISHED_NOTHING))) return null;
  if (/screencast|xdg|preview did not|recording/.test(l) && !/rtmps?:|https?:\/\//.test(l)) return null;
  if (NOT_FOUND_WORDS.some((w) => l.includes(w))) return 'Host not found';
  const refused =
    l.includes('econnrefused') ||
    l.includes('connection refused') ||
    (/:443(?!\d)/.test(l) && ['dns', 'resolve', 'refused', 'connect'].some((w) => l.includes(w)));
  if (!refused) return null;
  const host = hostIn(t);
  return host ? `Couldn't reach ${host}. Check the URL.` : "Couldn't reach that destination. Check the URL.";
}

// The warning a saved destination's chip carries, or null.
export function destinationWarning(preset, nowMs = Date.now()) {
  const last = preset?.lastTest;
  const at = Number(preset?.lastTestUnixMs) || 0;
  if (!last || !at) return 'Not tested';
  if (testPassed(last)) return nowMs - at > DAY_MS ? 'Last test is older than a day' : null;
  return 'Last test failed';
}

export function destinationStatus(preset) {
  const last = preset?.lastTest;
  if (!last) return 'Not tested';
  const word = testPassed(last) ? 'Connected' : 'Not connected';
  const at = Number(preset?.lastTestUnixMs) || 0;
  return at ? `${word} · ${clockTime(at)}` : word;
}

export function liveClockText(seconds) {
  const s = Math.max(0, Math.floor(Number(seconds) || 0));
  const two = (n) => String(n).padStart(2, '0');
  return `${two(Math.floor(s / 3600))}:${two(Math.floor((s % 3600) / 60))}:${two(s % 60)}`;
}

export function liveBadge(live, reconnecting, retries, clock) {
  if (!live) return { badge: 'Idle', clock: '' };
  if (reconnecting) {
    const text = `Reconnecting · retry ${retries}`;
    return { badge: text, clock: text };
  }
  return { badge: 'LIVE', clock };
}

export const GO_LIVE_CHORD_HINT = 'Ctrl+Shift+L';

export function goLiveHint(protocol, address, live, recording) {
  if (live) return 'This destination is already live.';
  if (recording) return 'Stop the recording before going live.';
  if (isStreamAddress(address)) return GO_LIVE_CHORD_HINT;
  return protocol === 'whip' ? 'Add a WHIP URL.' : 'Add an RTMP URL.';
}
