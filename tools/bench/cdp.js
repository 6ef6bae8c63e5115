// A small client of the browser's DevTools protocol: enough to open a page,
// wait for a condition, run an expression in it, give a file input its files
// and time the page's opening.
'use strict';
const path = require('path');
const rpc = require(path.join(__dirname, 'ws-rpc.js'));

async function connect(port) {
  const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
  const page = targets.find((t) => t.type === 'page');
  if (!page) throw new Error('no page target');
  const listeners = [];
  const problems = [];
  // Every request the page or its workers start, once watchNetwork is on.
  const requests = [];
  const socket = await rpc.open(page.webSocketDebuggerUrl, (msg) => {
    if (msg.method === 'Runtime.exceptionThrown')
      problems.push(msg.params.exceptionDetails.exception?.description || msg.params.exceptionDetails.text);
    if (msg.method === 'Log.entryAdded' && msg.params.entry.level === 'error')
      problems.push(msg.params.entry.text);
    if (msg.method === 'Network.requestWillBeSent') requests.push(msg.params.request.url);
    if (msg.method === 'Runtime.consoleAPICalled' && msg.params.type === 'error')
      problems.push(msg.params.args.map((a) => a.value).join(' '));
    for (const l of listeners.slice()) l(msg);
  });
  // sessionId: a target attached in flat mode, such as a worker.
  const send = (method, params = {}, sessionId = undefined) => socket.send(method, params, { sessionId });
  await send('Page.enable');
  await send('Runtime.enable');
  await send('Log.enable');

  const evaluate = async (expression) => {
    const r = await send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description}`);
    return r.result.value;
  };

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
      return rpc.waitUntil(evaluate, ready, start, timeoutMs, url);
    },
    // Gives the file input of this id the files, as a person choosing them would.
    async setFiles(id, files) {
      const input = await send('Runtime.evaluate', { expression: `document.getElementById(${JSON.stringify(id)})` });
      await send('DOM.getDocument');
      await send('DOM.setFileInputFiles', { files, objectId: input.result.objectId });
    },
    async screenshot(file, width, height) {
      const fs = require('fs');
      await send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
      const r = await send('Page.captureScreenshot', { format: 'png', captureBeyondViewport: false });
      fs.writeFileSync(file, Buffer.from(r.data, 'base64'));
    },
    close() { socket.close(); },
  };
}

module.exports = { connect };
