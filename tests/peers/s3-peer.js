#!/usr/bin/env node
// The S3 storage that the end-to-end tests upload to, on 127.0.0.1 only.
// s3rver keeps the buckets and objects. It leaves AWS Signature Version 4
// unchecked, so in front of it every request signed that way is signed again
// with aws4 under s3rver's own account (S3RVER / S3RVER) and refused with 403
// SignatureDoesNotMatch when the two differ.
//
//   node s3-peer.js --directory DIR --bucket NAME [--prefix /PATH] [--cert FILE --key FILE]
//                   [--stall-uploads MARK]
//
// With --stall-uploads an upload (PUT) is taken in and never read or
// answered, so the sender's transfer stays running; the file MARK is written
// once the first such upload has arrived.
//
// Prints "listening PORT" once it takes connections; ends on SIGTERM.
'use strict';

const fs = require('fs');
const http = require('http');
const https = require('https');
const aws4 = require('aws4');
const S3rver = require('s3rver');

const ACCOUNT = { accessKeyId: 'S3RVER', secretAccessKey: 'S3RVER' };

function options(argv) {
  const out = {};
  for (let i = 0; i < argv.length; i += 2) out[argv[i].replace(/^--/, '')] = argv[i + 1];
  if (!out.directory || !out.bucket) throw new Error('usage: s3-peer.js --directory DIR --bucket NAME');
  return out;
}

function refuse(res, status, code, message) {
  res.writeHead(status, { 'Content-Type': 'application/xml' });
  res.end(`<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>${code}</Code><Message>${message}</Message></Error>`);
}

// Whether the request's AWS4 signature is the one its own headers give.
function signatureMatches(req) {
  const auth = req.headers.authorization || '';
  const m = /^AWS4-HMAC-SHA256 Credential=([^/]*)\/(\d{8})\/([^/]+)\/s3\/aws4_request, SignedHeaders=([a-z0-9;-]+), Signature=([0-9a-f]{64})$/.exec(auth);
  if (!m) return false;
  const [, keyId, , region, signedHeaders] = m;
  if (keyId !== ACCOUNT.accessKeyId) return false;
  const headers = {};
  for (const name of signedHeaders.split(';')) headers[name] = req.headers[name] || '';
  const again = aws4.sign(
    { method: req.method, host: req.headers.host, path: req.url, service: 's3', region, headers },
    ACCOUNT,
  );
  return again.headers.Authorization === auth;
}

async function main() {
  const opts = options(process.argv.slice(2));
  const prefix = opts.prefix || '';
  const store = new S3rver({ directory: opts.directory, silent: true, configureBuckets: [{ name: opts.bucket }] });
  await store.configureBuckets();
  const s3 = store.callback();

  const handle = (req, res) => {
    if (opts['stall-uploads'] && req.method === 'PUT') {
      req.pause();
      fs.writeFileSync(opts['stall-uploads'], req.url);
      return;
    }
    if (req.headers.authorization && !signatureMatches(req))
      return refuse(res, 403, 'SignatureDoesNotMatch',
        'The request signature we calculated does not match the signature you provided.');
    if (!req.url.startsWith(prefix + '/')) return refuse(res, 404, 'NoSuchKey', 'Not under this endpoint.');
    req.url = req.url.slice(prefix.length);
    return s3(req, res);
  };
  const server = opts.cert
    ? https.createServer({ cert: fs.readFileSync(opts.cert), key: fs.readFileSync(opts.key) }, handle)
    : http.createServer(handle);
  server.listen(0, '127.0.0.1', () => console.log(`listening ${server.address().port}`));
  // A stalled upload never ends, so the server does not wait for it.
  process.on('SIGTERM', () => (opts['stall-uploads'] ? process.exit(0) : server.close(() => process.exit(0))));
}

main().catch(err => {
  console.error(err);
  process.exit(1);
});
