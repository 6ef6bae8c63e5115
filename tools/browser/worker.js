// The page's worker: runs validate-return's code, compiled to WebAssembly,
// on the files the page sends. A chosen file is mounted, not copied, so it
// is read from the disk a slice at a time, whatever its size.
'use strict';

let modulePromise = null;
let serial = 0;

function loadModule() {
  if (!modulePromise) {
    modulePromise = createValidator({ wasmBinary: decodeBase64(WASM_BASE64), print() {}, printErr() {} }).then((M) => {
      const FS = M.FS;
      for (const dir of ['/programs', '/refs', '/refs/shipped', '/work']) FS.mkdir(dir);
      for (const [name, base64] of Object.entries(SHIPPED_REFERENCE_FILES)) {
        FS.writeFile('/refs/shipped/' + name, decodeBase64(base64));
      }
      watchReading(FS.filesystems.WORKERFS);
      M.makeCleanView = (...args) => makeCleanView(FS, FS.filesystems.WORKERFS, ...args);
      return M;
    });
  }
  return modulePromise;
}

function decodeBase64(text) {
  const bytes = atob(text);
  const out = new Uint8Array(bytes.length);
  for (let i = 0; i < bytes.length; i++) out[i] = bytes.charCodeAt(i);
  return out;
}

// Each read of a mounted file costs a slice and a synchronous reader (some
// milliseconds each), which the programs' small reads would pay thousands of
// times: the file is read in large slices, one held at a time, so memory
// stays flat for any size. The browser reads a file some 30% faster in
// 16 MB slices than in 4 MB ones; larger ones gain little.
const kSlice = 16 << 20;
let reader = null;
let slice = { source: null, start: 0, bytes: new Uint8Array(0) };

function readBlob(blob, start, end) {
  if (!reader) reader = new FileReaderSync();
  return new Uint8Array(reader.readAsArrayBuffer(blob.slice(start, end)));
}

// Carriage returns turned into line feeds, and a return and line feed into
// one line feed, as the front-end's cleaned copy has them. A return that ends
// a slice waits for the next slice's first byte, unless the slice is the last.
function turnLineEnds(bytes, pending, last) {
  const out = new Uint8Array(bytes.length + 1);
  let n = 0;
  let i = 0;
  if (pending && bytes.length) {
    out[n++] = 10;
    pending = false;
    if (bytes[0] === 10) i = 1;
  }
  while (i < bytes.length) {
    const cr = bytes.indexOf(13, i);
    const end = cr < 0 ? bytes.length : cr;
    out.set(bytes.subarray(i, end), n);
    n += end - i;
    if (cr < 0) break;
    if (cr + 1 === bytes.length) {
      pending = true;
      break;
    }
    out[n++] = 10;
    i = bytes[cr + 1] === 10 ? cr + 2 : cr + 1;
  }
  if (pending && last) {
    out[n++] = 10;
    pending = false;
  }
  return { bytes: out.subarray(0, n), pending };
}

// The bytes [from, to) of a chosen file with their line ends turned, a slice
// at a time: one scan notes where each slice's bytes start, so that any
// offset can be read without going over the file again.
class LineEndView {
  constructor(file, from, to) {
    Object.assign(this, { file, from, to, starts: [] });
    let out = 0;
    let pending = false;
    for (let at = from; at < to; at += kSlice) {
      this.starts.push({ out, pending });
      const turned = turnLineEnds(readBlob(file, at, Math.min(to, at + kSlice)), pending, at + kSlice >= to);
      out += turned.bytes.length;
      pending = turned.pending;
    }
    this.size = out;
  }

  sliceAt(position) {
    let lo = 0;
    let hi = this.starts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.starts[mid].out <= position) lo = mid; else hi = mid - 1;
    }
    const at = this.from + lo * kSlice;
    const { out, pending } = this.starts[lo];
    const end = Math.min(this.to, at + kSlice);
    return { source: this, start: out, bytes: turnLineEnds(readBlob(this.file, at, end), pending, end === this.to).bytes };
  }
}

function sliceAt(source, position) {
  if (source instanceof LineEndView) return source.sliceAt(position);
  return { source, start: position, bytes: readBlob(source, position, position + kSlice) };
}

// The file is read twice (the pre-check, then the run): progress is the
// bytes read of both passes.
const reading = { bytes: 0, total: 1, index: 0, posted: 0 };

function watchReading(WORKERFS) {
  WORKERFS.stream_ops.read = function (stream, buffer, offset, length, position) {
    const source = stream.node.contents;
    let done = 0;
    while (done < length && position < source.size) {
      if (slice.source !== source || position < slice.start || position >= slice.start + slice.bytes.length) {
        slice = sliceAt(source, position);
      }
      const at = position - slice.start;
      const n = Math.min(length - done, slice.bytes.length - at);
      buffer.set(slice.bytes.subarray(at, at + n), offset + done);
      done += n;
      position += n;
    }
    reading.bytes += done;
    const now = Date.now();
    if (now - reading.posted >= 100) {
      reading.posted = now;
      postMessage({ type: 'progress', index: reading.index, fraction: Math.min(0.99, reading.bytes / reading.total) });
    }
    return done;
  };
}

// What the run reads in place of a chosen file that needs cleaning (see
// clean_view.cpp): the file itself less its ends, or with its line ends
// turned as it is read; nothing of it is copied into memory.
function makeCleanView(FS, WORKERFS, from, to, bom, convert, keep) {
  const source = FS.analyzePath(from);
  const target = FS.analyzePath(to);
  if (!source.exists || !(source.object.contents instanceof Blob) || target.exists || !target.parentExists) return false;
  const file = source.object.contents;
  const view = convert ? new LineEndView(file, bom, Math.max(bom, keep)) : file.slice(bom, Math.max(bom, keep));
  WORKERFS.createNode(target.parentObject, target.name, WORKERFS.FILE_MODE, 0, view, new Date());
  return true;
}

function readText(FS, path) {
  return FS.analyzePath(path).exists ? FS.readFile(path, { encoding: 'utf8' }) : null;
}

function readBytes(FS, path) {
  return FS.analyzePath(path).exists ? FS.readFile(path) : null;
}

function removeTree(FS, path) {
  if (!FS.analyzePath(path).exists) return;
  const stat = FS.stat(path);
  if (FS.isDir(stat.mode)) {
    for (const name of FS.readdir(path)) {
      if (name !== '.' && name !== '..') removeTree(FS, path + '/' + name);
    }
    FS.rmdir(path);
  } else {
    FS.unlink(path);
  }
}

// The folder the runs use: the built-in files, or the user's in their place.
let referenceDir = '/refs/shipped';

function useReferenceFiles(FS, files) {
  if (referenceDir !== '/refs/shipped') removeTree(FS, referenceDir);
  referenceDir = '/refs/shipped';
  if (!files) return;
  const dir = '/refs/user-' + ++serial;
  FS.mkdir(dir);
  // The user's files take the place of the built-in ones of the same name.
  for (const name of FS.readdir('/refs/shipped')) {
    if (name !== '.' && name !== '..') FS.writeFile(dir + '/' + name, FS.readFile('/refs/shipped/' + name));
  }
  for (const [name, bytes] of Object.entries(files)) FS.writeFile(dir + '/' + name, bytes);
  referenceDir = dir;
}

async function describeReference(message) {
  const M = await loadModule();
  useReferenceFiles(M.FS, message.files);
  const out = '/work/reference.txt';
  const ok = M.ccall('vr_describe_reference', 'number', ['string', 'string'], [referenceDir, out]) === 0;
  const [text, example, warning] = M.FS.readFile(out, { encoding: 'utf8' }).split('\n');
  M.FS.unlink(out);
  postMessage({ type: 'reference', ok, text, example: example === 'example', warning, own: Boolean(message.files) });
}

async function validate(message) {
  const M = await loadModule();
  const FS = M.FS;
  const refs = referenceDir;
  for (let index = 0; index < message.files.length; index++) {
    const file = message.files[index];
    const run = '/work/' + ++serial;
    const folder = run + '/in';
    const out = run + '/out';
    FS.mkdir(run);
    FS.mkdir(folder);
    FS.mount(FS.filesystems.WORKERFS, { files: [file] }, folder);
    Object.assign(reading, { bytes: 0, total: Math.max(1, 2 * file.size), index, posted: 0 });
    postMessage({ type: 'progress', index, fraction: 0 });
    const started = Date.now();
    const status = M.ccall('vr_validate', 'number', ['string', 'string', 'string', 'string', 'number'],
      [folder, file.name, refs, out, message.strict ? 1 : 0]);
    FS.unmount(folder);
    slice = { source: null, start: 0, bytes: new Uint8Array(0) };
    const keep = out + '/keep';
    const kept = FS.analyzePath(keep).exists ? FS.readdir(keep).filter((n) => /\.err$/.test(n)) : [];
    const result = {
      type: 'result', index, name: file.name, status, seconds: (Date.now() - started) / 1000,
      json: readText(FS, out + '/result.json'),
      csv: readText(FS, out + '/result.csv'),
      text: readText(FS, out + '/result.txt'),
      html: readText(FS, out + '/report.html'),
      errorFileName: kept[0] || null,
      errorFile: kept[0] ? readBytes(FS, keep + '/' + kept[0]) : null,
    };
    removeTree(FS, run);
    postMessage(result, result.errorFile ? [result.errorFile.buffer] : []);
  }
  postMessage({ type: 'done' });
}

self.onmessage = (event) => {
  if (event.data.type === 'reference') {
    describeReference(event.data).catch((e) => postMessage({ type: 'reference', ok: false, text: String(e && e.message || e) }));
  } else if (event.data.type === 'validate') {
    validate(event.data).catch((e) => postMessage({ type: 'failed', message: String(e && e.message || e) + (e && e.errno ? ' (errno ' + e.errno + ')' : '') + ' ' + (e && e.stack) }));
  }
};
