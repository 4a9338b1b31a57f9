// Veldo's page: files in, pictures and downloads out. Everything about a file
// is decided in the worker (worker.js, the WebAssembly core); this thread
// draws what it returns and keeps the controls.
import { zipSync } from './lib/fflate.js';

const $ = (id) => document.getElementById(id);

// ---- the worker ----------------------------------------------------------
const worker = new Worker('worker.js', { type: 'module' });
const pending = new Map();
let nextId = 1;
let busy = 0;
worker.onmessage = ({ data }) => {
  const p = pending.get(data.id);
  pending.delete(data.id);
  if (--busy === 0) {
    clearTimeout(progressTimer);
    $('progress').hidden = true;
  }
  if (data.ok) p.resolve(data.result);
  else p.reject(new Error(data.error));
};
let progressTimer = 0;
function ask(op, args = {}, transfer = []) {
  const id = nextId++;
  if (busy++ === 0) progressTimer = setTimeout(() => ($('progress').hidden = false), 150);
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    worker.postMessage({ id, op, ...args }, transfer);
  });
}

// ---- state ---------------------------------------------------------------
const state = {
  texture: null, // what the worker said about the open texture
  source: null, // {kind: 'mat'|'picture'|'script'|'entry', path, name, container?, pos?}
  cell: 0,
  level: 0,
  zoom: 1,
  light: 63,
  colourMap: null, // {path, pos, name} of a CMP in use, null for the built-in one
  container: null, // {path, name, entries}
  pictures: [],
  folder: null,
  playing: 0,
  files: new Map(),
  serial: 0, // counts the textures shown
  cmpSerial: 0, // counts the colour maps chosen
};

function showMessage(text) {
  const box = $('message');
  box.textContent = text;
  box.hidden = !text;
}
function setStatus(text) {
  $('status').textContent = text;
}
const extension = (name) => (name.match(/\.[^./\\]*$/) || [''])[0].toLowerCase();
const baseName = (path) => path.split(/[\\/]/).pop();
const stem = (name) => name.replace(/\.[^.]*$/, '');

// ---- opening files -------------------------------------------------------
// files: [{name (path below the folder given, if any), file}]
async function openFiles(files, folder = null) {
  showMessage('');
  if (!files.length) return;
  try {
    const contents = await Promise.all(files.map(async (f) => ({ name: f.name, bytes: await f.file.arrayBuffer() })));
    await ask('put', { files: contents }, contents.map((c) => c.bytes));
    const paths = files.map((f) => '/in/' + f.name);
    const of = (...exts) => paths.filter((p) => exts.includes(extension(p)));
    const unknown = paths.filter(
      (p) => !['.mat', '.bmp', '.png', '.cmp', '.gob', '.goo', '.baf', '.veldos'].includes(extension(p)));
    state.folder = folder;
    // The files given, by path, for the batches' workers (File objects: the
    // bytes are read again when a job needs them).
    for (const [i, f] of files.entries()) state.files.set(paths[i], f.file);
    $('pack').hidden = !folder;
    if (folder) $('pack-name').textContent = folder;
    for (const cmp of of('.cmp')) await useColourMap({ path: cmp, pos: 0, name: baseName(cmp) });
    const containers = of('.gob', '.goo', '.baf');
    if (containers.length && !folder) await openContainer(containers[0]);
    const scripts = of('.veldos');
    const pictures = of('.bmp', '.png');
    const mats = of('.mat');
    if (scripts.length) await openTexture({ kind: 'script', path: scripts[0], name: baseName(scripts[0]) });
    else if (mats.length) await openTexture({ kind: 'mat', path: mats[0], name: baseName(mats[0]) });
    else if (pictures.length) await openTexture({ kind: 'picture', path: pictures[0], name: baseName(pictures[0]) });
    else if (state.texture && of('.cmp').length) await redraw();
    state.pictures = scripts.length ? [] : pictures;
    $('convert').hidden = !state.pictures.length;
    $('convert-inputs').textContent = state.pictures.map(baseName).join(', ');
    if (unknown.length && !folder)
      showMessage(`Cannot open "${baseName(unknown[0])}": it is not a MAT texture (.mat), BMP or PNG picture, ` +
                  'colour map (.cmp), container (.gob, .goo, .baf) or texture script (.veldos).');
  } catch (e) {
    showMessage(e.message);
  }
}

async function openTexture(source) {
  const op = { mat: 'openMat', picture: 'openPicture', script: 'openScript' }[source.kind];
  try {
    const result = await ask(op, { path: source.path });
    await show(result.info, source);
  } catch (e) {
    throw new Error(`${source.name}: ${e.message}`);
  }
}

async function show(texture, source) {
  stopPlaying();
  ++state.serial;
  state.texture = texture;
  state.source = source;
  state.cell = 0;
  state.level = 0;
  $('report').textContent = texture.report.join('\n');
  const cells = $('cell');
  cells.replaceChildren(...texture.cells.map((_, i) => new Option(String(i), String(i))));
  fillLevels();
  // A container's texture is saved as the MAT it stores; the texture
  // scripts of a container are what "Download all" writes.
  $('save-mat').disabled = !['mat', 'entry'].includes(source.kind);
  $('save-script').disabled = $('save-script-png').disabled = source.kind !== 'mat';
  state.fitPending = true;
  // The status names the texture once it is drawn (tests and the page
  // benchmark wait for it).
  setStatus('');
  await redraw();
  setStatus(`${source.name}: ${texture.format}, ${texture.cells.length} cell(s), ` +
            `${texture.cells[0][0][0]} x ${texture.cells[0][0][1]}`);
}

function fillLevels() {
  const levels = state.texture.cells[state.cell];
  $('level').replaceChildren(...levels.map((_, i) => new Option(i ? `mip ${i}` : 'cell', String(i))));
  $('level').value = String(Math.min(state.level, levels.length - 1));
  state.level = Number($('level').value);
}

async function useColourMap(cmp) {
  const result = await ask('colourMap', cmp);
  ++state.cmpSerial;
  state.colourMap = cmp.path ? cmp : null;
  $('cmp-name').textContent = result.info.name;
}

// ---- drawing -------------------------------------------------------------
let drawn = null; // {width, height}
// While any redraw is under way the page's body says data-view="drawing";
// "ready" means the texture, palette and strip all show the controls' state
// (tests wait for it rather than for the progress bar, which only appears
// for work that takes longer than a moment).
let redraws = 0;
async function redraw() {
  if (!state.texture) return;
  ++redraws;
  document.body.dataset.view = 'drawing';
  try {
    await drawView();
  } finally {
    if (--redraws === 0) document.body.dataset.view = 'ready';
  }
}

async function drawView() {
  const { info, bytes } = await ask('render', { cell: state.cell, level: state.level, light: state.light });
  const canvas = $('texture');
  canvas.width = info.width;
  canvas.height = info.height;
  canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(bytes.buffer), info.width, info.height), 0, 0);
  drawn = info;
  if (state.fitPending) {
    state.fitPending = false;
    fit();
  } else {
    applyZoom();
  }
  await drawPalette();
}

function applyZoom() {
  const canvas = $('texture');
  if (!drawn) return;
  canvas.style.width = `${drawn.width * state.zoom}px`;
  canvas.style.height = `${drawn.height * state.zoom}px`;
  canvas.style.imageRendering = state.zoom >= 1 && Number.isInteger(state.zoom) ? 'pixelated' : 'auto';
  $('zoom').textContent = `${Math.round(state.zoom * 100)}%`;
}

const zoomSteps = [1 / 16, 1 / 8, 1 / 4, 1 / 2, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32];
function zoomBy(direction) {
  const next = direction > 0 ? zoomSteps.find((z) => z > state.zoom + 1e-9)
                             : [...zoomSteps].reverse().find((z) => z < state.zoom - 1e-9);
  if (next) state.zoom = next;
  applyZoom();
}

// Fits the texture to the view: the largest whole multiple that fits, or a
// fraction for a texture larger than the view.
function fit() {
  if (!drawn) return;
  const view = $('view');
  const scale = Math.min((view.clientWidth - 16) / drawn.width, (view.clientHeight - 16) / drawn.height);
  state.zoom = scale >= 1 ? Math.min(32, Math.floor(scale)) : Math.max(1 / 16, scale);
  applyZoom();
}

async function drawPalette() {
  const grid = $('palette').getContext('2d');
  for (const b of document.querySelectorAll('[data-palette]')) b.disabled = !(state.texture && state.texture.eightBit);
  if (!state.texture || !state.texture.eightBit) {
    grid.clearRect(0, 0, 256, 256);
    await drawStrip();
    return;
  }
  const { info, bytes } = await ask('palette', { light: state.light });
  $('cmp-name').textContent = info.name;
  for (let i = 0; i < 256; ++i) {
    grid.fillStyle = `rgb(${bytes[3 * i]},${bytes[3 * i + 1]},${bytes[3 * i + 2]})`;
    grid.fillRect((i % 16) * 16, Math.floor(i / 16) * 16, 16, 16);
  }
  await drawStrip();
}

// The light-level strip: the shown cell or mip at each of the 64 levels,
// darkest first, eight to a row, each numbered; a click on one sets the
// level. Pictures are sampled down to strip.tile pixels at most, and smaller
// ones shown at the largest whole multiple that fits.
const strip = { tile: 32, margin: 2, label: 12, columns: 8 };
strip.width = strip.tile + 2 * strip.margin;
strip.height = strip.tile + strip.label + 2 * strip.margin;
let stripShown = null; // {key, levels: [ImageBitmap-ready canvases], scale, lightTable}
async function drawStrip() {
  const canvas = $('strip');
  const g = canvas.getContext('2d');
  const t = state.texture;
  const eightBit = t && t.eightBit;
  const key = eightBit ? `${state.serial}/${state.cell}/${state.level}/${state.cmpSerial}` : '';
  if (!eightBit) {
    stripShown = null;
    g.clearRect(0, 0, canvas.width, canvas.height);
    $('strip-note').textContent = t ? 'Light levels apply to 8-bit textures only.' : '';
    return;
  }
  if (!stripShown || stripShown.key !== key) {
    const { info, bytes } = await ask('lightLevels', { cell: state.cell, level: state.level, tile: strip.tile });
    const size = info.width * info.height * 4;
    const levels = [];
    for (let level = 0; level < 64; ++level) {
      const picture = document.createElement('canvas');
      picture.width = info.width;
      picture.height = info.height;
      picture.getContext('2d').putImageData(
        new ImageData(new Uint8ClampedArray(bytes.buffer, level * size, size), info.width, info.height), 0, 0);
      levels.push(picture);
    }
    const scale = Math.max(1, Math.floor(strip.tile / Math.max(info.width, info.height)));
    stripShown = { key, levels, scale, width: info.width * scale, height: info.height * scale };
    $('strip-note').textContent = info.lightTable ? '' : 'This colour map has no light table: every level looks the same.';
  }
  const s = stripShown;
  g.clearRect(0, 0, canvas.width, canvas.height);
  g.imageSmoothingEnabled = false;
  g.font = '10px system-ui, sans-serif';
  g.textAlign = 'center';
  g.textBaseline = 'top';
  for (let level = 0; level < 64; ++level) {
    const x = (level % strip.columns) * strip.width, y = Math.floor(level / strip.columns) * strip.height;
    const px = x + strip.margin, py = y + strip.margin;
    for (let cy = 0; cy < s.height; cy += 4)
      for (let cx = 0; cx < s.width; cx += 4) {
        g.fillStyle = ((cx + cy) / 4) % 2 ? '#c0c0c0' : '#808080';
        g.fillRect(px + cx, py + cy, Math.min(4, s.width - cx), Math.min(4, s.height - cy));
      }
    g.drawImage(s.levels[level], px, py, s.width, s.height);
    g.fillStyle = level === state.light ? '#d33' : '#888';
    g.fillText(String(level), x + strip.width / 2, py + strip.tile + 1);
    if (level === state.light) {
      g.strokeStyle = '#d33';
      g.lineWidth = 1;
      g.strokeRect(x + 0.5, y + 0.5, strip.width - 1, strip.height - 1);
    }
  }
}

// ---- controls ------------------------------------------------------------
function setLight(level) {
  state.light = level;
  $('light').value = String(level);
  $('light-value').textContent = String(level);
  redraw().catch((e) => showMessage(e.message));
}

function stopPlaying() {
  clearInterval(state.playing);
  state.playing = 0;
  $('play').textContent = 'Play cells';
}
function togglePlay() {
  if (state.playing) return stopPlaying();
  if (!state.texture || state.texture.cells.length < 2) return;
  $('play').textContent = 'Stop';
  state.playing = setInterval(() => {
    state.cell = (state.cell + 1) % state.texture.cells.length;
    $('cell').value = String(state.cell);
    fillLevels();
    redraw().catch(() => stopPlaying());
  }, 200);
}

$('cell').onchange = () => {
  state.cell = Number($('cell').value);
  fillLevels();
  redraw();
};
$('level').onchange = () => {
  state.level = Number($('level').value);
  redraw();
};
$('light').oninput = () => setLight(Number($('light').value));
$('zoom-in').onclick = () => zoomBy(1);
$('zoom-out').onclick = () => zoomBy(-1);
$('fit').onclick = fit;
$('play').onclick = togglePlay;
$('strip').onclick = (e) => {
  if (!stripShown) return;
  const c = $('strip');
  const x = (e.offsetX * c.width) / c.clientWidth, y = (e.offsetY * c.height) / c.clientHeight;
  const level = Math.floor(y / strip.height) * strip.columns + Math.floor(x / strip.width);
  if (level >= 0 && level < 64) setLight(level);
};
$('view').addEventListener('wheel', (e) => {
  e.preventDefault();
  zoomBy(e.deltaY < 0 ? 1 : -1);
}, { passive: false });
document.addEventListener('keydown', (e) => {
  if (e.target instanceof HTMLInputElement || e.target instanceof HTMLSelectElement) return;
  if (e.key === '+' || e.key === '=') zoomBy(1);
  else if (e.key === '-') zoomBy(-1);
  else if (e.key === '0') (state.zoom = 1), applyZoom();
  else if (e.key === 'f' || e.key === 'F') fit();
  else if (e.key === 'p' || e.key === 'P') togglePlay();
  else return;
  e.preventDefault();
});

// The readout follows the pointer: while one pixel is being asked for, the
// latest position waits and is asked for next.
let readoutBusy = false;
let readoutNext = null;
async function readout() {
  readoutBusy = true;
  while (readoutNext) {
    const { x, y } = readoutNext;
    readoutNext = null;
    try {
      const { info: p } = await ask('pixel', { cell: state.cell, level: state.level, x, y, light: state.light });
      const word = p.word >= 0 ? ` (0x${p.word.toString(16).toUpperCase().padStart(4, '0')})` : '';
      $('readout').textContent = `RGBA: ${p.r}, ${p.g}, ${p.b}, ${p.a}${word}  Index: ${p.index}  (${x}, ${y})`;
    } catch {
      // outside the picture
    }
  }
  readoutBusy = false;
}
$('texture').addEventListener('mousemove', (e) => {
  if (!state.texture) return;
  readoutNext = { x: Math.floor(e.offsetX / state.zoom), y: Math.floor(e.offsetY / state.zoom) };
  if (!readoutBusy) readout();
});

// ---- containers ----------------------------------------------------------
// The grid makes the tiles of the rows on screen only (and a row either
// side), whatever the container holds: a game's container of thousands of
// textures lists at once and scrolls without making thousands of elements.
// A tile once made keeps its thumbnail (by entry, the most recent ones), and
// thumbnails are drawn in the worker for tiles on screen alone: a few at a
// time, a tile scrolled away before its turn is left for when it comes back.
const tileBox = { width: 128, height: 124, gap: 8 };
const keptTiles = 3000;
const grid = { entries: [], shown: [], tiles: new Map(), queue: [], drawing: 0, generation: 0, layoutPending: false };

async function openContainer(path) {
  const { info: entries } = await ask('list', { path });
  state.container = { path, name: baseName(path), entries };
  $('container').hidden = false;
  $('container-name').textContent = baseName(path);
  $('container-count').textContent = `${entries.length} texture(s)`;
  $('filter').value = '';
  grid.entries = entries;
  grid.shown = entries.map((_, i) => i);
  grid.tiles = new Map();
  grid.queue = [];
  grid.drawing = 0;
  ++grid.generation;
  $('grid').scrollTop = 0;
  layoutGrid();
  $('container').scrollIntoView({ block: 'start' });
}

function tileFor(index) {
  let tile = grid.tiles.get(index);
  if (tile) {
    grid.tiles.delete(index); // most recently used last
    grid.tiles.set(index, tile);
    return tile;
  }
  const [name, pos] = grid.entries[index];
  tile = document.createElement('figure');
  tile.className = 'tile';
  tile.dataset.name = name;
  tile.dataset.pos = String(pos);
  tile.title = name;
  const picture = document.createElement('div');
  picture.className = 'picture';
  const caption = document.createElement('figcaption');
  caption.textContent = name;
  tile.append(picture, caption);
  tile.onclick = () => openEntry(name, pos);
  grid.tiles.set(index, tile);
  for (const [old, t] of grid.tiles) {
    if (grid.tiles.size <= keptTiles) break;
    if (!t.isConnected) grid.tiles.delete(old);
  }
  return tile;
}

function layoutGrid() {
  grid.layoutPending = false;
  const view = $('grid'), sizer = $('grid-rows');
  const stepX = tileBox.width + tileBox.gap, stepY = tileBox.height + tileBox.gap;
  const columns = Math.max(1, Math.floor((view.clientWidth + tileBox.gap) / stepX));
  const rows = Math.ceil(grid.shown.length / columns);
  sizer.style.height = `${Math.max(0, rows * stepY - tileBox.gap)}px`;
  const first = Math.max(0, Math.floor(view.scrollTop / stepY) - 1);
  const last = Math.min(rows - 1, Math.floor((view.scrollTop + view.clientHeight) / stepY) + 1);
  const tiles = [];
  for (let row = first; row <= last; ++row)
    for (let column = 0; column < columns; ++column) {
      const at = row * columns + column;
      if (at >= grid.shown.length) break;
      const tile = tileFor(grid.shown[at]);
      tile.style.left = `${column * stepX}px`;
      tile.style.top = `${row * stepY}px`;
      tiles.push(tile);
    }
  sizer.replaceChildren(...tiles);
  for (const tile of tiles)
    if (!tile.dataset.asked) {
      tile.dataset.asked = '1';
      grid.queue.push(tile);
    }
  drawThumbnails();
}
function scheduleLayout() {
  if (grid.layoutPending) return;
  grid.layoutPending = true;
  requestAnimationFrame(layoutGrid);
}
$('grid').addEventListener('scroll', scheduleLayout, { passive: true });
new ResizeObserver(scheduleLayout).observe($('grid'));

// Two thumbnails asked for at a time keep the worker busy without a queue in
// it that scrolling could not take back.
function drawThumbnails() {
  while (grid.drawing < 2 && grid.queue.length) {
    const tile = grid.queue.shift();
    if (!tile.isConnected) {
      delete tile.dataset.asked; // asked for again when it is on screen
      continue;
    }
    ++grid.drawing;
    const generation = grid.generation;
    drawThumbnail(tile).finally(() => {
      if (generation === grid.generation) --grid.drawing;
      drawThumbnails();
    });
  }
}

async function drawThumbnail(tile) {
  const c = state.container;
  try {
    const { info, bytes } = await ask('thumbnail', { container: c.path, name: tile.dataset.name, pos: Number(tile.dataset.pos), size: 64 });
    const canvas = document.createElement('canvas');
    tile.querySelector('.picture').replaceWith(canvas);
    canvas.width = info.width;
    canvas.height = info.height;
    canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(bytes.buffer), info.width, info.height), 0, 0);
    const detail = document.createElement('small');
    detail.textContent = `${info.cellWidth} x ${info.cellHeight}, ${info.format}`;
    tile.append(detail);
    tile.classList.add('drawn');
  } catch (e) {
    tile.classList.add('failed');
    tile.title = `${tile.dataset.name}: ${e.message}`;
  }
}

async function openEntry(name, pos) {
  showMessage('');
  try {
    const c = state.container;
    const { info } = await ask('openContainerMat', { container: c.path, name, pos });
    if (/\.go[bo]$/i.test(c.path)) {
      state.colourMap = null;
      $('cmp-name').textContent = '';
    }
    ++state.cmpSerial;
    const cmp = await ask('palette', { light: 63 });
    $('cmp-name').textContent = cmp.info.name;
    await show(info, { kind: 'entry', name: `${name} in ${c.name}`, entry: name, path: c.path, pos });
  } catch (e) {
    showMessage(`${name}: ${e.message}`);
  }
}

$('filter').oninput = () => {
  const text = $('filter').value.toLowerCase();
  grid.shown = [];
  grid.entries.forEach(([name], i) => name.toLowerCase().includes(text) && grid.shown.push(i));
  $('grid').scrollTop = 0;
  layoutGrid();
};

// ---- the pool of workers for batches ---------------------------------------
// A batch runs on as many workers as the machine has cores (at most
// poolLimit, and no more than it has jobs). Each job is one run of the tool on
// its own files; results are kept by the job's place in the batch, so that
// what comes out (files and log) is in input order whatever finished first.
const poolLimit = 8;
const poolSize = (jobs) => Math.max(1, Math.min(navigator.hardwareConcurrency || 2, poolLimit, jobs));

// jobs: [{files: [{name, file}], args}]. onResult(index, result) is called in
// input order as results come in; a job whose tool fails stops the batch
// (the jobs after it are not started, and what they gave is dropped).
// Returns {size, done: Promise of the results, cancel()}.
function runPool(jobs, onResult) {
  const size = poolSize(jobs.length);
  const workers = [];
  const results = new Array(jobs.length);
  let next = 0, delivered = 0, stopped = false;
  let settle;
  const done = new Promise((resolve, reject) => (settle = { resolve, reject }));
  const finish = (error) => {
    if (stopped) return;
    stopped = true;
    workers.forEach((w) => w.terminate());
    if (error) settle.reject(error);
    else settle.resolve(results);
  };
  const deliver = () => {
    while (delivered < jobs.length && results[delivered]) {
      const result = results[delivered];
      onResult(delivered, result);
      ++delivered;
      if (result.status !== 0) return finish(new Error(result.stderr.replace(/^veldo-cli( \w+)?: /, '') || 'failed'));
    }
    if (delivered === jobs.length) finish(null);
  };
  const work = async (worker) => {
    let id = 0;
    const pending = new Map();
    worker.onmessage = ({ data }) => {
      const p = pending.get(data.id);
      pending.delete(data.id);
      if (data.ok) p.resolve(data.result);
      else p.reject(new Error(data.error));
    };
    worker.onerror = (e) => finish(new Error(e.message || 'A worker failed'));
    while (!stopped && next < jobs.length) {
      const index = next++;
      if (window.veldoPoolHold) await window.veldoPoolHold(index); // tests hold a job here
      if (stopped) return;
      const job = jobs[index];
      const files = await Promise.all(job.files.map(async (f) => ({ name: f.name, bytes: await f.file.arrayBuffer() })));
      const result = await new Promise((resolve, reject) => {
        pending.set(++id, { resolve, reject });
        worker.postMessage({ id, op: 'job', files, args: job.args }, files.map((f) => f.bytes));
      });
      results[index] = result;
      deliver();
    }
  };
  for (let i = 0; i < size; ++i) {
    const worker = new Worker('worker.js', { type: 'module' });
    workers.push(worker);
    work(worker).catch((e) => finish(e));
  }
  if (!jobs.length) finish(null);
  return { size, done, cancel: () => finish(new Error('cancelled')) };
}

// ---- downloads -----------------------------------------------------------
function download(name, bytes) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// Runs the tool in the worker; its failure becomes the page's message.
async function tool(args) {
  const run = await ask('tool', { args });
  if (run.status !== 0) throw new Error(run.stderr.replace(/^veldo-cli( \w+)?: /, '') || 'failed');
  return run;
}
function zipOf(files) {
  return zipSync(Object.fromEntries(files.map((f) => [f.name, f.bytes])), { level: 6 });
}
const guarded = (action) => () => action().catch((e) => showMessage(e.message));

$('save-mat').onclick = guarded(async () => {
  if (state.source.kind === 'entry') {
    const { bytes } = await ask('entryMat', { container: state.source.path, pos: state.source.pos });
    download(baseName(state.source.entry), bytes);
    return;
  }
  const name = state.source.name;
  const run = await tool(['resave', state.source.path, '--out', `/out/${name}`]);
  download(name, run.files[0].bytes);
});
async function saveScript(imageFormat) {
  const name = state.source.name;
  const args = ['export', state.source.path, '--out', `/out/${name}`, '--image-format', imageFormat];
  if (state.colourMap && state.colourMap.pos === 0) args.push('--cmp', state.colourMap.path);
  const run = await tool(args);
  download(`${stem(name)}.zip`, zipOf(run.files));
}
$('save-script').onclick = guarded(() => saveScript('bmp'));
$('save-script-png').onclick = guarded(() => saveScript('png'));

// The palette downloads write the palette the view uses (the texture's own,
// the colour map's or the built-in one) at the light level shown.
function paletteStem() {
  const name = $('cmp-name').textContent;
  if (state.texture && state.texture.ownPalette) return `${stem(baseName(state.source.entry || state.source.name))}_palette`;
  if (/\.cmp$/i.test(name)) return stem(baseName(name));
  if (state.source && state.source.kind === 'entry' && !/\.go[bo]$/i.test(state.source.path)) return `${stem(baseName(state.source.path))}_palette`;
  return 'built-in';
}
for (const button of document.querySelectorAll('[data-palette]')) {
  button.onclick = guarded(async () => {
    const kind = button.dataset.palette;
    const name = `${paletteStem()}.${kind}`;
    const { bytes } = await ask('savePalette', { kind, light: state.light, name });
    download(name, bytes);
  });
}

$('extract-all').onclick = guarded(async () => {
  const c = state.container;
  const run = await ask('extract', { container: c.path });
  if (run.status !== 0) throw new Error(run.stderr.replace(/^veldo-cli extract: /, ''));
  setStatus(run.stdout.split('\n').filter(Boolean).pop() || '');
  download(`${stem(c.name)}.zip`, zipOf(run.files));
});

// The convert choices on the page as the tool's options.
function convertChoices() {
  const args = ['--format', $('convert-format').value, '--dither', $('convert-dither').value,
                '--metric', $('convert-metric').value, '--mips', $('convert-mips').value];
  for (const range of $('convert-exclude').value.split(/[\s,]+/).filter(Boolean)) args.push('--exclude', range);
  return args;
}
$('convert-run').onclick = guarded(async () => {
  const out = `${stem(baseName(state.pictures[0]))}.mat`;
  const args = ['convert', ...state.pictures, `/out/${out}`, ...convertChoices()];
  if (state.colourMap && state.colourMap.pos === 0) args.push('--cmp', state.colourMap.path);
  const run = await tool(args);
  $('convert-log').textContent = run.stdout;
  download(out, run.files[0].bytes);
});

// Convert All: each picture to a MAT of its own, with the choices above, on
// the pool; the MATs in one ZIP, the log in input order.
let batch = null;
$('convert-all').onclick = guarded(async () => {
  if (batch) return;
  const cmp = state.colourMap && state.colourMap.pos === 0 ? state.colourMap : null;
  const taken = new Set();
  const jobs = state.pictures.map((path) => {
    // Outputs whose names would collide get _2, _3, ... (case folded).
    const base = stem(baseName(path));
    let out = `${base}.mat`;
    for (let n = 2; taken.has(out.toLowerCase()); ++n) out = `${base}_${n}.mat`;
    taken.add(out.toLowerCase());
    const files = [{ name: baseName(path), file: state.files.get(path) }];
    const args = ['convert', `/in/${baseName(path)}`, `/out/${out}`, ...convertChoices()];
    if (cmp) {
      files.push({ name: `cmp/${baseName(cmp.path)}`, file: state.files.get(cmp.path) });
      args.push('--cmp', `/in/cmp/${baseName(cmp.path)}`);
    }
    return { files, args };
  });
  const log = [];
  const progress = $('convert-progress');
  const label = $('convert-progress-text');
  progress.max = jobs.length;
  progress.value = 0;
  progress.hidden = $('convert-cancel').hidden = false;
  $('convert-all').disabled = $('convert-run').disabled = true;
  $('convert-log').textContent = '';
  batch = runPool(jobs, (index, result) => {
    log.push(result.stdout, result.status ? result.stderr : '');
    $('convert-log').textContent = log.filter(Boolean).join('\n');
    progress.value = index + 1;
    label.textContent = `${index + 1} of ${jobs.length} (${batch.size} worker${batch.size > 1 ? 's' : ''})`;
  });
  label.textContent = `0 of ${jobs.length} (${batch.size} worker${batch.size > 1 ? 's' : ''})`;
  try {
    const results = await batch.done;
    download('textures.zip', zipOf(results.flatMap((r) => r.files)));
  } catch (e) {
    if (e.message !== 'cancelled') throw e;
    label.textContent = `Cancelled after ${progress.value} of ${jobs.length}: nothing saved`;
  } finally {
    batch = null;
    progress.hidden = $('convert-cancel').hidden = true;
    $('convert-all').disabled = $('convert-run').disabled = false;
  }
});
$('convert-cancel').onclick = () => batch && batch.cancel();

$('pack-run').onclick = guarded(async () => {
  const name = `${state.folder}.gob`;
  const run = await tool(['pack', `/in/${state.folder}`, `/out/${name}`]);
  download(name, run.files[0].bytes);
});

// ---- file input, folders and drops ----------------------------------------
$('file').onchange = async () => {
  const files = [...$('file').files].map((file) => ({ name: file.name, file }));
  $('file').value = '';
  await openFiles(files);
};
$('folder').onchange = async () => {
  const files = [...$('folder').files].map((file) => ({ name: file.webkitRelativePath || file.name, file }));
  $('folder').value = '';
  const folder = files.length ? files[0].name.split('/')[0] : null;
  await openFiles(files, folder);
};

async function entriesOf(entry, prefix, out) {
  if (entry.isFile) {
    out.push({ name: prefix + entry.name, file: await new Promise((ok, fail) => entry.file(ok, fail)) });
  } else if (entry.isDirectory) {
    const reader = entry.createReader();
    for (;;) {
      const batch = await new Promise((ok, fail) => reader.readEntries(ok, fail));
      if (!batch.length) break;
      for (const child of batch) await entriesOf(child, `${prefix}${entry.name}/`, out);
    }
  }
  return out;
}
document.addEventListener('dragover', (e) => e.preventDefault());
document.addEventListener('drop', async (e) => {
  e.preventDefault();
  const items = [...e.dataTransfer.items].filter((i) => i.kind === 'file');
  const entries = items.map((i) => (i.webkitGetAsEntry ? i.webkitGetAsEntry() : null));
  if (entries.length && entries.every(Boolean)) {
    const files = [];
    for (const entry of entries) await entriesOf(entry, '', files);
    const folder = entries.length === 1 && entries[0].isDirectory ? entries[0].name : null;
    await openFiles(files, folder);
  } else {
    await openFiles([...e.dataTransfer.files].map((file) => ({ name: file.name, file })));
  }
});

// Files handed over by the system when the installed app is chosen to open
// them (the manifest's file handlers).
if ('launchQueue' in window) {
  window.launchQueue.setConsumer(async (params) => {
    const handles = (params.files || []).filter((h) => h.kind === 'file');
    try {
      const files = await Promise.all(handles.map(async (h) => ({ name: h.name, file: await h.getFile() })));
      await openFiles(files);
    } catch (e) {
      showMessage(e.message);
    }
  });
}

if ('serviceWorker' in navigator && location.protocol.startsWith('http')) {
  navigator.serviceWorker.register('sw.js').catch(() => {});
}
window.veldoReady = ask('put', { files: [] });
window.veldoAsk = ask; // for tests and benchmarks
