#!/usr/bin/env node
// A WHIP endpoint for the tests, on 127.0.0.1 over plain http. It takes an
// offer only as WHIP sends one (POST, Content-Type application/sdp, a body
// that is an SDP offer) and answers by the last piece of the endpoint's path:
//   .../ok      201 with a Location of a new session, which DELETE ends (200)
//   .../NNN     that status (e.g. /whip/404, /whip/500)
// Anything else is 400 with the reason, so a wrong request shows in the test.
// Every request is appended to LOG as one JSON line
// {method, url, authorization, contentType, sdp}.
//
//   node whip-peer.js --log FILE
//
// Prints "listening PORT" once it takes connections; ends on SIGTERM.
'use strict';

const fs = require('fs');
const http = require('http');

function options(argv) {
  const out = {};
  for (let i = 0; i < argv.length; i += 2) out[argv[i].replace(/^--/, '')] = argv[i + 1];
  if (!out.log) throw new Error('usage: whip-peer.js --log FILE');
  return out;
}

function main() {
  const { log } = options(process.argv.slice(2));
  const sessions = new Set();
  let next = 1;
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const body = Buffer.concat(chunks).toString('utf8');
      const url = new URL(req.url, 'http://127.0.0.1');
      const contentType = req.headers['content-type'] ?? '';
      const sdp = body.startsWith('v=0\r\n') && /\r\nm=(audio|video) /.test(body);
      fs.appendFileSync(
        log,
        `${JSON.stringify({ method: req.method, url: req.url, authorization: req.headers.authorization ?? null, contentType, sdp })}\n`,
      );
      const reply = (status, headers = {}, text = '') => {
        res.writeHead(status, { 'Content-Length': Buffer.byteLength(text), ...headers });
        res.end(text);
      };
      if (req.method === 'DELETE') {
        if (!sessions.delete(url.pathname)) return reply(404, {}, 'no such session');
        return reply(200);
      }
      if (req.method !== 'POST') return reply(405, {}, 'POST an offer');
      if (contentType !== 'application/sdp') return reply(400, {}, 'the offer must be application/sdp');
      if (!sdp) return reply(400, {}, 'the body is not an SDP offer');
      const last = url.pathname.split('/').pop();
      if (last === 'ok') {
        const session = `/whip/session/${next++}`;
        sessions.add(session);
        return reply(201, { Location: session, 'Content-Type': 'application/sdp' }, 'v=0\r\n');
      }
      if (/^[1-5]\d\d$/.test(last)) return reply(Number(last), {}, `answered ${last}`);
      return reply(400, {}, `no route ${url.pathname}`);
    });
  });
  server.listen(0, '127.0.0.1', () => {
    process.stdout.write(`listening ${server.address().port}\n`);
  });
  process.on('SIGTERM', () => server.close(() => process.exit(0)));
}

main();
