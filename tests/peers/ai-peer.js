#!/usr/bin/env node
// The AI chat-completions service that the end-to-end tests ask, on
// 127.0.0.1 over HTTPS. It writes each request it gets (method, path,
// headers, body) as one JSON line to the record file, and answers with the
// status and body of the answer file.
//
//   node ai-peer.js --cert FILE --key FILE --record FILE --answer FILE [--status N]
//
// Prints "listening PORT" once it takes connections; ends on SIGTERM.
'use strict';

const fs = require('fs');
const https = require('https');

function options(argv) {
  const out = {};
  for (let i = 0; i < argv.length; i += 2) out[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const need of ['cert', 'key', 'record', 'answer'])
    if (!out[need]) throw new Error('usage: ai-peer.js --cert FILE --key FILE --record FILE --answer FILE');
  return out;
}

const opts = options(process.argv.slice(2));
const server = https.createServer({ cert: fs.readFileSync(opts.cert), key: fs.readFileSync(opts.key) }, (req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    const seen = { method: req.method, path: req.url, headers: req.headers, body: Buffer.concat(chunks).toString('utf8') };
    fs.appendFileSync(opts.record, JSON.stringify(seen) + '\n');
    res.writeHead(Number(opts.status || 200), { 'Content-Type': 'application/json' });
    res.end(fs.readFileSync(opts.answer));
  });
});
server.listen(0, '127.0.0.1', () => console.log(`listening ${server.address().port}`));
process.on('SIGTERM', () => server.close(() => process.exit(0)));
