import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  clockTime,
  composeStreamAddress,
  destinationStatus,
  destinationWarning,
  dropAuthParams,
  friendlyStreamError,
  goLiveHint,
  isRtmpAddress,
  isStreamAddress,
  liveBadge,
  liveClockText,
  middleEllipsis,
  probeDetailText,
  probeSummary,
  splitStreamAddress,
  streamClockName,
  streamDisplayAddress,
  streamProtocolLabel,
  streamServerAddress,
  testPassed,
} from './stream_text.js';

const KEY = 'live_8812_SECRETkey';

test('a pasted RTMP address splits into its server and its key', () => {
  const cases = [
    [`rtmp://host/live/${KEY}`, { url: 'rtmp://host/live', key: KEY }],
    // Scheme lower-cased, host as written, every piece after the application kept.
    [' RTMPS://Host/app/k1/k2?x=1#y ', { url: 'rtmps://Host/app', key: 'k1/k2?x=1#y' }],
    ['rtmp://host//live//k', { url: 'rtmp://host/live', key: 'k' }],
    ['rtmp://host/live', null],
    ['rtmp://host/live/', null],
    ['rtmp:///live/k', null],
    ['rtmp://host', null],
    ['https://host/whip', null],
    ['ftp://host/a/b', null],
    ['plain words', null],
    ['', null],
  ];
  for (const [text, split] of cases) assert.deepEqual(splitStreamAddress(text), split, text);
});

test('the server form drops keys, tokens and user parts', () => {
  const cases = [
    ['https://me:pw@host/whip?authorization=tok&room=1&bearer=b#frag', 'https://host/whip?room=1'],
    ['https://host/whip?authorization=tok', 'https://host/whip'],
    ['HTTPS://Host:8443', 'https://Host:8443'],
    [`rtmp://host/live/${KEY}`, 'rtmp://host/live'],
    [`rtmp://me:pw@host:1935/live/${KEY}`, 'rtmp://host:1935/live'],
    ['rtmps://host', 'rtmps://host'],
    ['rtmp://host/', 'rtmp://host'],
    ['rtmp://', 'rtmp://'],
    ['https://', ''],
    ['ftp://host', ''],
    ['host/live', ''],
  ];
  for (const [address, form] of cases) assert.equal(streamServerAddress(address), form, address);
});

test('the shown address: RTMP server, or scheme, host and path of a WHIP endpoint', () => {
  const cases = [
    ['rtmps://host', 'rtmps://host'],
    [`rtmp://u:p@host/live/${KEY}?a#b`, 'rtmp://host/live'],
    ['https://tok@edge.example/whip/ep?authorization=tok#x', 'https://edge.example/whip/ep'],
    ['http://127.0.0.1:8080/w', 'http://127.0.0.1:8080/w'],
    ['nonsense', 'RTMP'],
    ['srt://host:9000', 'RTMP'],
  ];
  for (const [address, shown] of cases) assert.equal(streamDisplayAddress(address), shown, address);
  // Two unnamed endpoints get two names.
  assert.notEqual(streamDisplayAddress('https://a.example/whip'), streamDisplayAddress('https://b.example/whip'));
});

test('middle ellipsis keeps both ends', () => {
  const t36 = 'a'.repeat(18) + 'b'.repeat(18);
  const t37 = `${'a'.repeat(18)}X${'b'.repeat(18)}`;
  assert.equal(middleEllipsis(t36), t36);
  assert.equal(middleEllipsis(t37), `${'a'.repeat(17)}…${'b'.repeat(17)}`);
  assert.equal([...middleEllipsis(t37)].length, 35);
  assert.equal(middleEllipsis('abcdefghijkl', 5), 'abcd…ijkl');
});

test('usable addresses, the protocol label and the name beside the idle clock', () => {
  const cases = [
    // address, isStreamAddress, isRtmpAddress, label
    ['rtmp://h', true, true, 'RTMP'],
    [' RTMPS://h/live ', true, true, 'RTMP'],
    ['rtmp://', false, false, 'RTMP'],
    ['rtmp:///live', false, false, 'RTMP'],
    ['https://h/whip', true, false, 'WHIP'],
    ['HTTP://h', true, false, 'WHIP'],
    ['https://', false, false, 'WHIP'],
    ['ftp://h', false, false, 'RTMP'],
    ['', false, false, 'RTMP'],
  ];
  for (const [address, stream, rtmp, label] of cases) {
    assert.equal(isStreamAddress(address), stream, address);
    assert.equal(isRtmpAddress(address), rtmp, address);
    assert.equal(streamProtocolLabel(address), label, address);
  }
  assert.equal(streamClockName('  Desk ', 'rtmp://h/live'), 'Desk');
  assert.equal(streamClockName('', 'RTMPS://Live.Example.com:443/app/key'), 'live.example.com');
  assert.equal(streamClockName(' ', 'https://edge.example/whip'), 'edge.example');
  assert.equal(streamClockName('', 'not an address'), '');
  assert.equal(streamClockName('', '  '), '');
});

test('the tested address joins the key to the address', () => {
  const cases = [
    [' rtmp://host/live// ', '  ', 'rtmp://host/live'],
    ['rtmp://host/live/', ` ${KEY} `, `rtmp://host/live/${KEY}`],
    ['https://host/whip?bearer=old', 'two words', 'https://host/whip?authorization=two%20words'],
    ['https://host/whip?room=1&authorization=old', 'a/b+c', 'https://host/whip?room=1&authorization=a%2Fb%2Bc'],
    ['https://host/whip#frag', 'k', 'https://host/whip?authorization=k#frag'],
    ["https://h/w", "-_.!~*'()é", "https://h/w?authorization=-_.!~*'()%C3%A9"],
    ['not an address', 'k', 'not an address'],
  ];
  for (const [address, key, composed] of cases) assert.equal(composeStreamAddress(address, key), composed, address);
  assert.equal(dropAuthParams('https://h/w?authorization=a&x=1&bearer=b#f'), 'https://h/w?x=1#f');
  assert.equal(dropAuthParams('https://h/w?authorization=a'), 'https://h/w');
  assert.equal(dropAuthParams('https://h/w#?authorization=a'), 'https://h/w#?authorization=a');
});

test('test outcomes: pass, probe summary and detail', () => {
  const now = Date.UTC(2025, 0, 2, 15, 7);
  const cases = [
    // outcome, passed, summary
    ['Connected to h:1935/live. Nothing was published.', true, '120 ms · Endpoint reachable'],
    ['WHIP endpoint answered 201. Nothing was published.', true, '201 · 120 ms · Endpoint reachable'],
    // A 4xx answer is the endpoint refusing, whatever the sentence ends with.
    ['WHIP endpoint answered 404. Nothing was published.', false, '404 · 120 ms · Endpoint refused'],
    ['WHIP endpoint answered 500.', false, '500 · 120 ms · Endpoint refused'],
    ['capture failed: rtmp connect to 127.0.0.1:9: Connection refused (os error 111)', false, '120 ms · Endpoint unreachable'],
    ['rtmp connect to nowhere.invalid:1935: failed to lookup address information: Name or service not known', false, 'Host not found'],
  ];
  for (const [outcome, passed, summary] of cases) {
    assert.equal(testPassed(outcome), passed, outcome);
    const probe = probeSummary(outcome, 120, now);
    assert.equal(probe.summary, summary, outcome);
    assert.equal(probe.elapsedMs, 120);
    assert.equal(probe.at, clockTime(now));
  }
  assert.match(clockTime(now), /\d:07/);
  assert.equal(probeDetailText({ status: '404', elapsedMs: 9, at: '3:07 PM' }), 'status 404 · 9 ms · 3:07 PM');
  assert.equal(probeDetailText({ status: '', elapsedMs: 9, at: '3:07 PM' }), 'status · 9 ms · 3:07 PM');
});

test('destination errors in short sentences', () => {
  const cases = [
    ["connection refused by 'studio:1935'", "Couldn't reach studio. Check the URL."],
    ['ECONNREFUSED https://edge.example/whip', "Couldn't reach edge.example. Check the URL."],
    ['Connection refused to stream.example.com', "Couldn't reach stream.example.com. Check the URL."],
    ['capture failed: rtmp connect to 127.0.0.1:9: Connection refused (os error 111)', "Couldn't reach that destination. Check the URL."],
    ['tls connect to edge.example:443 failed', "Couldn't reach edge.example. Check the URL."],
    ['getaddrinfo ENOTFOUND live.example', 'Host not found'],
    ['could not resolve host', 'Host not found'],
    // Not about a destination, or already plain.
    ['Wayland screencast preview did not start', null],
    ['The recording refused to start: connection refused', null],
    ['WHIP endpoint answered 404. Nothing was published.', null],
    ['stream did not start', null],
    ['', null],
  ];
  for (const [text, sentence] of cases) assert.equal(friendlyStreamError(text), sentence, text);
  // A recording error that names a destination is still about the destination.
  assert.equal(friendlyStreamError('recording to rtmp://h.example/live: connection refused'), "Couldn't reach h.example. Check the URL.");
});

test('saved destinations: warning and status line', () => {
  const now = Date.UTC(2025, 0, 2, 12, 0);
  const ok = 'Connected to h:1935/live. Nothing was published.';
  const hour = 3_600_000;
  const cases = [
    // preset, warning, status
    [{ lastTest: '', lastTestUnixMs: 0 }, 'Not tested', 'Not tested'],
    [{}, 'Not tested', 'Not tested'],
    [{ lastTest: ok, lastTestUnixMs: 0 }, 'Not tested', 'Connected'],
    [{ lastTest: ok, lastTestUnixMs: now - hour }, null, `Connected · ${clockTime(now - hour)}`],
    [{ lastTest: ok, lastTestUnixMs: now - 25 * hour }, 'Last test is older than a day', `Connected · ${clockTime(now - 25 * hour)}`],
    [{ lastTest: 'WHIP endpoint answered 401. Nothing was published.', lastTestUnixMs: now }, 'Last test failed', `Not connected · ${clockTime(now)}`],
    [{ lastTest: 'Connection refused', lastTestUnixMs: now }, 'Last test failed', `Not connected · ${clockTime(now)}`],
  ];
  for (const [preset, warning, status] of cases) {
    assert.equal(destinationWarning(preset, now), warning, JSON.stringify(preset));
    assert.equal(destinationStatus(preset), status, JSON.stringify(preset));
  }
});

test('live badge, clock and the Start hint', () => {
  assert.equal(liveClockText(0), '00:00:00');
  assert.equal(liveClockText(3725), '01:02:05');
  assert.equal(liveClockText(360000), '100:00:00');
  assert.deepEqual(liveBadge(false, true, 2, '00:00:09'), { badge: 'Idle', clock: '' });
  assert.deepEqual(liveBadge(true, false, 0, '00:00:09'), { badge: 'LIVE', clock: '00:00:09' });
  assert.deepEqual(liveBadge(true, true, 2, '00:00:09'), { badge: 'Reconnecting · retry 2', clock: 'Reconnecting · retry 2' });
  const cases = [
    ['rtmp', 'rtmp://h/live', true, true, 'This destination is already live.'],
    ['rtmp', 'rtmp://h/live', false, true, 'Stop the recording before going live.'],
    ['whip', 'https://h/whip', false, false, 'Ctrl+Shift+L'],
    ['whip', 'rtmp://', false, false, 'Add a WHIP URL.'],
    ['rtmp', '', false, false, 'Add an RTMP URL.'],
  ];
  for (const [protocol, address, live, recording, hint] of cases)
    assert.equal(goLiveHint(protocol, address, live, recording), hint, `${protocol} ${address}`);
});
