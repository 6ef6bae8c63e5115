// A small client of WebDriver BiDi, the protocol Firefox speaks: the same
// page operations as cdp.js (open a page and wait for a condition, run an
// expression, give a file input its files), with the page's and its
// workers' requests and errors collected as they come.
'use strict';
const path = require('path');
const rpc = require(path.join(__dirname, 'ws-rpc.js'));

// A value as the protocol sends it back, as a plain value.
function plain(v) {
  switch (v.type) {
    case 'undefined': return undefined;
    case 'null': return null;
    case 'string': case 'boolean': return v.value;
    case 'number': return typeof v.value === 'string' ? Number(v.value) : v.value;  // NaN, -0, Infinity
    case 'array': return (v.value || []).map(plain);
    case 'object': return Object.fromEntries((v.value || []).map(([k, x]) => [typeof k === 'string' ? k : plain(k), plain(x)]));
    default: return v;
  }
}

// url: the ws:// address the browser printed.
async function connect(url) {
  const problems = [];
  const requests = [];
  const socket = await rpc.open(url.replace(/\/?$/, '/session'), (msg) => {
    if (msg.method === 'log.entryAdded' && msg.params.level === 'error') problems.push(msg.params.text);
    if (msg.method === 'network.beforeRequestSent') requests.push(msg.params.request.url);
  });
  const send = (method, params = {}) => socket.send(method, params);
  await send('session.new', { capabilities: {} });
  const tree = await send('browsingContext.getTree', {});
  const context = tree.contexts[0].context;
  await send('session.subscribe', { events: ['log.entryAdded', 'network.beforeRequestSent'] });

  const run = async (expression, ownership = 'none') => {
    const r = await send('script.evaluate', { expression, target: { context }, awaitPromise: true, resultOwnership: ownership });
    if (r.type === 'exception') throw new Error(`${expression}: ${r.exceptionDetails.text}`);
    return r.result;
  };
  const evaluate = async (expression) => plain(await run(expression));

  return {
    problems,
    requests,
    evaluate,
    send,
    async open(pageUrl, ready, timeoutMs = 60000) {
      problems.length = 0;
      const start = Date.now();
      await send('browsingContext.navigate', { context, url: pageUrl, wait: 'complete' });
      return rpc.waitUntil(evaluate, ready, start, timeoutMs, pageUrl);
    },
    async setFiles(id, files) {
      const input = await run(`document.getElementById(${JSON.stringify(id)})`, 'root');
      await send('input.setFiles', { context, element: { sharedId: input.sharedId }, files });
    },
    close() { socket.close(); },
  };
}

module.exports = { connect };
