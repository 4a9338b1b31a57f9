// The web edition's tests: the built page (build/web) driven in headless
// Chromium as a user drives it, what it shows and downloads compared with what
// veldo-cli prints and writes for the same files.
//
//   node web/tests/run.mjs [--cli build/release/veldo-cli] [--web build/web] [--shots DIR] [FILTER]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync, cpSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';
import { unzipSync } from 'fflate';
import { chromium } from 'playwright-core';
import { serve } from './server.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const i = argv.indexOf(name);
  return i >= 0 ? argv.splice(i, 2)[1] : fallback;
};
const cliPath = resolve(option('--cli', join(repo, 'build/release/veldo-cli')));
const webDir = resolve(option('--web', join(repo, 'build/web')));
const shots = option('--shots', '');
const filter = argv[0] || '';
const samples = join(repo, 'samples');
const tmp = mkdtempSync(join(tmpdir(), 'veldo-web-'));

// ---- helpers -------------------------------------------------------------
function cli(...args) {
  return cliIn(tmp, ...args);
}
function cliIn(cwd, ...args) {
  return execFileSync(cliPath, args, { encoding: 'buffer', cwd, stdio: ['ignore', 'pipe', 'pipe'] }).toString();
}
function fresh(name) {
  const dir = join(tmp, name);
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  return dir;
}
function check(condition, message) {
  if (!condition) throw new Error(message);
}
function equalBytes(a, b, what) {
  a = Buffer.from(a);
  b = Buffer.from(b);
  check(a.equals(b), `${what}: ${a.length} bytes differ from the tool's ${b.length}`);
}

// A PNG as the tool writes them (8-bit indexed with an optional tRNS, RGB or
// RGBA, not interlaced) decoded to RGBA.
function decodePng(bytes) {
  let at = 8, width = 0, height = 0, type = 0, palette = null, trns = null;
  const idat = [];
  while (at < bytes.length) {
    const len = bytes.readUInt32BE(at), kind = bytes.toString('latin1', at + 4, at + 8), data = bytes.subarray(at + 8, at + 8 + len);
    if (kind === 'IHDR') [width, height, type] = [data.readUInt32BE(0), data.readUInt32BE(4), data[9]];
    if (kind === 'PLTE') palette = data;
    if (kind === 'tRNS') trns = data;
    if (kind === 'IDAT') idat.push(data);
    at += 12 + len;
  }
  const bpp = { 3: 1, 2: 3, 6: 4 }[type];
  check(bpp && bytes[24] === 8, `unexpected PNG kind ${type}`);
  const raw = inflateSync(Buffer.concat(idat)), stride = width * bpp, rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const f = raw[y * (stride + 1)], src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= bpp ? rows[y * stride + x - bpp] : 0, b = y ? rows[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y ? rows[(y - 1) * stride + x - bpp] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const pred = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][f];
      rows[y * stride + x] = (src[x] + pred) & 255;
    }
  }
  const rgba = new Uint8Array(width * height * 4), index = new Int16Array(width * height).fill(-1);
  for (let i = 0; i < width * height; ++i) {
    if (type === 3) {
      const k = rows[i];
      index[i] = k;
      rgba.set([palette[3 * k], palette[3 * k + 1], palette[3 * k + 2], trns && k < trns.length ? trns[k] : 255], 4 * i);
    } else {
      rgba.set([rows[i * bpp], rows[i * bpp + 1], rows[i * bpp + 2], bpp === 4 ? rows[i * bpp + 3] : 255], 4 * i);
    }
  }
  return { width, height, rgba, index };
}

// The canvas's pixels against a picture: alpha everywhere, colours where the
// pixel is not wholly clear.
function samePixels(shown, expected, what) {
  check(shown.width === expected.width && shown.height === expected.height,
        `${what}: shown ${shown.width}x${shown.height}, the tool's ${expected.width}x${expected.height}`);
  for (let i = 0; i < expected.width * expected.height; ++i) {
    const a = expected.rgba[4 * i + 3];
    const s = shown.data.slice(4 * i, 4 * i + 4), e = expected.rgba.slice(4 * i, 4 * i + 4);
    const differs = Math.abs(s[3] - a) > 0 || (a === 255 && (s[0] !== e[0] || s[1] !== e[1] || s[2] !== e[2]));
    check(!differs, `${what}: pixel ${i % expected.width},${Math.floor(i / expected.width)} shown ${[...s]}, the tool's ${[...e]}`);
  }
}

function filesBelow(dir, prefix = '') {
  const out = {};
  for (const name of readdirSync(dir).sort()) {
    const full = join(dir, name);
    if (statSync(full).isDirectory()) Object.assign(out, filesBelow(full, `${prefix}${name}/`));
    else out[prefix + name] = readFileSync(full);
  }
  return out;
}
function sameFileSets(got, want, what) {
  check(JSON.stringify(Object.keys(got).sort()) === JSON.stringify(Object.keys(want).sort()),
        `${what}: files ${Object.keys(got).sort()} against the tool's ${Object.keys(want).sort()}`);
  for (const name of Object.keys(want)) equalBytes(got[name], want[name], `${what}: ${name}`);
}


// The palette veldo-cli palette writes for a CMP (at byte offset of a
// container when given), lit to a level, as ACT bytes (r, g, b per entry).
function actOf(cmp, light, offset = 0) {
  const out = join(fresh('act'), 'p.act');
  cli('palette', cmp, '--offset', String(offset), '--light', String(light), '--out', out);
  return readFileSync(out);
}
// The colour table of an 8-bit BMP as r, g, b bytes.
function bmpPalette(path) {
  const b = readFileSync(path);
  const at = 14 + b.readUInt32LE(14), rgb = Buffer.alloc(768);
  for (let i = 0; i < 256; ++i) rgb.set([b[at + 4 * i + 2], b[at + 4 * i + 1], b[at + 4 * i]], 3 * i);
  return rgb;
}

// ---- the page ----------------------------------------------------------
const { server, url } = await serve(webDir);
const browser = await chromium.launch({
  executablePath: process.env.VELDO_CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--headless', '--disable-gpu', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--no-first-run'],
});

async function openPage(context) {
  context = context || (await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 900 } }));
  const page = await context.newPage();
  page.on('pageerror', (e) => console.log(`  page error: ${e.message}`));
  await page.goto(url);
  await page.evaluate(() => window.veldoReady);
  return page;
}
async function openFiles(page, ...paths) {
  await page.setInputFiles('#file', paths);
}
// Waits until every redraw the page started has drawn the texture, palette
// and light-level strip.
const settled = (page) => page.waitForFunction(() => document.body.dataset.view === 'ready');
// Waits until the page shows a texture whose status begins with name.
async function shown(page, name) {
  await page.waitForFunction((n) => document.getElementById('status').textContent.startsWith(n + ':'), name);
  await settled(page);
}
const canvas = (page, selector = '#texture') =>
  page.evaluate((s) => {
    const c = document.querySelector(s);
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height);
    return { width: c.width, height: c.height, data: [...d.data] };
  }, selector);
const text = (page, selector) => page.textContent(selector);
async function downloaded(page, click) {
  const [download] = await Promise.all([page.waitForEvent('download'), click()]);
  return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
}
async function shot(page, name) {
  if (shots) await page.screenshot({ path: join(shots, `${name}.png`), fullPage: true });
}

// A page showing wall8.mat, and the folder the tool exported it to as PNGs.
async function pageWithWall8(folder) {
  const page = await openPage();
  const out = fresh(folder);
  cli('export', join(samples, 'wall8.mat'), '--out', join(out, 'wall8.mat'), '--image-format', 'png');
  await openFiles(page, join(samples, 'wall8.mat'));
  await shown(page, 'wall8.mat');
  return { page, out };
}

// Sets the light level from 63 down with the slider's keys.
async function lightDownTo(page, level) {
  await page.focus('#light');
  for (let i = 63; i > level; --i) await page.keyboard.press('ArrowLeft');
  await page.waitForFunction((l) => document.getElementById('light-value').textContent === String(l), level);
  await settled(page);
}
// The PAL, ACT and GPL downloads, named stem.pal etc., are veldo-cli palette's
// files for cmp at a light level.
async function samePaletteDownloads(page, cmp, light, stem, out) {
  for (const kind of ['pal', 'act', 'gpl']) {
    const got = await downloaded(page, () => page.click(`[data-palette=${kind}]`));
    cli('palette', cmp, '--out', join(out, `${stem}.${kind}`), '--light', String(light));
    check(got.name === `${stem}.${kind}`, `palette download named ${got.name}`);
    equalBytes(got.bytes, readFileSync(join(out, `${stem}.${kind}`)), `${stem}.${kind} at light ${light}`);
  }
}

// ---- the cases -----------------------------------------------------------
const tests = [];
const test = (name, body) => tests.push({ name, body });

test('a MAT of every format: the header report is the tool\'s info, the canvas its exported cell', async () => {
  const page = await openPage();
  const out = fresh('formats');
  for (const name of ['wall8', 'floor16', 'glass1555', 'sky24', 'fade4444', 'flags5551', 'glow32', 'own_palette', 'solid']) {
    const mat = join(samples, `${name}.mat`);
    await openFiles(page, mat);
    await shown(page, `${name}.mat`);
    check((await text(page, '#report')) === cli('info', mat).replace(/\n$/, ''), `${name}: header report differs from info`);
    cli('export', mat, '--out', join(out, `${name}.mat`), '--image-format', 'png');
    samePixels(await canvas(page), decodePng(readFileSync(join(out, `${name}_Cell0.png`))), name);
  }
  await page.context().close();
});

test('the status names a texture only once the canvas shows it', async () => {
  const page = await openPage();
  // The canvas's size each time the status changes: a texture's name with the
  // size of the texture before it would mean the name came first.
  await page.evaluate(() => {
    window.statusSeen = [];
    new MutationObserver(() => {
      const c = document.getElementById('texture');
      window.statusSeen.push([document.getElementById('status').textContent.split(':')[0], c.width, c.height]);
    }).observe(document.getElementById('status'), { childList: true, characterData: true, subtree: true });
  });
  for (const name of ['wall8.mat', 'sky24.mat', 'floor16.mat']) {
    await openFiles(page, join(samples, name));
    await shown(page, name);
  }
  const seen = JSON.stringify((await page.evaluate(() => window.statusSeen)).filter(([name]) => name));
  check(seen === '[["wall8.mat",64,64],["sky24.mat",128,64],["floor16.mat",128,128]]', `status and canvas: ${seen}`);
  await page.context().close();
});

test('every cell and mip of wall8.mat is shown as the tool exports it; keys zoom and play', async () => {
  const { page, out } = await pageWithWall8('cells');
  for (const cell of [0, 1])
    for (const level of [0, 1, 2, 3]) {
      await page.selectOption('#cell', String(cell));
      await page.selectOption('#level', String(level));
      await settled(page);
      const expected = decodePng(readFileSync(join(out, `wall8_Cell${cell}${level ? `_Mip${level - 1}` : ''}.png`)));
      await page.waitForFunction((w) => document.getElementById('texture').width === w, expected.width);
      samePixels(await canvas(page), expected, `cell ${cell} level ${level}`);
    }
  await page.selectOption('#level', '0');
  await page.click('#view');
  await page.keyboard.press('0');
  check((await text(page, '#zoom')) === '100%', 'key 0 sets 100%');
  await page.keyboard.press('+');
  check((await text(page, '#zoom')) === '200%', 'key + zooms to 200%');
  const css = await page.$eval('#texture', (c) => [c.style.width, c.style.imageRendering]);
  check(css[0] === '128px' && css[1] === 'pixelated', `200% draws 128 crisp pixels wide, got ${css}`);
  await page.keyboard.press('-');
  await page.keyboard.press('-');
  check((await text(page, '#zoom')) === '50%', 'key - twice zooms to 50%');
  await page.keyboard.press('f');
  check((await text(page, '#zoom')) !== '50%', 'F fits the view');
  await page.selectOption('#cell', '0');
  await page.keyboard.press('p');
  await page.waitForFunction(() => document.getElementById('cell').value === '1');
  await page.keyboard.press('p');
  await page.context().close();
});

test('the pixel readout gives the stored index and 16-bit word', async () => {
  const { page, out } = await pageWithWall8('readout');
  const wall = decodePng(readFileSync(join(out, 'wall8_Cell0.png')));
  await page.click('#view');
  await page.keyboard.press('0');
  const box = await page.locator('#texture').boundingBox();
  await page.mouse.move(Math.ceil(box.x) + 5, Math.ceil(box.y) + 9);
  await page.waitForFunction(() => document.getElementById('readout').textContent.includes('(5, 9)'));
  const i = 9 * wall.width + 5;
  const rgb = [...wall.rgba.slice(4 * i, 4 * i + 3)].join(', ');
  const readout = await text(page, '#readout');
  check(readout.startsWith(`RGBA: ${rgb}, -1  Index: ${wall.index[i]}  (5, 9)`), `readout ${readout}`);
  // floor16.mat stores RGB565 words: pixel 0,0 of the tool's export widened.
  await openFiles(page, join(samples, 'floor16.mat'));
  await shown(page, 'floor16.mat');
  await page.keyboard.press('0');
  const floorBox = await page.locator('#texture').boundingBox();
  await page.mouse.move(Math.ceil(floorBox.x), Math.ceil(floorBox.y));
  await page.waitForFunction(() => document.getElementById('readout').textContent.includes('(0, 0)'));
  check(/^RGBA: \d+, \d+, \d+, -1 \(0x[0-9A-F]{4}\)  Index: -1/.test(await text(page, '#readout')), 'a 16-bit word is shown');
  await page.context().close();
});

test('a CMP opened with the texture colours it; the light level and the palette downloads match the tool', async () => {
  const page = await openPage();
  const out = fresh('cmp');
  const cmp = join(samples, 'default.cmp');
  await openFiles(page, cmp, join(samples, 'wall8.mat'));
  await shown(page, 'wall8.mat');
  check((await text(page, '#cmp-name')) === 'default.cmp', 'the CMP is the colour map');
  cli('export', join(samples, 'wall8.mat'), '--out', join(out, 'wall8.mat'), '--cmp', cmp, '--image-format', 'png');
  const wall = decodePng(readFileSync(join(out, 'wall8_Cell0.png')));
  samePixels(await canvas(page), wall, 'wall8 in default.cmp');
  // Light level 20 through the slider's keys: the palette is the tool's palette at level 20.
  await lightDownTo(page, 20);
  await samePaletteDownloads(page, cmp, 20, 'default', out);
  const act = readFileSync(join(out, 'default.act'));
  const lit = { ...wall, rgba: new Uint8Array(wall.rgba) };
  for (let i = 0; i < wall.index.length; ++i) lit.rgba.set([act[3 * wall.index[i]], act[3 * wall.index[i] + 1], act[3 * wall.index[i] + 2]], 4 * i);
  samePixels(await canvas(page), lit, 'wall8 at light 20');
  const grid = await canvas(page, '#palette');
  const entry = 37, at = ((Math.floor(entry / 16) * 16 + 8) * 256 + (entry % 16) * 16 + 8) * 4;
  check(JSON.stringify(grid.data.slice(at, at + 3)) === JSON.stringify([...act.subarray(3 * entry, 3 * entry + 3)]), 'palette grid entry 37 at light 20');
  await page.context().close();
});

test('downloads of a MAT: Save MAT and the texture script ZIPs are the tool\'s files', async () => {
  const page = await openPage();
  for (const name of ['wall8', 'glass1555']) {
    const mat = join(samples, `${name}.mat`);
    await openFiles(page, mat);
    await shown(page, `${name}.mat`);
    const saved = await downloaded(page, () => page.click('#save-mat'));
    cli('resave', mat, '--out', join(fresh('resave'), 'x.mat'));
    equalBytes(saved.bytes, readFileSync(join(tmp, 'resave', 'x.mat')), `${name} saved`);
    for (const [button, kind] of [['#save-script', 'bmp'], ['#save-script-png', 'png']]) {
      const zip = await downloaded(page, () => page.click(button));
      const dir = fresh(`export-${kind}`);
      cli('export', mat, '--out', join(dir, `${name}.mat`), '--image-format', kind);
      check(zip.name === `${name}.zip`, `zip named ${zip.name}`);
      sameFileSets(unzipSync(zip.bytes), filesBelow(dir), `${name} script with ${kind}s`);
    }
  }
  await page.context().close();
});

test('a texture script opened with its pictures shows the texture the tool builds', async () => {
  const page = await openPage();
  const dir = fresh('script');
  cli('export', join(samples, 'wall8.mat'), '--out', join(dir, 'wall8.mat'));
  await openFiles(page, ...readdirSync(dir).map((f) => join(dir, f)));
  await shown(page, 'wall8.veldos');
  cli('build', join(dir, 'wall8.veldos'), '--out', join(dir, 'built.mat'));
  check((await text(page, '#report')) === cli('info', join(dir, 'built.mat')).replace(/\n$/, ''), 'script report');
  cli('export', join(dir, 'built.mat'), '--image-format', 'png');
  samePixels(await canvas(page), decodePng(readFileSync(join(dir, 'built_Cell0.png'))), 'script cell 0');
  await page.context().close();
});

test('a container: the grid lists its MATs with thumbnails, filters, opens each in its level\'s colour map, downloads all', async () => {
  const page = await openPage();
  const gob = join(samples, 'level.gob');
  await openFiles(page, gob);
  const names = cli('list', gob).trim().split('\n').map((l) => l.split('\t'));
  await page.waitForFunction((n) => document.querySelectorAll('#grid .tile.drawn').length === n, names.length);
  const tiles = await page.$$eval('#grid .tile', (ts) => ts.map((t) => [t.dataset.name, t.dataset.pos, t.querySelector('small').textContent]));
  check(JSON.stringify(tiles.map((t) => t.slice(0, 2))) === JSON.stringify(names), `tiles ${tiles}`);
  check(tiles[0][2] === '64 x 64, 8-bit INDEXED', `tile detail ${tiles[0][2]}`);
  await shot(page, 'grid');
  await page.fill('#filter', 'FLOOR');
  check((await page.$$eval('#grid .tile:not([hidden])', (ts) => ts.map((t) => t.dataset.name))).join() === 'mat\\16floor.mat', 'filter');
  await page.fill('#filter', '');
  const dir = fresh('extract');
  cpSync(gob, join(dir, 'level.gob'));
  cli('extract', join(dir, 'level.gob'));
  for (const [name, pos] of names) {
    await page.click(`#grid .tile[data-pos="${pos}"]`);
    const base = name.split('\\').pop();
    await shown(page, `${name} in level.gob`);
    check((await text(page, '#report')) === cli('info', gob, '--offset', pos).replace(/\n$/, ''), `${name} report`);
    const bmp = join(dir, base.replace(/\.mat$/, '_Cell0.bmp'));
    const png = join(dir, 'cell.png');
    cli('convert', bmp, png, '--format', 'RGBA8888');
    samePixels(await canvas(page), decodePng(readFileSync(png)), `${name} in its level's colours`);
    // 64 x 64 textures fit their thumbnails as they are.
    samePixels(await canvas(page, `#grid .tile[data-pos="${pos}"] canvas`), decodePng(readFileSync(png)), `${name}'s thumbnail`);
    rmSync(png);
  }
  rmSync(join(dir, 'level.gob'));
  const zip = await downloaded(page, () => page.click('#extract-all'));
  check(zip.name === 'level.zip', `zip named ${zip.name}`);
  sameFileSets(unzipSync(zip.bytes), filesBelow(dir), 'download all');
  await page.context().close();
});

test('a container of 400 textures: only the rows on screen are made; scrolling and the filter reach every entry', async () => {
  const page = await openPage();
  const dir = fresh('big');
  mkdirSync(join(dir, 'big', 'mat'), { recursive: true });
  const name = (i) => `t${String(i).padStart(3, '0')}.mat`;
  for (let i = 0; i < 400; ++i) cpSync(join(samples, 'wall8.mat'), join(dir, 'big', 'mat', name(i)));
  cli('pack', join(dir, 'big'), join(dir, 'big.gob'));
  await openFiles(page, join(dir, 'big.gob'));
  await page.waitForFunction(() => document.getElementById('container-count').textContent === '400 texture(s)');
  await page.waitForFunction(() => document.querySelector('#grid .tile.drawn'));
  // 1280 pixels wide and 60% of 900 high: 9 tiles a row, 4 or 5 rows, a row either side.
  const made = await page.$$eval('#grid .tile', (ts) => ts.length);
  check(made > 0 && made <= 9 * 7, `${made} tiles made for 400 entries`);
  await page.$eval('#grid', (g) => (g.scrollTop = g.scrollHeight));
  await page.waitForSelector('#grid .tile.drawn[data-name="mat\\\\t399.mat"]');
  check((await text(page, '#grid .tile[data-name="mat\\\\t399.mat"] small')) === '64 x 64, 8-bit INDEXED', 'the last tile drawn');
  await page.fill('#filter', 'T25');
  const filtered = await page.$$eval('#grid .tile', (ts) => ts.map((t) => t.dataset.name).join());
  check(filtered === [...Array(10).keys()].map((i) => `mat\\t25${i}.mat`).join(), `filtered: ${filtered}`);
  await page.click('#grid .tile[data-name="mat\\\\t257.mat"]');
  await shown(page, 'mat\\t257.mat in big.gob');
  // A container packed from a folder of MATs has no level colour maps: its
  // 8-bit textures are shown in the built-in one (as extract writes them), and the name says so.
  check((await text(page, '#cmp-name')) === 'built-in (big.gob has no dflt.cmp)', `colour map ${await text(page, '#cmp-name')}`);
  cli('export', join(samples, 'wall8.mat'), '--out', join(dir, 'wall8.mat'), '--image-format', 'png');
  samePixels(await canvas(page), decodePng(readFileSync(join(dir, 'wall8_Cell0.png'))), 't257 in the built-in colour map');
  await page.context().close();
});

test('pictures to a MAT: the convert choices give the tool\'s MAT and PSNR lines', async () => {
  const page = await openPage();
  const dir = fresh('convert');
  cli('export', join(samples, 'glow32.mat'), '--out', join(dir, 'glow.mat'), '--image-format', 'png');
  cli('export', join(samples, 'sky24.mat'), '--out', join(dir, 'sky.mat'));
  const cases = [
    { inputs: ['glow_Cell0.png'], format: 'INDEXT', dither: 'fs', metric: 'oklab', mips: '2', exclude: '0-15' },
    { inputs: ['sky_Cell0.bmp'], format: 'RGB565', dither: 'ordered', metric: 'rgb', mips: '1', exclude: '' },
    // OkLab's roots and the sRGB curve the same to the last bit as the tool's
    // (the C libraries' pow and cbrt are not).
    { inputs: ['sky_Cell0.bmp'], format: 'INDEXT', dither: 'fs', metric: 'oklab', mips: '2', exclude: '' },
    { inputs: ['glow_Cell0.png', 'glow_Cell0.png'], format: 'RGBA4444', dither: 'none', metric: 'rgb', mips: '0', exclude: '' },
  ];
  const cmp = join(dir, 'default.cmp');
  cpSync(join(samples, 'default.cmp'), cmp);
  for (const c of cases) {
    await openFiles(page, cmp, ...c.inputs.map((f) => join(dir, f)));
    await page.waitForSelector('#convert:not([hidden])');
    await page.selectOption('#convert-format', c.format);
    await page.selectOption('#convert-dither', c.dither);
    await page.selectOption('#convert-metric', c.metric);
    await page.fill('#convert-mips', c.mips);
    await page.fill('#convert-exclude', c.exclude);
    const got = await downloaded(page, () => page.click('#convert-run'));
    // The tool run on the same names in their folder: the page's log names
    // the user's files as they do, never where the page keeps them.
    const out = c.inputs[0].replace(/\.\w+$/, '.mat');
    check(got.name === out, `converted MAT named ${got.name}`);
    const args = ['convert', ...c.inputs, out, '--format', c.format,
                  '--dither', c.dither, '--metric', c.metric, '--mips', c.mips, '--cmp', 'default.cmp'];
    if (c.exclude) args.push('--exclude', c.exclude);
    const log = cliIn(dir, ...args);
    equalBytes(got.bytes, readFileSync(join(dir, out)), `convert to ${c.format}`);
    check((await text(page, '#convert-log')) === log.replace(/\n$/, ''), `log ${await text(page, '#convert-log')}`);
  }
  await shot(page, 'conversion');
  await page.context().close();
});

// The strip's layout: eight levels a row, each 36 x 48 pixels of the canvas,
// its picture (at most 32 x 32) 2 pixels in from its corner.
const stripTile = (level) => ({ x: (level % 8) * 36 + 2, y: Math.floor(level / 8) * 48 + 2 });
function stripPicture(strip, level, width, height) {
  const { x, y } = stripTile(level), data = [];
  for (let row = 0; row < height; ++row)
    data.push(...strip.data.slice(((y + row) * strip.width + x) * 4, ((y + row) * strip.width + x + width) * 4));
  return { width, height, data };
}
// A picture of palette indices lit by an ACT palette, opaque.
function litIndices(index, width, act, pick = (x, y) => y * width + x, w = width, h = index.length / width) {
  const rgba = new Uint8Array(w * h * 4);
  for (let y = 0; y < h; ++y)
    for (let x = 0; x < w; ++x) {
      const k = index[pick(x, y)];
      rgba.set([act[3 * k], act[3 * k + 1], act[3 * k + 2], 255], 4 * (y * w + x));
    }
  return { width: w, height: h, rgba };
}

test('the light-level strip shows the shown cell at each of the 64 levels; a click on one sets it', async () => {
  const { page, out } = await pageWithWall8('strip');
  const cmp = join(samples, 'default.cmp'); // the built-in colour map as a CMP file
  // A 64 x 64 cell is sampled to 32 x 32: tile pixel (x, y) is texel (2x, 2y).
  const half = (x, y) => 2 * y * 64 + 2 * x;
  for (const [cell, levels] of [[0, [0, 20, 63]], [1, [5, 63]]]) {
    await page.selectOption('#cell', String(cell));
    await settled(page);
    const index = decodePng(readFileSync(join(out, `wall8_Cell${cell}.png`))).index;
    const strip = await canvas(page, '#strip');
    for (const level of levels)
      samePixels(stripPicture(strip, level, 32, 32), litIndices(index, 64, actOf(cmp, level), half, 32, 32),
                 `cell ${cell} at light ${level} in the strip`);
  }
  // The darkest level of the default colour map is black from index 32 up.
  const strip = await canvas(page, '#strip');
  const { x, y } = stripTile(0);
  const cell1 = decodePng(readFileSync(join(out, 'wall8_Cell1.png'))).index;
  check(cell1[0] >= 32 && JSON.stringify(strip.data.slice((y * 288 + x) * 4, (y * 288 + x) * 4 + 4)) === '[0,0,0,255]',
        'level 0, texel 0 of cell 1 is black');
  // A click on level 20's tile shows the cell at level 20.
  await page.click('#strip', { position: { x: stripTile(20).x + 10, y: stripTile(20).y + 10 } });
  await page.waitForFunction(() => document.getElementById('light-value').textContent === '20');
  await settled(page);
  samePixels(await canvas(page), litIndices(cell1, 64, actOf(cmp, 20)), 'cell 1 at light 20 after a click');
  await shot(page, 'strip');
  // A texture of another depth has no light levels.
  await openFiles(page, join(samples, 'sky24.mat'));
  await shown(page, 'sky24.mat');
  check((await text(page, '#strip-note')) === 'Light levels apply to 8-bit textures only.', 'note for a 24-bit texture');
  check((await canvas(page, '#strip')).data.every((v) => v === 0), 'the strip is cleared for a 24-bit texture');
  await page.context().close();
});

test('palette downloads: the palette the view uses, built-in, level colour map or own, at the light shown', async () => {
  const page = await openPage();
  const out = fresh('palettes');
  const cmp = join(samples, 'default.cmp');
  // The built-in colour map at light 20 is default.cmp's.
  await openFiles(page, join(samples, 'wall8.mat'));
  await shown(page, 'wall8.mat');
  await lightDownTo(page, 20);
  await samePaletteDownloads(page, cmp, 20, 'built-in', out);
  // A container's texture: its level's colour map, from the container.
  const gob = join(samples, 'level.gob');
  await openFiles(page, gob);
  await page.click('#grid .tile[data-pos="696"]'); // mat\01wall.mat, level 01
  await shown(page, 'mat\\01wall.mat in level.gob');
  check((await text(page, '#cmp-name')) === '01narsh.cmp', 'the level colour map is named');
  let got = await downloaded(page, () => page.click('[data-palette=act]'));
  check(got.name === '01narsh.act', `level palette named ${got.name}`);
  equalBytes(got.bytes, actOf(gob, 20, 38940), '01narsh.cmp of level.gob at light 20'); // list --ext .cmp gives 38940
  // A texture with its own palette: that palette (the default light table
  // leaves level 63 as it is).
  await openFiles(page, join(samples, 'own_palette.mat'));
  await shown(page, 'own_palette.mat');
  await page.fill('#light', '63');
  await settled(page);
  cli('export', join(samples, 'own_palette.mat'), '--out', join(out, 'own.mat'));
  got = await downloaded(page, () => page.click('[data-palette=act]'));
  check(got.name === 'own_palette_palette.act', `own palette named ${got.name}`);
  equalBytes(got.bytes, bmpPalette(join(out, 'own_Cell0.bmp')), 'own palette');
  // Textures of other depths have no palette to download.
  await openFiles(page, join(samples, 'floor16.mat'));
  await shown(page, 'floor16.mat');
  check(await page.$eval('[data-palette=act]', (b) => b.disabled), 'no palette download for a 16-bit texture');
  await page.context().close();
});

test('Save MAT of a container\'s texture downloads the MAT it stores', async () => {
  const page = await openPage();
  const dir = fresh('entry');
  mkdirSync(join(dir, 'mod', 'mat'), { recursive: true });
  mkdirSync(join(dir, 'mod', 'misc', 'cmp'), { recursive: true });
  const entries = [['wall8.mat', '01wall.mat'], ['glow32.mat', '16glow.mat'], ['own_palette.mat', '16own.mat']];
  for (const [from, to] of entries) cpSync(join(samples, from), join(dir, 'mod', 'mat', to));
  cpSync(join(samples, 'default.cmp'), join(dir, 'mod', 'misc', 'cmp', '01narsh.cmp'));
  cpSync(join(samples, 'default.cmp'), join(dir, 'mod', 'misc', 'cmp', '16fall.cmp'));
  cli('pack', join(dir, 'mod'), join(dir, 'mod.gob'));
  await openFiles(page, join(dir, 'mod.gob'));
  for (const [from, to] of entries) {
    await page.click(`#grid .tile[data-name$="${to}"]`);
    await shown(page, `mat\\${to} in mod.gob`);
    check(!(await page.$eval('#save-mat', (b) => b.disabled)), `${to}: Save MAT is offered`);
    const got = await downloaded(page, () => page.click('#save-mat'));
    check(got.name === to, `saved as ${got.name}`);
    equalBytes(got.bytes, readFileSync(join(samples, from)), `${to} as stored`);
  }
  await page.context().close();
});

test('Convert All: each picture to its MAT on a pool of workers, the tool\'s files and log in input order, on 1 or 4 workers', async () => {
  const dir = fresh('batch');
  cli('export', join(samples, 'glow32.mat'), '--out', join(dir, 'glow.mat'), '--image-format', 'png');
  cli('export', join(samples, 'glow32.mat'), '--out', join(dir, 'glow.mat'));
  cli('export', join(samples, 'sky24.mat'), '--out', join(dir, 'sky.mat'));
  cli('export', join(samples, 'fade4444.mat'), '--out', join(dir, 'fade.mat'), '--image-format', 'png');
  cpSync(join(samples, 'default.cmp'), join(dir, 'default.cmp'));
  // glow_Cell0.png and glow_Cell0.bmp would both make glow_Cell0.mat: the second is glow_Cell0_2.mat.
  const inputs = [['glow_Cell0.png', 'glow_Cell0.mat'], ['sky_Cell0.bmp', 'sky_Cell0.mat'],
                  ['glow_Cell0.bmp', 'glow_Cell0_2.mat'], ['fade_Cell0.png', 'fade_Cell0.mat']];
  const choices = ['--format', 'INDEXT', '--dither', 'fs', '--metric', 'rgb', '--mips', '1', '--cmp', 'default.cmp'];
  const want = fresh('batch-tool');
  let log = '';
  cpSync(join(dir, 'default.cmp'), join(want, 'default.cmp'));
  for (const [input, out] of inputs) {
    cpSync(join(dir, input), join(want, input));
    log += cliIn(want, 'convert', input, out, ...choices);
    rmSync(join(want, input));
  }
  rmSync(join(want, 'default.cmp'));
  for (const cores of [1, 4]) {
    const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 900 } });
    await context.addInitScript((n) => Object.defineProperty(navigator, 'hardwareConcurrency', { get: () => n }), cores);
    const page = await openPage(context);
    await openFiles(page, join(dir, 'default.cmp'), ...inputs.map(([i]) => join(dir, i)));
    await page.waitForSelector('#convert:not([hidden])');
    await page.selectOption('#convert-format', 'INDEXT');
    await page.selectOption('#convert-dither', 'fs');
    await page.selectOption('#convert-metric', 'rgb');
    await page.fill('#convert-mips', '1');
    const zip = await downloaded(page, () => page.click('#convert-all'));
    check(zip.name === 'textures.zip', `batch zip named ${zip.name}`);
    sameFileSets(unzipSync(zip.bytes), filesBelow(want), `Convert All on ${cores} worker(s)`);
    check((await text(page, '#convert-log')) === log.replace(/\n$/, ''), `log on ${cores}: ${await text(page, '#convert-log')}`);
    await page.waitForFunction(() => document.getElementById('convert-progress').hidden);
    const label = await text(page, '#convert-progress-text');
    check(label === `4 of 4 (${cores} worker${cores > 1 ? 's' : ''})`, `progress ${label}`);
    await context.close();
  }
});

test('Convert All stops at a picture that cannot be read, and Cancel stops a batch with nothing saved', async () => {
  const dir = fresh('batch-stop');
  cli('export', join(samples, 'sky24.mat'), '--out', join(dir, 'sky.mat'));
  cli('export', join(samples, 'floor16.mat'), '--out', join(dir, 'floor.mat'));
  writeFileSync(join(dir, 'broken.png'), Buffer.from('\x89PNG\r\n\x1a\nnot really'));
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 900 } });
  await context.addInitScript(() => Object.defineProperty(navigator, 'hardwareConcurrency', { get: () => 2 }));
  const page = await openPage(context);
  let downloads = 0;
  page.on('download', () => ++downloads);
  await openFiles(page, join(dir, 'sky_Cell0.bmp'), join(dir, 'broken.png'), join(dir, 'floor_Cell0.bmp'));
  await page.waitForSelector('#convert:not([hidden])');
  await page.selectOption('#convert-format', 'RGB565');
  await page.click('#convert-all');
  await page.waitForSelector('#message:not([hidden])');
  let tool = '';
  try {
    cliIn(dir, 'convert', 'broken.png', 'broken.mat', '--format', 'RGB565');
  } catch (e) {
    tool = e.stderr.toString().trim();
  }
  const first = cliIn(dir, 'convert', 'sky_Cell0.bmp', 'sky_Cell0.mat', '--format', 'RGB565').replace(/\n$/, '');
  check((await text(page, '#message')) === tool.replace(/^veldo-cli convert: /, ''), `message ${await text(page, '#message')} against ${tool}`);
  check((await text(page, '#convert-log')) === `${first}\n${tool}`, `log of the stopped batch: ${await text(page, '#convert-log')}`);
  // Cancel: the second job is held until the batch is cancelled.
  await page.evaluate(() => (window.veldoPoolHold = (i) => (i === 0 ? null : new Promise(() => {}))));
  await openFiles(page, join(dir, 'sky_Cell0.bmp'), join(dir, 'floor_Cell0.bmp'));
  await page.click('#convert-all');
  await page.waitForFunction(() => document.getElementById('convert-progress-text').textContent.startsWith('1 of 2'));
  await page.click('#convert-cancel');
  await page.waitForFunction(() => document.getElementById('convert-progress-text').textContent.startsWith('Cancelled'));
  check((await text(page, '#convert-progress-text')) === 'Cancelled after 1 of 2: nothing saved', 'cancelled label');
  check(await page.$eval('#convert-cancel', (b) => b.hidden), 'Cancel is hidden again');
  // The page goes on: the same batch again, not held, is saved whole.
  await page.evaluate(() => (window.veldoPoolHold = null));
  const zip = await downloaded(page, () => page.click('#convert-all'));
  check(Object.keys(unzipSync(zip.bytes)).sort().join() === 'floor_Cell0.mat,sky_Cell0.mat', 'the batch after a cancel');
  check(downloads === 1, `${downloads} downloads: the stopped and the cancelled batch saved nothing`);
  await context.close();
});

test('a folder packs into the GOB the tool packs', async () => {
  const page = await openPage();
  const dir = fresh('pack');
  mkdirSync(join(dir, 'mymod', 'mat'), { recursive: true });
  mkdirSync(join(dir, 'mymod', 'misc', 'cmp'), { recursive: true });
  cpSync(join(samples, 'wall8.mat'), join(dir, 'mymod', 'mat', '01wall.mat'));
  cpSync(join(samples, 'default.cmp'), join(dir, 'mymod', 'misc', 'cmp', 'dflt.cmp'));
  await page.setInputFiles('#folder', join(dir, 'mymod'));
  await page.waitForSelector('#pack:not([hidden])');
  const got = await downloaded(page, () => page.click('#pack-run'));
  cli('pack', join(dir, 'mymod'), join(dir, 'mymod.gob'));
  check(got.name === 'mymod.gob', `gob named ${got.name}`);
  equalBytes(got.bytes, readFileSync(join(dir, 'mymod.gob')), 'packed GOB');
  await page.context().close();
});

test('files handed over by the system (launchQueue) open as chosen ones', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  // What Chromium hands an installed app chosen to open a file: file handles
  // through window.launchQueue.
  await context.addInitScript((bytes) => {
    const queue = {
      setConsumer(consumer) {
        const file = new File([new Uint8Array(bytes)], 'floor16.mat');
        consumer({ files: [{ kind: 'file', name: file.name, getFile: async () => file }] });
      },
    };
    Object.defineProperty(window, 'launchQueue', { value: queue, configurable: true });
  }, [...readFileSync(join(samples, 'floor16.mat'))]);
  const page = await openPage(context);
  await shown(page, 'floor16.mat');
  check((await text(page, '#report')) === cli('info', join(samples, 'floor16.mat')).replace(/\n$/, ''), 'launched report');
  await context.close();
});

test('a dropped file opens as one given to the file input', async () => {
  const page = await openPage();
  const bytes = [...readFileSync(join(samples, 'glow32.mat'))];
  const drop = await page.evaluateHandle((b) => {
    const dt = new DataTransfer();
    dt.items.add(new File([new Uint8Array(b)], 'glow32.mat'));
    return dt;
  }, bytes);
  await page.dispatchEvent('#view', 'drop', { dataTransfer: drop });
  await shown(page, 'glow32.mat');
  check((await text(page, '#report')) === cli('info', join(samples, 'glow32.mat')).replace(/\n$/, ''), 'dropped report');
  await page.context().close();
});

test('hostile and broken files give their message and the page goes on', async () => {
  const page = await openPage();
  const dir = fresh('hostile');
  const header = (cells, width, height) => {
    const b = Buffer.alloc(76 + 40 + 24);
    b.write('MAT ', 0, 'latin1');
    b.writeInt32LE(0x32, 4); // ver
    b.writeInt32LE(2, 8); // mat_Type: texture
    b.writeInt32LE(cells, 12); // record count
    b.writeInt32LE(cells, 16); // cell count
    b.writeInt32LE(0, 20); // ColorMode
    b.writeInt32LE(8, 24); // bits
    b.writeInt32LE(8, 76); // textype
    b.writeInt32LE(width, 116);
    b.writeInt32LE(height, 120);
    return b;
  };
  const cases = [
    ['short.mat', Buffer.from('MAT \x32\x00')],
    ['bomb.mat', header(1, 60000, 60000)],
    ['empty.gob', Buffer.alloc(0)],
    ['garbage.png', Buffer.from('\x89PNG\r\n\x1a\nnot really')],
    ['notes.txt', Buffer.from('hello')],
  ];
  for (const [name, bytes] of cases) {
    writeFileSync(join(dir, name), bytes);
    await openFiles(page, join(dir, name));
    await page.waitForSelector('#message:not([hidden])');
    const message = await text(page, '#message');
    check(message.length > 5, `${name}: no message`);
    if (name.endsWith('.mat') || name.endsWith('.png')) {
      let tool = '';
      try {
        cli(name.endsWith('.png') ? 'convert' : 'info', join(dir, name), ...(name.endsWith('.png') ? [join(dir, 'o.mat'), '--format', 'RGB888'] : []));
      } catch (e) {
        tool = e.stderr.toString().trim().replace(/^veldo-cli \w+: /, '');
      }
      check(tool && message.includes(tool.split(/: /).pop()), `${name}: "${message}" does not carry the tool's "${tool}"`);
    }
    await openFiles(page, join(samples, 'floor16.mat'));
    await shown(page, 'floor16.mat');
    check(await page.$eval('#message', (m) => m.hidden), `${name}: the message stays after a good file`);
    await page.evaluate(() => (document.getElementById('status').textContent = ''));
  }
  await page.context().close();
});

test('offline once loaded: the page and its module come from the service worker', async () => {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await openPage(context);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();
  await page.evaluate(() => window.veldoReady);
  await context.setOffline(true);
  await page.reload();
  await page.evaluate(() => window.veldoReady);
  await openFiles(page, join(samples, 'sky24.mat'));
  await shown(page, 'sky24.mat');
  const manifest = await page.evaluate(() => fetch('manifest.webmanifest').then((r) => r.json()));
  check(manifest.name === 'Veldo' && manifest.icons.length, 'manifest');
  await shot(page, 'texture');
  await context.close();
});

// ---- running -------------------------------------------------------------
if (shots) mkdirSync(shots, { recursive: true });
let passed = 0, failed = 0;
for (const t of tests.filter((t) => t.name.includes(filter))) {
  try {
    await t.body();
    ++passed;
    console.log(`ok    ${t.name}`);
  } catch (e) {
    ++failed;
    console.log(`FAIL  ${t.name}\n      ${e.message}`);
  }
}
await browser.close();
server.close();
rmSync(tmp, { recursive: true, force: true });
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
