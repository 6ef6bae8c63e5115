// Builds validate-return.html: the page, its styles and script, the worker
// (the compiled programs with the wasm embedded) and the reference files,
// all in one file that needs nothing else.
// usage: node assemble-page.js OUT SOURCE_DIR WORKER_JS VERSION REFERENCE_FILE...
'use strict';
const fs = require('fs');
const path = require('path');

const [out, sourceDir, workerGlue, version, ...referenceFiles] = process.argv.slice(2);
const read = (name) => fs.readFileSync(path.join(sourceDir, name), 'utf8');

const names = referenceFiles.map((f) => path.basename(f)).sort();
const byName = new Map(referenceFiles.map((f) => [path.basename(f), fs.readFileSync(f)]));
const shipped = Object.fromEntries(names.map((n) => [n, byName.get(n).toString('base64')]));

// The wasm goes in as text and is handed to the glue, which would otherwise
// fetch it (a fetch the page's security policy refuses, even of a data URL).
const wasm = fs.readFileSync(workerGlue.replace(/\.js$/, '.wasm')).toString('base64');
const worker = fs.readFileSync(workerGlue, 'utf8') + '\nconst WASM_BASE64 = "' + wasm + '";\n' +
  'const SHIPPED_REFERENCE_FILES = ' + JSON.stringify(shipped) + ';\n' + read('worker.js');
const parts = {
  '/*STYLE*/': read('page.css'),
  '/*WORKER*/': worker,
  '/*SCRIPT*/': read('page.js'),
};
// Inside a script element these would end it or change how it is read.
for (const [mark, text] of Object.entries(parts)) {
  if (/<\/script|<!--|<script/i.test(text)) throw new Error(`${mark}: holds text that would break the page`);
}
let page = read('page.html').replace('VERSION', version);
for (const [mark, text] of Object.entries(parts)) {
  const at = page.indexOf(mark);
  if (at < 0) throw new Error(`page.html lacks ${mark}`);
  page = page.slice(0, at) + text + page.slice(at + mark.length);
}
fs.writeFileSync(out + '.new', page);
fs.renameSync(out + '.new', out);
