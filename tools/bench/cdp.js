// A small client of the browser's DevTools protocol: enough to open a page,
// wait for a condition, run an expression in it and time the page's opening.
'use strict';

async function connect(port) {
  const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
  const page = targets.find((t) => t.type === 'page');
  if (!page) throw new Error('no page target');
  const ws = new WebSocket(page.webSocketDebuggerUrl);
  await new Promise((resolve, reject) => {
    ws.onopen = resolve;
    ws.onerror = () => reject(new Error('cannot reach the browser'));
  });
  let next = 1;
  const pending = new Map();
  const listeners = [];
  const problems = [];
  // Every request the page or its workers start, once watchNetwork is on.
  const requests = [];
  ws.onmessage = (ev) => {
    const msg = JSON.parse(ev.data);
    if (msg.id && pending.has(msg.id)) {
      const { resolve, reject } = pending.get(msg.id);
      pending.delete(msg.id);
      if (msg.error) reject(new Error(msg.error.message));
      else resolve(msg.result);
      return;
    }
    if (msg.method === 'Runtime.exceptionThrown')
      problems.push(msg.params.exceptionDetails.exception?.description || msg.params.exceptionDetails.text);
    if (msg.method === 'Log.entryAdded' && msg.params.entry.level === 'error')
      problems.push(msg.params.entry.text);
    if (msg.method === 'Network.requestWillBeSent') requests.push(msg.params.request.url);
    if (msg.method === 'Runtime.consoleAPICalled' && msg.params.type === 'error')
      problems.push(msg.params.args.map((a) => a.value).join(' '));
    for (const l of listeners.slice()) l(msg);
  };
  // sessionId: a target attached in flat mode, such as a worker.
  const send = (method, params = {}, sessionId = undefined) =>
    new Promise((resolve, reject) => {
      const id = next++;
      pending.set(id, { resolve, reject });
      ws.send(JSON.stringify({ id, method, params, sessionId }));
    });
  await send('Page.enable');
  await send('Runtime.enable');
  await send('Log.enable');

  const evaluate = async (expression) => {
    const r = await send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description}`);
    return r.result.value;
  };
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

  return {
    problems,
    requests,
    evaluate,
    send,
    // Calls listener with every event, of the page and of attached targets.
    on(listener) { listeners.push(listener); },
    // Opens url and waits until expression is true; returns the milliseconds taken.
    async open(url, ready, timeoutMs = 60000) {
      problems.length = 0;
      const start = Date.now();
      await send('Page.navigate', { url });
      for (;;) {
        let ok = false;
        try { ok = await evaluate(ready); } catch (e) { /* the page is still being replaced */ }
        if (ok) return Date.now() - start;
        if (Date.now() - start > timeoutMs) throw new Error(`${url}: not ready after ${timeoutMs} ms`);
        await sleep(20);
      }
    },
    async screenshot(file, width, height) {
      const fs = require('fs');
      await send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
      const r = await send('Page.captureScreenshot', { format: 'png', captureBeyondViewport: false });
      fs.writeFileSync(file, Buffer.from(r.data, 'base64'));
    },
    close() { ws.close(); },
  };
}

module.exports = { connect };
