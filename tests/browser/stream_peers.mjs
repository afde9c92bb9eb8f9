// The live-stream peers for the browser tests: nginx with its RTMP module on
// a free port of 127.0.0.1, the WHIP endpoint of tests/peers, and a stand-in
// for the LiveKit tool (`lk`) on PATH that records its arguments and answers
// what the test planned.
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const whipScript = fileURLToPath(new URL('../peers/whip-peer.js', import.meta.url));

// Records its arguments, one per line with each call closed by "--", then
// prints NAME.out, NAME.err and exits with NAME.exit, where NAME is the
// subcommand ("list-id" for "list --id").
const LK_STUB = `#!/bin/sh
d=$(dirname "$0")
printf '%s\\n' "$@" -- >> "$d/lk.args"
name=$2
[ "$2 $3" = "list --id" ] && name=list-id
[ -f "$d/$name.out" ] && cat "$d/$name.out"
[ -f "$d/$name.err" ] && cat "$d/$name.err" >&2
exit $(cat "$d/$name.exit" 2>/dev/null || echo 0)
`;

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function listening(port) {
  return new Promise((resolve) => {
    const socket = connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

async function waitListening(port, what) {
  const end = Date.now() + 15000;
  while (!(await listening(port))) {
    if (Date.now() > end) throw new Error(`${what} did not listen on ${port} within 15 s`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

export class StreamPeers {
  async start() {
    this.dir = mkdtempSync(join(tmpdir(), 'corv-stream-peers-'));
    this.bin = join(this.dir, 'bin');
    mkdirSync(this.bin);
    writeFileSync(join(this.bin, 'lk'), LK_STUB);
    chmodSync(join(this.bin, 'lk'), 0o755);

    this.rtmpPort = await freePort();
    const prefix = join(this.dir, 'nginx');
    mkdirSync(join(prefix, 'logs'), { recursive: true });
    writeFileSync(join(prefix, 'nginx.conf'), `load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;
daemon off;
master_process off;
pid ${prefix}/nginx.pid;
error_log ${prefix}/logs/error.log info;
events {}
rtmp { server { listen 127.0.0.1:${this.rtmpPort}; application live { live on; } } }
`);
    this.nginxLog = join(prefix, 'logs', 'error.log');
    this.nginx = spawn('nginx', ['-p', prefix, '-c', join(prefix, 'nginx.conf'), '-e', this.nginxLog], { stdio: 'ignore' });
    await waitListening(this.rtmpPort, 'nginx');

    this.whipLog = join(this.dir, 'whip.log');
    this.whip = spawn('node', [whipScript, '--log', this.whipLog], { stdio: ['ignore', 'pipe', 'inherit'] });
    const port = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the WHIP peer did not start within 15 s')), 15000);
      let out = '';
      this.whip.stdout.on('data', (d) => {
        out += d;
        const m = /^listening (\d+)\n/.exec(out);
        if (m) {
          clearTimeout(timer);
          resolve(m[1]);
        }
      });
      this.whip.on('exit', () => reject(new Error('the WHIP peer ended')));
    });
    this.whipBase = `http://127.0.0.1:${port}`;
    this.closedPort = await freePort();
  }

  rtmpAddress(app = 'live') {
    return `rtmp://127.0.0.1:${this.rtmpPort}/${app}`;
  }

  whipRequests() {
    try {
      return readFileSync(this.whipLog, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
    } catch {
      return [];
    }
  }

  rtmpLog() {
    try {
      return readFileSync(this.nginxLog, 'utf8');
    } catch {
      return '';
    }
  }

  planLk(name, out, exitCode = 0, err = '') {
    writeFileSync(join(this.bin, `${name}.out`), out);
    writeFileSync(join(this.bin, `${name}.err`), err);
    writeFileSync(join(this.bin, `${name}.exit`), String(exitCode));
  }

  lkCalls() {
    try {
      return readFileSync(join(this.bin, 'lk.args'), 'utf8').split('--\n').filter(Boolean).map((c) => c.trimEnd().split('\n'));
    } catch {
      return [];
    }
  }

  // Takes the tool away (or brings it back), as on a machine without it.
  setLkInstalled(on) {
    const tool = join(this.bin, 'lk');
    const away = join(this.bin, 'lk.away');
    if (on && existsSync(away)) renameSync(away, tool);
    if (!on && existsSync(tool)) renameSync(tool, away);
  }

  stop() {
    this.nginx?.kill('SIGTERM');
    this.whip?.kill('SIGTERM');
    if (this.dir) rmSync(this.dir, { recursive: true, force: true });
  }
}
