#!/usr/bin/env node
// YouTube, X and the web share service as the end-to-end tests need them, on
// 127.0.0.1 over https (node's own modules only). Every request is written to
// the log as one JSON line, so the tests can assert the exact requests:
//   {method, url, headers: [[name, value]...] (without Host), body}
// where body is the text of a form or JSON body, {size, sha256} of a file,
// or, for X's APPEND, {fields, media: {size, sha256}}. X's OAuth 1.0a
// signature is checked on every X request (the header then reads
// "OAuth <valid>"); a bad one is refused with 401.
//
//   node publish-peer.js --cert FILE --key FILE --log FILE [--fail a,b,...]
//
// --fail names misbehaviours: token400, locationHttp, idNotJson, xProcessing,
// xStatusFailed, xPending, transfer403, video500, share500, exchange500.
// Prints "listening PORT" once it takes connections; ends on SIGTERM.
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const https = require('https');

// The secrets the tests configure; only what they sign with is known here.
const YT = { clientId: 'yt-client-id', clientSecret: 'yt-client-secret', refreshToken: 'yt-refresh-token' };
const YT_ACCESS = 'ya29.peer-access-token';
const X = { key: 'x-api-key', secret: 'x-api-secret', token: 'x-access-token', tokenSecret: 'x-access-token-secret' };
const MEDIA_ID = '710511363345354753';
const SHARE = { desktop: 'desktop-token-1', session: 'session-token-1', stale: 'stale-session' };

function options(argv) {
  const out = { fail: '' };
  for (let i = 0; i < argv.length; i += 2) out[argv[i].replace(/^--/, '')] = argv[i + 1];
  if (!out.cert || !out.key || !out.log) throw new Error('usage: publish-peer.js --cert FILE --key FILE --log FILE');
  out.fail = new Set(out.fail.split(',').filter(Boolean));
  return out;
}

const enc = (s) => encodeURIComponent(s).replace(/[!'()*]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase());
const sha256 = (buf) => crypto.createHash('sha256').update(buf).digest('hex');

// Whether the Authorization header is the OAuth 1.0a signature of this request.
function oauthValid(method, url, header, formPairs) {
  if (!header || !header.startsWith('OAuth ')) return false;
  const params = {};
  for (const m of header.slice(6).matchAll(/([a-z_]+)="([^"]*)"/g)) params[m[1]] = decodeURIComponent(m[2]);
  const names = Object.keys(params).sort().join(',');
  if (names !== 'oauth_consumer_key,oauth_nonce,oauth_signature,oauth_signature_method,oauth_timestamp,oauth_token,oauth_version')
    return false;
  if (params.oauth_consumer_key !== X.key || params.oauth_token !== X.token) return false;
  const u = new URL(url, 'https://peer');
  const pairs = [...formPairs, ...u.searchParams.entries()];
  for (const [k, v] of Object.entries(params)) if (k !== 'oauth_signature') pairs.push([k, v]);
  const paramString = pairs.map(([k, v]) => `${enc(k)}=${enc(v)}`).sort().join('&');
  const address = `https://${u.host}${u.pathname}`;
  const base = `${method.toUpperCase()}&${enc(address)}&${enc(paramString)}`;
  const signature = crypto.createHmac('sha1', `${enc(X.secret)}&${enc(X.tokenSecret)}`).update(base).digest('base64');
  return signature === params.oauth_signature;
}

function parseMultipart(body, boundary) {
  const out = { fields: {}, media: null };
  const text = body.toString('latin1');
  for (const part of text.split(`--${boundary}`).slice(1, -1)) {
    const [head, ...rest] = part.split('\r\n\r\n');
    const value = Buffer.from(rest.join('\r\n\r\n').replace(/\r\n$/, ''), 'latin1');
    const name = /name="([^"]*)"/.exec(head)[1];
    if (name === 'media') out.media = { size: value.length, sha256: sha256(value) };
    else out.fields[name] = value.toString('utf8');
  }
  return out;
}

async function main() {
  const opts = options(process.argv.slice(2));
  const log = fs.openSync(opts.log, 'a');
  let port = 0;
  let statusPolls = 0;
  const appended = [];

  const server = https.createServer({ cert: fs.readFileSync(opts.cert), key: fs.readFileSync(opts.key) }, (req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const raw = Buffer.concat(chunks);
      const type = req.headers['content-type'] || '';
      const headers = [];
      for (let i = 0; i < req.rawHeaders.length; i += 2)
        if (req.rawHeaders[i].toLowerCase() !== 'host') headers.push([req.rawHeaders[i], req.rawHeaders[i + 1]]);
      let body = raw.length === 0 ? null : raw.toString('utf8');
      let form = [];
      if (type.startsWith('application/x-www-form-urlencoded')) form = [...new URLSearchParams(body).entries()];
      if (type.startsWith('multipart/form-data')) body = parseMultipart(raw, /boundary=(.*)$/.exec(type)[1]);
      else if (type.startsWith('video/')) body = { size: raw.length, sha256: sha256(raw) };

      const path = new URL(req.url, 'https://peer').pathname;
      const isX = path === '/1.1/media/upload.json' || path === '/2/tweets';
      let oauthOk = true;
      if (isX) {
        oauthOk = oauthValid(req.method, `https://${req.headers.host}${req.url}`, req.headers.authorization, form);
        const h = headers.find(([n]) => n.toLowerCase() === 'authorization');
        if (h) h[1] = oauthOk ? 'OAuth <valid>' : 'OAuth <invalid>';
      }
      fs.writeSync(log, JSON.stringify({ method: req.method, url: req.url, headers, body }) + '\n');

      const reply = (status, value, extra = {}) => {
        const text = typeof value === 'string' ? value : JSON.stringify(value);
        res.writeHead(status, { 'Content-Type': 'application/json', ...extra });
        res.end(text);
      };
      if (isX && !oauthOk) return reply(401, { errors: [{ message: 'Could not authenticate you' }] });
      route(req, res, path, body, form, reply);
    });
  });

  function route(req, res, path, body, form, reply) {
    const f = opts.fail;
    const formValue = (k) => (form.find(([n]) => n === k) || [])[1];
    // ----- Google and YouTube
    if (req.method === 'POST' && path === '/token') {
      if (f.has('token400')) return reply(400, { error: 'invalid_grant', error_description: 'Bad Request' });
      const ok = formValue('client_id') === YT.clientId && formValue('client_secret') === YT.clientSecret &&
        formValue('refresh_token') === YT.refreshToken && formValue('grant_type') === 'refresh_token';
      return ok ? reply(200, { access_token: YT_ACCESS, expires_in: 3599, token_type: 'Bearer' })
        : reply(401, { error: 'unauthorized_client' });
    }
    const bearer = req.headers.authorization === `Bearer ${YT_ACCESS}`;
    if (req.method === 'POST' && path === '/upload/youtube/v3/videos') {
      if (!bearer) return reply(401, { error: 'no token' });
      const scheme = f.has('locationHttp') ? 'http' : 'https';
      return reply(200, {}, { Location: `${scheme}://127.0.0.1:${port}/upload/session-1?upload_id=xa298sd_f` });
    }
    if (req.method === 'PUT' && path === '/upload/session-1') {
      if (!bearer) return reply(401, { error: 'no token' });
      if (f.has('idNotJson')) return reply(200, '  <html>not json</html>  ');
      return reply(200, { kind: 'youtube#video', id: 'dQw4w9WgXcQ', status: { privacyStatus: 'private' } });
    }
    // ----- X
    if (path === '/1.1/media/upload.json') {
      const command = req.method === 'GET' ? new URL(req.url, 'https://peer').searchParams.get('command')
        : (body && body.fields ? body.fields.command : formValue('command'));
      if (command === 'INIT') return reply(202, { media_id: 710511363345354753, media_id_string: MEDIA_ID });
      if (command === 'APPEND') {
        appended.push(body.fields.segment_index);
        return reply(204, '');
      }
      if (command === 'FINALIZE') {
        const pending = f.has('xProcessing') || f.has('xStatusFailed') || f.has('xPending');
        return reply(200, pending ? { media_id_string: MEDIA_ID, processing_info: { state: 'pending', check_after_secs: 1 } }
          : { media_id_string: MEDIA_ID, size: 1 });
      }
      if (command === 'STATUS') {
        statusPolls += 1;
        if (f.has('xStatusFailed'))
          return reply(200, { processing_info: { state: 'failed', error: { message: 'Unsupported video codec' } } });
        if (f.has('xPending') || statusPolls < 2) return reply(200, { processing_info: { state: 'in_progress' } });
        return reply(200, { processing_info: { state: 'succeeded' } });
      }
      return reply(400, { error: 'unknown command' });
    }
    if (req.method === 'POST' && path === '/2/tweets')
      return reply(201, { data: { id: '1445880548472328192', text: JSON.parse(body).text } });
    // ----- the share service
    const cookie = req.headers.cookie || '';
    const session = cookie.replace(/^__Secure-better-auth\.session_token=/, '');
    if (path === '/api/auth/desktop-exchange') {
      if (f.has('exchange500')) return reply(500, 'exchange broke');
      const token = JSON.parse(body).token;
      return token === SHARE.desktop ? reply(200, { token: SHARE.session }) : reply(401, 'unknown desktop token');
    }
    if (path.startsWith('/api/') && session !== SHARE.session) return reply(401, 'no session');
    if (req.method === 'POST' && path === '/api/upload')
      return reply(200, { presignedUrl: `https://127.0.0.1:${port}/bucket/object-1?X-Sig=abc`, videoUrl: 'https://cdn.example/object-1', key: 'object-1' });
    if (req.method === 'PUT' && path === '/bucket/object-1')
      return f.has('transfer403') ? reply(403, '<Error>AccessDenied</Error>') : reply(200, '');
    if (req.method === 'POST' && path === '/api/upload/abort') return reply(200, { aborted: true });
    if (req.method === 'POST' && path === '/api/videos')
      return f.has('video500') ? reply(500, 'no video') : reply(200, { id: 'vid 7/x' });
    if (req.method === 'POST' && path === '/api/share')
      return f.has('share500') ? reply(500, 'mail is down') : reply(200, { shareLink: 'https://share.example/s/abc' });
    if (req.method === 'DELETE' && path.startsWith('/api/videos/')) return reply(200, { deleted: true });
    return reply(404, 'not here');
  }

  server.listen(0, '127.0.0.1', () => {
    port = server.address().port;
    console.log(`listening ${port}`);
  });
  process.on('SIGTERM', () => server.close(() => process.exit(0)));
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
