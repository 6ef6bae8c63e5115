// The page: hands the chosen files to a worker, which validates them with
// the compiled programs, and shows what it found.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const workerUrl = URL.createObjectURL(new Blob([$('worker-source').textContent], { type: 'text/javascript' }));
  let worker = null;
  let referenceFiles = null;  // another set chosen by the user, by file name
  let onRunMessage = null;
  const urls = [];

  // What a test or a script can read back: one entry per file of the last run.
  const state = { running: false, results: [] };
  window.validation = state;

  function element(tag, attrs, ...children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) {
      if (k === 'class') e.className = v; else e.setAttribute(k, v);
    }
    for (const c of children) e.append(c);
    return e;
  }

  function showReference(text, example) {
    const p = $('reference-info');
    p.textContent = text;
    p.classList.toggle('example', example);
  }

  // The worker says which reference data the runs use, as validate-return does.
  function showReferenceNote(m) {
    // The worker's folder means nothing to the user; the dates and digest do.
    const facts = m.text.replace(/^\S+ (?=\()/, '');
    const note = m.example
      ? `Reference data: the example set shipped with the validators ${facts}. These are example code lists, ` +
        "not the agency's current ones, so real institution and other codes may fail: load your agency's " +
        'current reference files to check a real return.'
      : `Reference data: ${m.own ? 'your files, with the built-in ones for any other, ' : ''}${facts}.`;
    showReference(note, m.example);
  }

  function startWorker() {
    worker = new Worker(workerUrl);
    worker.onmessage = (event) => {
      if (event.data.type === 'reference') showReferenceNote(event.data);
      else if (onRunMessage) onRunMessage(event.data);
    };
    worker.onerror = (e) => {
      worker = null;
      finish('The check could not be done: ' + e.message);
    };
    worker.postMessage({ type: 'reference', files: referenceFiles });
  }

  async function chooseReference(list) {
    const files = {};
    for (const f of list) files[f.name] = new Uint8Array(await f.arrayBuffer());
    referenceFiles = files;
    $('reference-reset').hidden = false;
    if (!worker) startWorker(); else worker.postMessage({ type: 'reference', files: referenceFiles });
  }

  function download(name, data, type) {
    const url = URL.createObjectURL(new Blob([data], { type }));
    urls.push(url);
    return element('a', { href: url, download: name }, name);
  }

  function baseName(name) {
    return name.replace(/\.[^.]*$/, '');
  }

  function showResult(r) {
    const parsed = r.json ? JSON.parse(r.json) : null;
    const file = parsed && parsed.files[0];
    const verdict = file ? file.verdict.replace(/ /g, '_') : 'not_run';
    const box = element('section', { class: 'file ' + verdict });
    const heading = r.text ? r.text.split('\n')[0] : `${r.name}: NOT CHECKED`;
    box.append(element('p', { class: 'verdict' }, heading));
    if (file && file.message) box.append(element('p', {}, file.message));
    if (file && file.problems.length) {
      const list = element('ul', { class: 'problems' });
      for (const p of file.problems) {
        list.append(element('li', {}, `Line ${p.line}: ${p.text}. `, element('span', { class: 'fix' }, `Fix: ${p.fix}`)));
      }
      box.append(element('h3', {}, 'What to fix in the file'), list);
    }
    const links = element('p', { class: 'downloads' }, 'Download: ');
    if (r.errorFile) links.append(download(r.errorFileName, r.errorFile, 'text/plain'));
    if (r.json) links.append(download(baseName(r.name) + '.json', r.json, 'application/json'));
    if (r.csv) links.append(download(baseName(r.name) + '.csv', r.csv, 'text/csv'));
    if (r.html) links.append(download(baseName(r.name) + '-report.html', r.html, 'text/html'));
    box.append(links);
    if (r.html) {
      const url = URL.createObjectURL(new Blob([r.html], { type: 'text/html' }));
      urls.push(url);
      box.append(element('iframe', { class: 'report', src: url, title: 'Report of ' + r.name }));
    } else if (r.text) {
      box.append(element('pre', { class: 'lines' }, r.text));
    }
    $('results').append(box);
  }

  function finish(text) {
    state.running = false;
    onRunMessage = null;
    $('running').hidden = true;
    if (text) $('results').append(element('section', { class: 'file cancelled' }, element('p', { class: 'verdict' }, text)));
    document.body.dataset.state = 'done';
  }

  function run(files) {
    if (!files.length) return;
    for (const u of urls.splice(0)) URL.revokeObjectURL(u);
    $('results').textContent = '';
    state.results = [];
    state.running = true;
    document.body.dataset.state = 'running';
    $('running').hidden = false;
    if (!worker) startWorker();
    const names = Array.from(files, (f) => f.name);
    const showProgress = (index, fraction) => {
      $('running-text').textContent = `Checking ${names[index]} (${index + 1} of ${names.length})\u2026`;
      $('progress').value = (index + fraction) / names.length;
    };
    showProgress(0, 0);
    onRunMessage = (m) => {
      if (m.type === 'progress') showProgress(m.index, m.fraction);
      else if (m.type === 'result') {
        state.results.push(m);
        showResult(m);
      } else if (m.type === 'done') finish();
      else if (m.type === 'failed') finish('The check could not be done: ' + m.message);
    };
    worker.postMessage({ type: 'validate', files: Array.from(files), strict: $('strict').checked });
  }

  $('cancel').addEventListener('click', () => {
    if (worker) worker.terminate();
    worker = null;
    finish('Cancelled: the rest of the files were not checked.');
  });
  $('files').addEventListener('change', (e) => {
    run(e.target.files);
    e.target.value = '';
  });
  const drop = $('choose');
  drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    run(e.dataTransfer.files);
  });
  $('reference-files').addEventListener('change', (e) => {
    if (e.target.files.length) chooseReference(e.target.files);
    e.target.value = '';
  });
  $('reference-reset').addEventListener('click', () => {
    referenceFiles = null;
    $('reference-reset').hidden = true;
    if (worker) worker.postMessage({ type: 'reference', files: null });
  });
  startWorker();
  document.body.dataset.state = 'ready';
})();
