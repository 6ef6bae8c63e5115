// Numbered requests and their answers over a browser's WebSocket, as both
// the DevTools protocol (Chromium) and WebDriver BiDi (Firefox) speak it.
'use strict';

// Opens url; onEvent sees every message that answers no request. A failed
// answer rejects with its message.
async function open(url, onEvent) {
  const ws = new WebSocket(url);
  await new Promise((resolve, reject) => {
    ws.onopen = resolve;
    ws.onerror = () => reject(new Error('cannot reach the browser'));
  });
  let next = 1;
  const pending = new Map();
  ws.onmessage = (ev) => {
    const msg = JSON.parse(ev.data);
    if (msg.id && pending.has(msg.id)) {
      const { resolve, reject, method } = pending.get(msg.id);
      pending.delete(msg.id);
      // DevTools: error: {message}; BiDi: type "error", error: a code, message.
      if (msg.error) reject(new Error(`${method}: ${msg.error.message || msg.message || msg.error}`));
      else resolve(msg.result);
      return;
    }
    onEvent(msg);
  };
  ws.onclose = () => {
    for (const { reject, method } of pending.values()) reject(new Error(`${method}: the browser closed the connection`));
    pending.clear();
  };
  return {
    // extra: fields beside id, method and params (the DevTools' sessionId).
    send(method, params = {}, extra = {}) {
      return new Promise((resolve, reject) => {
        const id = next++;
        pending.set(id, { resolve, reject, method });
        ws.send(JSON.stringify({ id, method, params, ...extra }));
      });
    },
    close() { ws.close(); },
  };
}

// Evaluates ready in the page every 20 ms until it is true, and gives the
// milliseconds since start; a page still being replaced counts as not ready.
async function waitUntil(evaluate, ready, start, timeoutMs, url) {
  for (;;) {
    let ok = false;
    try { ok = await evaluate(ready); } catch (e) { /* the page is still being replaced */ }
    if (ok) return Date.now() - start;
    if (Date.now() - start > timeoutMs) throw new Error(`${url}: not ready after ${timeoutMs} ms`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

module.exports = { open, waitUntil };
