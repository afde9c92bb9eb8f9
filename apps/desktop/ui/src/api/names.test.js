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

// One "repl" answers a line per command (a program start per command takes
// minutes under the sanitizer); a command that ends the program ends its
// repl, and the next one takes the rest.
function answers(names, home) {
  const out = [];
  while (out.length < names.length) {
    const rest = names.slice(out.length);
    const text = execFileSync(process.env.CORVANTA_BIN, ['repl'], {
      encoding: 'utf8',
      input: rest.map((name) => `${name} {}\n`).join(''),
      stdio: ['pipe', 'pipe', 'ignore'],
      // Nothing leaves this machine: the feed is an address where nothing listens.
      env: { ...process.env, CORVANTA_HOME: home, CORVANTA_UPDATE_ENDPOINTS: 'http://127.0.0.1:1/latest.json' },
      timeout: 120000,
    });
    const got = text.split('\n').filter((line) => line.startsWith('{"ok":'));
    assert.ok(got.length > 0, `no answer to ${rest[0]}`);
    out.push(...got.slice(0, rest.length).map((line) => JSON.parse(line)));
  }
  return out;
}

test('the program knows every command the page calls', { skip: !process.env.CORVANTA_BIN }, () => {
  const home = mkdtempSync(join(tmpdir(), 'corv-page-names-'));
  try {
    const names = calledNames();
    assert.ok(names.includes('update_feed') && names.includes('studio_catalog'));
    const got = answers(names, home);
    names.forEach((name, i) => assert.notEqual(got[i].error, `Command ${name} not found`, name));
    // The table's own refusal, so the check above can fail.
    assert.deepEqual(answers(['no_such_command'], home), [{ ok: false, error: 'Command no_such_command not found' }]);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});
