// The page in headless Chromium: how long a chosen 16 MB MAT takes until it is
// drawn, and a 2,000-texture GOB until it is listed and until its first
// screen of thumbnails is drawn. Run by bench/web_vs_native.sh:
//   node bench/web_page_timing.mjs build/web MAT16 GOB2000
import { createRequire } from 'node:module';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = join(dirname(fileURLToPath(import.meta.url)), '..', 'web');
const { chromium } = createRequire(join(web, 'package.json'))('playwright-core');
const { serve } = await import(join(web, 'tests', 'server.mjs'));
const [dir, mat, gob] = process.argv.slice(2).map((p) => resolve(p));

const { server, url } = await serve(dir);
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--headless', '--disable-gpu', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--no-first-run'],
});
const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
await page.goto(url);
await page.evaluate(() => window.veldoReady);
// The page names the texture in its status once the texture is drawn.
const best = [];
for (let round = 0; round < 5; ++round) {
  const start = Date.now();
  await page.setInputFiles('#file', mat);
  await page.waitForFunction((name) => document.getElementById('status').textContent.startsWith(name + ':'),
                             basename(mat));
  best.push(Date.now() - start);
  await page.evaluate(() => (document.getElementById('status').textContent = ''));
}
console.log(`16 MB MAT chosen until drawn (best of 5)\t${Math.min(...best)} ms`);
// The GOB three times, each time as if new (the page forgets the last
// listing first): the best of the rounds.
const rounds = [];
for (let round = 0; round < 3; ++round) {
  await page.evaluate(() => {
    document.getElementById('container-count').textContent = '';
    document.getElementById('grid-rows').replaceChildren();
  });
  const start = Date.now();
  await page.setInputFiles('#file', gob);
  // Listed: the count shown and the first row of tiles made (the grid makes
  // the tiles of the rows on screen only).
  await page.waitForFunction(() => document.getElementById('container-count').textContent.startsWith('2000 ') &&
                                   document.querySelector('#grid .tile'));
  const listed = Date.now() - start;
  await page.waitForFunction(() => {
    const grid = document.getElementById('grid').getBoundingClientRect();
    const onScreen = [...document.querySelectorAll('#grid .tile')].filter((t) => {
      const r = t.getBoundingClientRect();
      return r.bottom > grid.top && r.top < Math.min(grid.bottom, innerHeight);
    });
    return onScreen.length && onScreen.every((t) => t.classList.contains('drawn') || t.classList.contains('failed'));
  });
  rounds.push([listed, Date.now() - start]);
}
console.log(`2,000-texture GOB listed (best of 3)\t${Math.min(...rounds.map((r) => r[0]))} ms`);
console.log(`2,000-texture GOB, first screen of thumbnails drawn (best of 3)\t${Math.min(...rounds.map((r) => r[1]))} ms`);
await browser.close();
server.close();
