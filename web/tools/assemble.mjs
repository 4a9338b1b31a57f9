// Puts the page together: node web/tools/assemble.mjs MODULE_DIR OUT_DIR.
// Copies the page's files, the module (veldo.js, veldo.wasm), the npm
// libraries the page uses, and writes the service worker's file list.
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = join(dirname(fileURLToPath(import.meta.url)), '..');
const [moduleDir, out] = process.argv.slice(2);
rmSync(out, { recursive: true, force: true });
mkdirSync(join(out, 'lib'), { recursive: true });
for (const f of ['index.html', 'app.js', 'worker.js', 'style.css', 'manifest.webmanifest'])
  copyFileSync(join(web, f), join(out, f));
copyFileSync(join(web, '..', 'packaging', 'veldo.svg'), join(out, 'icon.svg'));
for (const f of ['veldo.js', 'veldo.wasm']) copyFileSync(join(moduleDir, f), join(out, f));
copyFileSync(join(web, 'node_modules', 'fflate', 'esm', 'browser.js'), join(out, 'lib', 'fflate.js'));

const files = [];
const walk = (dir) => {
  for (const name of readdirSync(dir).sort()) {
    const full = join(dir, name);
    if (statSync(full).isDirectory()) walk(full);
    else files.push(relative(out, full));
  }
};
walk(out);
const hash = createHash('sha256');
for (const f of files) hash.update(f).update(readFileSync(join(out, f)));
const sw = readFileSync(join(web, 'sw.js'), 'utf8')
  .replace('__VERSION__', 'veldo-' + hash.digest('hex').slice(0, 12))
  .replace('__FILES__', JSON.stringify(['./', ...files.map((f) => './' + f)]));
writeFileSync(join(out, 'sw.js'), sw);
