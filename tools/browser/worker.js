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
// stays flat for any size.
const kSlice = 4 << 20;
let slice = { file: null, start: 0, bytes: new Uint8Array(0) };

// The file is read twice (the pre-check, then the run): progress is the
// bytes read of both passes.
const reading = { bytes: 0, total: 1, index: 0, posted: 0 };

function watchReading(WORKERFS) {
  const reader = new FileReaderSync();
  WORKERFS.stream_ops.read = function (stream, buffer, offset, length, position) {
    const file = stream.node.contents;
    let done = 0;
    while (done < length && position < file.size) {
      if (slice.file !== file || position < slice.start || position >= slice.start + slice.bytes.length) {
        slice = { file, start: position, bytes: new Uint8Array(reader.readAsArrayBuffer(file.slice(position, position + kSlice))) };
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
    slice = { file: null, start: 0, bytes: new Uint8Array(0) };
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
