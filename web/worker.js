// The page's worker: every file is read, decoded and written here, by the
// WebAssembly module (the core, the command-line tool's commands and the
// bindings of bindings/WebApi.cpp), so that the page never waits on one.
//
// Messages: {id, op, ...} in, {id, ok, result | error} out, in order.
import createVeldo from './veldo.js';

let module = null;
const ready = createVeldo({
  print: (line) => module && module.out.push(line),
  printErr: (line) => module && module.err.push(line),
}).then((m) => {
  module = m;
  m.out = [];
  m.err = [];
  for (const dir of ['/in', '/out', '/work']) m.FS.mkdir(dir);
  return m;
});

function cstr(m, text) {
  const size = m.lengthBytesUTF8(text) + 1;
  const at = m._malloc(size);
  m.stringToUTF8(text, at, size);
  return at;
}

// Calls a binding with string and number arguments; returns its answer.
function call(m, name, ...args) {
  const owned = [];
  const raw = args.map((a) => {
    if (typeof a !== 'string') return a;
    const p = cstr(m, a);
    owned.push(p);
    return p;
  });
  const failed = m['_veldo_' + name](...raw);
  owned.forEach((p) => m._free(p));
  const text = m.UTF8ToString(m._veldo_text());
  if (failed) throw new Error(text);
  const size = m._veldo_size();
  const bytes = size ? m.HEAPU8.slice(m._veldo_bytes(), m._veldo_bytes() + size) : null;
  return { info: text ? JSON.parse(text) : null, bytes };
}

function removeTree(m, path) {
  for (const name of m.FS.readdir(path)) {
    if (name === '.' || name === '..') continue;
    const full = `${path}/${name}`;
    if (m.FS.isDir(m.FS.stat(full).mode)) {
      removeTree(m, full);
      m.FS.rmdir(full);
    } else {
      m.FS.unlink(full);
    }
  }
}

function collect(m, path, prefix, files) {
  for (const name of m.FS.readdir(path).sort()) {
    if (name === '.' || name === '..') continue;
    const full = `${path}/${name}`;
    if (m.FS.isDir(m.FS.stat(full).mode)) collect(m, full, `${prefix}${name}/`, files);
    else files.push({ name: prefix + name, bytes: m.FS.readFile(full) });
  }
  return files;
}

function mkdirs(m, path) {
  let at = '';
  for (const part of path.split('/').slice(1, -1)) {
    at += '/' + part;
    if (!m.FS.analyzePath(at).exists) m.FS.mkdir(at);
  }
}

// Text for the page: the user's file names, not where this worker keeps them
// (/in/NAME for the files given, /out/NAME for those written, /work/NAME for
// its own).
function userPaths(text) {
  return text.replace(/\/out\/x\//g, '/out/').replace(/(^|[^\w.\/-])\/(?:in|out|work)\//g, '$1');
}

// Runs the command-line tool on the in-memory files: its exit status, what it
// printed, and the files it wrote under /out (which is emptied again).
function runTool(m, args) {
  m.out = [];
  m.err = [];
  let status;
  try {
    status = m.callMain(args);
  } catch (e) {
    status = 1;
    m.err.push(String(e && e.message ? e.message : e));
  }
  const files = collect(m, '/out', '', []);
  removeTree(m, '/out');
  return { status, stdout: userPaths(m.out.join('\n')), stderr: userPaths(m.err.join('\n')), files };
}

const ops = {
  // Files given by the user, put where the other operations find them.
  put(m, { files, clear }) {
    if (clear) removeTree(m, '/in');
    if (files.length) m._veldo_forget();
    for (const f of files) {
      const path = '/in/' + f.name;
      mkdirs(m, path);
      // The file system keeps the bytes sent over, without a copy.
      m.FS.writeFile(path, new Uint8Array(f.bytes), { canOwn: true });
    }
    return files.length;
  },
  openMat: (m, { path, pos = 0 }) => call(m, 'open_mat', path, pos),
  openContainerMat: (m, { container, name, pos }) => call(m, 'open_container_mat', container, name, pos),
  openPicture: (m, { path }) => call(m, 'open_picture', path),
  // A texture script and its pictures: the tool builds the MAT, which opens.
  openScript(m, { path }) {
    const run = runTool(m, ['build', path, '--out', '/out/script.mat']);
    if (run.status !== 0) throw new Error(run.stderr.replace(/^veldo-cli build: /, ''));
    m.FS.writeFile('/work/script.mat', run.files[0].bytes);
    return call(m, 'open_mat', '/work/script.mat', 0);
  },
  colourMap: (m, { path = '', pos = 0, name = '' }) => call(m, 'set_colour_map', path, pos, name),
  render: (m, { cell, level, light }) => call(m, 'render', cell, level, light),
  pixel: (m, { cell, level, x, y, light }) => call(m, 'pixel', cell, level, x, y, light),
  palette: (m, { light }) => call(m, 'palette', light),
  lightLevels: (m, { cell, level, tile }) => call(m, 'light_levels', cell, level, tile),
  // The palette the view uses, at a light level, as a PAL, ACT or GPL file.
  savePalette(m, { kind, light, name }) {
    call(m, 'save_palette', kind, light, '/out/' + name);
    const bytes = m.FS.readFile('/out/' + name);
    removeTree(m, '/out');
    return { bytes };
  },
  entryMat: (m, { container, pos }) => call(m, 'entry_mat', container, pos),
  list: (m, { path }) => call(m, 'list', path),
  thumbnail: (m, { container, name, pos, size }) => call(m, 'thumbnail', container, name, pos, size),
  tool: (m, { args }) => runTool(m, args),
  // One job of a batch (a pool worker's work): its files in place of the
  // last job's, then the tool.
  job(m, { files, args }) {
    ops.put(m, { files, clear: true });
    return runTool(m, args);
  },
  // A texture extracted as the tool's extract writes it: the files written
  // beside a copy of the container.
  extract(m, { container }) {
    const base = container.split('/').pop();
    m.FS.mkdir('/out/x');
    m.FS.writeFile('/out/x/' + base, m.FS.readFile(container));
    const run = runTool(m, ['extract', '/out/x/' + base]);
    run.files = run.files.filter((f) => f.name !== 'x/' + base).map((f) => ({ ...f, name: f.name.slice(2) }));
    return run;
  },
};

self.onmessage = async (event) => {
  const { id, op } = event.data;
  try {
    const m = await ready;
    const result = ops[op](m, event.data);
    const transfer = [];
    if (result && result.bytes) transfer.push(result.bytes.buffer);
    if (result && result.files) for (const f of result.files) transfer.push(f.bytes.buffer);
    self.postMessage({ id, ok: true, result }, transfer);
  } catch (e) {
    self.postMessage({ id, ok: false, error: userPaths(String(e && e.message ? e.message : e)) });
  }
};
