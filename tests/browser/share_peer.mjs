// The share service for the browser tests: the publishing peer of
// tests/peers over https on 127.0.0.1 with a certificate made for the run,
// and a stand-in browser opener ("xdg-open") that notes the page it was
// asked to open.
import { spawn, execFile } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const run = promisify(execFile);
const peerScript = fileURLToPath(new URL('../peers/publish-peer.js', import.meta.url));

export class SharePeer {
  async start() {
    this.dir = mkdtempSync(join(tmpdir(), 'corv-share-peer-'));
    this.cert = join(this.dir, 'cert.pem');
    this.log = join(this.dir, 'peer.log');
    this.opened = join(this.dir, 'opened');
    await run('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
      '-keyout', join(this.dir, 'key.pem'), '-out', this.cert, '-days', '1', '-subj', '/CN=127.0.0.1', '-addext',
      'subjectAltName=IP:127.0.0.1'], { timeout: 30000 });
    this.child = spawn('node', [peerScript, '--cert', this.cert, '--key', join(this.dir, 'key.pem'), '--log', this.log],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    const port = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the publishing peer did not start within 30 s')), 30000);
      let out = '';
      this.child.stdout.on('data', (d) => {
        out += d;
        const m = /^listening (\d+)\n/.exec(out);
        if (m) {
          clearTimeout(timer);
          resolve(m[1]);
        }
      });
      this.child.on('exit', () => reject(new Error('the publishing peer ended')));
    });
    this.base = `https://127.0.0.1:${port}`;
    this.bin = join(this.dir, 'bin');
    mkdirSync(this.bin);
    writeFileSync(join(this.bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${this.opened}'\n`);
    chmodSync(join(this.bin, 'xdg-open'), 0o700);
  }

  // What the programs of the test need to reach it.
  env() {
    return { CORVANTA_CA_FILE: this.cert, PATH: `${this.bin}:${process.env.PATH}` };
  }

  openedPages() {
    try {
      return readFileSync(this.opened, 'utf8').split('\n').filter(Boolean);
    } catch {
      return [];
    }
  }

  requests() {
    try {
      return readFileSync(this.log, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
    } catch {
      return [];
    }
  }

  stop() {
    this.child?.kill('SIGTERM');
    if (this.dir) rmSync(this.dir, { recursive: true, force: true });
  }
}

