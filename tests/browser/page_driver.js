// Drives validate-return.html in a browser through the DevTools protocol:
// opens it from disk, gives its file input each batch of files, waits for
// the results and writes them out, checking meanwhile that the page
// answers. usage: node page_driver.js CDP_JS PORT PAGE OUT_DIR BATCH...
// where each BATCH is a comma-separated list of files; results go to
// OUT_DIR/<batch number>-<file index>.{json,err,status}.
'use strict';
const fs = require('fs');
const path = require('path');

const [cdpJs, port, page, outDir, ...batches] = process.argv.slice(2);
const { connect } = require(cdpJs);

(async () => {
  const browser = await connect(port);
  await browser.open('file://' + page, 'document.body && document.body.dataset.state === "ready"');
  let slowest = 0;
  const report = [];
  for (let b = 0; b < batches.length; b++) {
    const files = batches[b].split(',');
    const input = await browser.send('Runtime.evaluate', { expression: 'document.getElementById("files")' });
    await browser.send('DOM.getDocument');
    await browser.send('DOM.setFileInputFiles', { files, objectId: input.result.objectId });
    const start = Date.now();
    // The page must answer while the worker validates: each round trip is timed.
    for (;;) {
      const asked = Date.now();
      const state = await browser.evaluate('document.body.dataset.state');
      slowest = Math.max(slowest, Date.now() - asked);
      if (state === 'done') break;
      if (Date.now() - start > 600000) throw new Error(`batch ${b}: no result after 10 minutes`);
      await new Promise((r) => setTimeout(r, 50));
    }
    const seconds = (Date.now() - start) / 1000;
    const results = await browser.evaluate(`window.validation.results.map((r) => ({
      name: r.name, status: r.status, json: r.json, html: r.html !== null,
      err: r.errorFile ? btoa(Array.from(r.errorFile, (c) => String.fromCharCode(c)).join('')) : null }))`);
    if (results.length !== files.length) {
      const shown = await browser.evaluate('document.getElementById("results").textContent');
      throw new Error(`batch ${b}: ${results.length} results for ${files.length} files: ${shown} ${browser.problems.join('; ')}`);
    }
    results.forEach((r, i) => {
      const stem = path.join(outDir, `${b}-${i}`);
      fs.writeFileSync(stem + '.json', r.json || '');
      fs.writeFileSync(stem + '.status', String(r.status) + '\n');
      if (r.err !== null) fs.writeFileSync(stem + '.err', Buffer.from(r.err, 'base64'));
    });
    report.push(`batch ${b}: ${files.length} file(s) in ${seconds.toFixed(2)} s`);
  }
  fs.writeFileSync(path.join(outDir, 'timing.txt'), report.join('\n') + `\nslowest answer of the page: ${slowest} ms\n`);
  if (browser.problems.length) throw new Error('script errors: ' + browser.problems.join('; '));
  browser.close();
})().catch((e) => {
  console.log('FAIL: ' + e.message);
  process.exit(1);
});
