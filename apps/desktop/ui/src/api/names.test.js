// Every command the page's wrappers call exists in the program.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

function calledNames() {
  const names = new Set();
  for (const file of readdirSync(here).filter((f) => f.endsWith('.js') && !f.endsWith('.test.js'))) {
    for (const m of readFileSync(join(here, file), 'utf8').matchAll(/invoke\('([^']+)'/g)) names.add(m[1]);
  }
  return [...names].filter((n) => !n.startsWith('plugin:'));
}

test('the program knows every command the page calls', { skip: !process.env.CORVANTA_BIN }, () => {
  const home = mkdtempSync(join(tmpdir(), 'corv-page-names-'));
  try {
    const names = calledNames();
    assert.ok(names.includes('update_feed') && names.includes('studio_catalog'));
    for (const name of names) {
      let out;
      try {
        out = execFileSync(process.env.CORVANTA_BIN, ['invoke', name, '{}'], {
          encoding: 'utf8',
          stdio: ['ignore', 'pipe', 'ignore'],
          // Nothing leaves this machine: the feed is an address where nothing listens.
          env: { ...process.env, CORVANTA_HOME: home, CORVANTA_UPDATE_ENDPOINTS: 'http://127.0.0.1:1/latest.json' },
          timeout: 30000,
        });
      } catch (e) {
        out = String(e.stdout ?? '');
      }
      assert.doesNotMatch(out, /^"Command .* not found"$/m, name);
    }
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});
