#!/usr/bin/env node
// The update feed that the tests read, on 127.0.0.1 only, over http or, with
// a certificate, https. What it answers is read from DIRECTORY at every
// request, so a test can change it while the program runs:
//   - routes.json: { "/path": { "status": 200, "body": "text" | "file": "name",
//                               "location": "address", "delayMs": 0 } }
//   - any other path: the file of that name in DIRECTORY, else 404.
// Every request is appended to DIRECTORY/requests.log as one JSON line
// {method, url, headers}.
//
//   node feed-peer.js --directory DIR [--cert FILE --key FILE]
//
// Prints "listening PORT" once it takes connections; ends on SIGTERM.
'use strict';

const fs = require('fs');
const http = require('http');
const https = require('https');
const path = require('path');

function options(argv) {
  const out = {};
  for (let i = 0; i < argv.length; i += 2) out[argv[i].replace(/^--/, '')] = argv[i + 1];
  if (!out.directory) throw new Error('usage: feed-peer.js --directory DIR [--cert FILE --key FILE]');
  return out;
}

function routes(dir) {
  try {
    return JSON.parse(fs.readFileSync(path.join(dir, 'routes.json'), 'utf8'));
  } catch {
    return {};
  }
}

// Streamed in large pieces: one write of a whole program over TLS runs at a
// tenth of the speed, which a loaded machine turns into minutes.
function sendFile(res, file, status, headers) {
  res.writeHead(status, { ...headers, 'Content-Length': fs.statSync(file).size });
  fs.createReadStream(file, { highWaterMark: 1 << 20 })
    .on('error', () => res.destroy())
    .pipe(res);
}

function main() {
  const opts = options(process.argv.slice(2));
  const dir = opts.directory;
  const handle = (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    fs.appendFileSync(
      path.join(dir, 'requests.log'),
      JSON.stringify({ method: req.method, url: req.url, headers: req.headers }) + '\n',
    );
    const route = routes(dir)[url.pathname];
    const answer = () => {
      if (route) {
        const headers = {};
        if (route.location) headers.Location = route.location;
        if (route.file) {
          sendFile(res, path.join(dir, route.file), route.status ?? 200, headers);
          return;
        }
        const body = route.body ?? '';
        headers['Content-Length'] = Buffer.byteLength(body);
        res.writeHead(route.status ?? 200, headers);
        res.end(body);
        return;
      }
      const file = path.join(dir, path.basename(url.pathname));
      if (url.pathname.length > 1 && fs.existsSync(file) && fs.statSync(file).isFile()) {
        sendFile(res, file, 200, { 'Content-Type': 'application/octet-stream' });
        return;
      }
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not here');
    };
    if (route?.delayMs) setTimeout(answer, route.delayMs);
    else answer();
  };
  const server = opts.cert
    ? https.createServer({ cert: fs.readFileSync(opts.cert), key: fs.readFileSync(opts.key) }, handle)
    : http.createServer(handle);
  server.listen(0, '127.0.0.1', () => {
    process.stdout.write(`listening ${server.address().port}\n`);
  });
  process.on('SIGTERM', () => server.close(() => process.exit(0)));
}

main();
