// Drives validate-return.html in headless Chromium (through the DevTools
// protocol) or Firefox (through WebDriver BiDi): opens it from disk, gives
// its file input each batch of files, waits for the results and writes them
// out, timing meanwhile how soon the page answers. The requests of the page
// and its workers are watched: none may leave the computer. The browser's
// own go to a proxy here that refuses them.
// usage: node page_driver.js chromium|firefox BROWSER PAGE OUT_DIR BATCH...
// where each BATCH is a comma-separated list of files; results go to
// OUT_DIR/<batch number>-<file index>.{json,err,status}.
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');

const [kind, program, page, outDir, ...batches] = process.argv.slice(2);
const clients = path.join(__dirname, '../../tools/bench');
const limitMs = Number(process.env.PAGE_BATCH_SECONDS || 600) * 1000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function startChromium(proxyPort, profile) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`, '--remote-debugging-port=0',
    `--proxy-server=http://127.0.0.1:${proxyPort}`, '--proxy-bypass-list=<-loopback>', 'about:blank'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const child = spawn(program, args, { stdio: 'ignore' });
  const portFile = path.join(profile, 'DevToolsActivePort');
  for (let waited = 0; !fs.existsSync(portFile) || !fs.readFileSync(portFile, 'utf8').includes('\n'); waited += 100) {
    if (waited > 30000) throw new Error('chromium did not start');
    await sleep(100);
  }
  const browser = await require(path.join(clients, 'cdp.js')).connect(fs.readFileSync(portFile, 'utf8').split('\n')[0]);
  // Workers are held at their start until their requests are watched too.
  browser.on((msg) => {
    if (msg.method === 'Target.attachedToTarget') {
      const session = msg.params.sessionId;
      browser.send('Network.enable', {}, session)
        .then(() => browser.send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: true, flatten: true }, session))
        .then(() => browser.send('Runtime.runIfWaitingForDebugger', {}, session))
        .catch(() => {});
    }
  });
  await browser.send('Network.enable');
  await browser.send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: true, flatten: true });
  return { child, browser };
}

async function startFirefox(proxyPort, profile) {
  // Every connection goes to the refusing proxy, and nothing is started that
  // would look for updates or settings.
  const prefs = {
    'network.proxy.type': 1, 'network.proxy.http': '127.0.0.1', 'network.proxy.http_port': proxyPort,
    'network.proxy.ssl': '127.0.0.1', 'network.proxy.ssl_port': proxyPort, 'network.proxy.no_proxies_on': '',
    'network.proxy.socks_remote_dns': true, 'network.dns.disablePrefetch': true, 'network.prefetch-next': false,
    'app.update.disabledForTesting': true, 'browser.shell.checkDefaultBrowser': false,
    'datareporting.policy.dataSubmissionEnabled': false, 'toolkit.telemetry.enabled': false,
    'browser.safebrowsing.malware.enabled': false, 'browser.safebrowsing.phishing.enabled': false,
    'extensions.update.enabled': false, 'services.settings.server': 'http://127.0.0.1:1/',
  };
  fs.writeFileSync(path.join(profile, 'user.js'),
    Object.entries(prefs).map(([k, v]) => `user_pref(${JSON.stringify(k)}, ${JSON.stringify(v)});\n`).join(''));
  const child = spawn(program, ['--headless', '--no-remote', '--profile', profile, '--remote-debugging-port=0', 'about:blank'],
    { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, MOZ_CRASHREPORTER_DISABLE: '1' } });
  const url = await new Promise((resolve, reject) => {
    let said = '';
    const timer = setTimeout(() => reject(new Error('firefox did not start: ' + said.slice(-500))), 60000);
    child.stderr.on('data', (d) => {
      said += d;
      const m = /WebDriver BiDi listening on (ws:\/\/\S+)/.exec(said);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.once('exit', () => reject(new Error('firefox ended: ' + said.slice(-500))));
  });
  child.stderr.resume();
  return { child, browser: await require(path.join(clients, 'bidi.js')).connect(url) };
}

(async () => {
  const proxy = http.createServer((req, res) => {
    res.writeHead(502);
    res.end();
  });
  proxy.on('connect', (req, socket) => socket.destroy());
  await new Promise((r) => proxy.listen(0, '127.0.0.1', r));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'page-profile-'));
  let child = null;
  try {
    const started = await (kind === 'firefox' ? startFirefox : startChromium)(proxy.address().port, profile);
    child = started.child;
    await drive(started.browser);
  } finally {
    if (child && child.exitCode === null) {
      const ended = new Promise((r) => child.once('exit', r));
      child.kill();
      await ended;
    }
    proxy.close();
    // The browser's helpers may still be writing to the profile for a moment.
    try {
      fs.rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    } catch (e) {
      console.log(`note: ${profile} left behind: ${e.message}`);
    }
  }
})().catch((e) => {
  console.log('FAIL: ' + e.message);
  process.exit(1);
});

async function drive(browser) {
  await browser.open('file://' + page, 'document.body && document.body.dataset.state === "ready"');
  let slowest = 0;
  let progressed = false;
  const report = [];
  for (let b = 0; b < batches.length; b++) {
    // "@" gives the reference input its files instead; the runs after use them.
    if (batches[b].startsWith('@')) {
      const chosen = batches[b].slice(1).split(',');
      await browser.setFiles('reference-files', chosen);
      for (let waited = 0; !(await browser.evaluate('document.getElementById("reference-info").textContent.includes("your files")')); waited += 50) {
        if (waited > 10000) throw new Error(`batch ${b}: the reference files were not taken`);
        await sleep(50);
      }
      report.push(`batch ${b}: reference files ${chosen.map((f) => path.basename(f)).join(', ')}`);
      continue;
    }
    // "!" starts a run of its file and cancels it once the progress bar moves.
    if (batches[b].startsWith('!')) {
      await browser.evaluate('document.body.dataset.state = "given"');
      await browser.setFiles('files', [batches[b].slice(1)]);
      for (let waited = 0; !(await browser.evaluate('document.getElementById("progress").value > 0')); waited += 20) {
        if (waited > 60000) throw new Error(`batch ${b}: the run to cancel never showed progress`);
        await sleep(20);
      }
      await browser.evaluate('document.getElementById("cancel").click()');
      const shown = await browser.evaluate('[document.body.dataset.state, document.getElementById("results").textContent]');
      if (shown[0] !== 'done' || !shown[1].includes('Cancelled')) throw new Error(`batch ${b}: Cancel left ${shown.join(': ')}`);
      report.push(`batch ${b}: cancelled`);
      continue;
    }
    const files = batches[b].split(',');
    await browser.evaluate('document.body.dataset.state = "given"');
    await browser.setFiles('files', files);
    const start = Date.now();
    // The page must answer while the worker validates: each round trip is timed.
    for (;;) {
      const asked = Date.now();
      const [state, shown] = await browser.evaluate('[document.body.dataset.state, document.getElementById("progress").value]');
      slowest = Math.max(slowest, Date.now() - asked);
      if (shown > 0 && shown < 1) progressed = true;
      if (state === 'done') break;
      if (Date.now() - start > limitMs) {
        const seen = await browser.evaluate('document.getElementById("running-text").textContent + " " + document.getElementById("progress").value + " " + document.getElementById("results").textContent');
        throw new Error(`batch ${b}: no result after ${limitMs / 1000} s: ${seen} ${browser.problems.join('; ')}`);
      }
      await new Promise((r) => setTimeout(r, 50));
    }
    const seconds = (Date.now() - start) / 1000;
    // Large texts come across in pieces: one big answer never arrives whole.
    const text = async (expression) => {
      const length = await browser.evaluate(`(${expression} || '').length`);
      let got = '';
      for (let at = 0; at < length; at += 1 << 20) got += await browser.evaluate(`(${expression}).slice(${at}, ${at + (1 << 20)})`);
      return got;
    };
    await browser.evaluate(`window.validation.results.forEach((r) => {
      r.errorBase64 = r.errorFile ? btoa(Array.from(r.errorFile, (c) => String.fromCharCode(c)).join('')) : null; })`);
    const results = [];
    const count = await browser.evaluate('window.validation.results.length');
    for (let i = 0; i < count; i++) {
      const r = `window.validation.results[${i}]`;
      results.push({
        status: await browser.evaluate(`${r}.status`),
        json: await text(`${r}.json`),
        err: (await browser.evaluate(`${r}.errorBase64 !== null`)) ? await text(`${r}.errorBase64`) : null,
      });
    }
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
  // The page itself, its worker and report frames come from the disk or memory.
  const network = browser.requests.filter((url) => !/^(file|blob|data|about):/.test(url));
  if (network.length) throw new Error('the page made network requests: ' + network.join(', '));
  if (browser.problems.length) throw new Error('script errors: ' + browser.problems.join('; '));
  browser.close();
  fs.appendFileSync(path.join(outDir, 'timing.txt'), `requests: ${browser.requests.length}, none to the network\n`);
  // Generous for a loaded machine; a page blocked by the run takes the whole run.
  if (slowest > 2500) throw new Error(`the page took ${slowest} ms to answer while it worked`);
  if (!progressed) throw new Error('the progress bar never moved');
}
