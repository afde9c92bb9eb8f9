// Bundles the page into OUT_DIR (first argument): index.html, and the script
// modules, the style sheet and the fonts under assets/ with a content digest
// in their names. The second argument is the first update feed address, which
// the page shows before any check. The brand images under brand/ are made by
// the program's build and left in place here; the bridge script the program
// injects into every page is copied to bridge/page-bridge.js.
import * as esbuild from 'esbuild';
import { copyFile, mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
if (!process.argv[2]) {
  console.error('usage: node build.mjs OUT_DIR [FIRST_FEED]');
  process.exit(2);
}
const outDir = resolve(process.argv[2]);
const firstFeed = process.argv[3] ?? '';
const assetsDir = join(outDir, 'assets');

const common = {
  bundle: true,
  minify: true,
  target: 'es2022',
  outdir: assetsDir,
  entryNames: '[name]-[hash]',
  metafile: true,
  logLevel: 'warning',
  legalComments: 'none',
  absWorkingDir: here,
  loader: { '.woff2': 'file' },
  assetNames: '[name]-[hash]',
};

// The file name esbuild chose for one entry of a build, as a page path.
// (A style sheet is the cssBundle of its entry's script.)
function outputFor(meta, entry, ext) {
  for (const [file, out] of Object.entries(meta.outputs)) {
    if (out.entryPoint !== entry) continue;
    const chosen = ext === '.css' ? out.cssBundle : file;
    if (chosen && chosen.endsWith(ext)) return `/assets/${basename(chosen)}`;
  }
  throw new Error(`no ${ext} output for ${entry}`);
}

await rm(assetsDir, { recursive: true, force: true });
await rm(join(outDir, 'index.html'), { force: true });
await rm(join(outDir, 'bridge'), { recursive: true, force: true });
await mkdir(assetsDir, { recursive: true });

// The boot script is classic (not a module) so it runs before the entry
// module is fetched and can report that module's load failure.
const boot = await esbuild.build({ ...common, entryPoints: { boot: join(here, 'src/boot.js') }, format: 'iife' });
const main = await esbuild.build({
  ...common,
  entryPoints: { main: join(here, 'src/main.jsx') },
  format: 'esm',
  splitting: true,
  chunkNames: '[name]-[hash]',
  jsx: 'automatic',
  jsxImportSource: 'preact',
  define: { __CORVANTA_FIRST_FEED__: JSON.stringify(firstFeed) },
});

const rel = (p) => p.replace(/\\/g, '/');
const names = {
  BOOT_JS: outputFor(boot.metafile, rel(`src/boot.js`), '.js'),
  MAIN_JS: outputFor(main.metafile, rel(`src/main.jsx`), '.js'),
  MAIN_CSS: outputFor(main.metafile, rel(`src/main.jsx`), '.css'),
};
// The frame and the modules every window shares load early, beside the entry.
const preload = Object.entries(main.metafile.outputs)
  .filter(([file, out]) => file.endsWith('.js') && out.entryPoint !== 'src/main.jsx' && !/prompter/.test(out.entryPoint ?? ''))
  .map(([file]) => `<link rel="modulepreload" href="/assets/${basename(file)}" />`)
  .join('\n    ');
names.PRELOAD = preload;
let html = await readFile(join(here, 'src/index.html'), 'utf8');
for (const [key, value] of Object.entries(names)) html = html.replaceAll(`%${key}%`, value);
await writeFile(join(outDir, 'index.html'), html);

// The bridge script is injected by the program before the page runs, so it
// travels beside the bundle as it is written, outside it.
await mkdir(join(outDir, 'bridge'), { recursive: true });
await copyFile(join(here, 'src/injected/page_bridge.js'), join(outDir, 'bridge/page-bridge.js'));
