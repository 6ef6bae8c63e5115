// The checks of browser_test.sh, run in the browser through its DevTools
// protocol: what the reports show once their script has run, and what a
// click on a rule row, a bar, the pager and "Show all" does.
// usage: node --experimental-websocket page_checks.js <port> <work-dir>
'use strict';
const { connect } = require('./cdp.js');

const [port, work] = process.argv.slice(2);
let failures = 0;
function check(name, actual, expected) {
  if (JSON.stringify(actual) === JSON.stringify(expected)) return;
  console.log(`FAIL: ${name}: ${JSON.stringify(actual)}, expected ${JSON.stringify(expected)}`);
  failures++;
}

const ready = "(function(){var m=document.getElementById('report');return !!m&&m.getAttribute('data-ready')==='1';})()";
const attrs = `(function(){var m=document.getElementById('report');return {
  rows: m.getAttribute('data-rows'), errors: m.getAttribute('data-errors'),
  warnings: m.getAttribute('data-warnings'), visible: m.getAttribute('data-visible'),
  page: m.getAttribute('data-page'), pages: m.getAttribute('data-pages'),
  shown: document.getElementById('shown').textContent, hash: location.hash,
  result: document.getElementById('verdict').getAttribute('data-result')};})()`;
// The rule numbers and first line number of the table rows on view.
const rowsOnView = `(function(){var t=document.querySelectorAll('#lines tbody tr');return {
  count: t.length, rules: Array.from(new Set(Array.from(t, function(r){return r.getAttribute('data-rule');}))),
  first: t.length ? t[0].cells[0].textContent : null};})()`;
// A real click event: SVG elements have no click() method.
const click = (selector) => `document.querySelector(${JSON.stringify(selector)})
  .dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, view: window }))`;
const dataCell = (line) => `(function(){var r=Array.from(document.querySelectorAll('#lines tbody tr'))
  .find(function(r){return r.cells[0].textContent===${JSON.stringify(String(line))};});
  return r ? r.querySelector('td.data').innerHTML : null;})()`;

async function view(page, name, url, expected) {
  await page.open(url, ready);
  const got = await page.evaluate(attrs);
  for (const [k, v] of Object.entries(expected)) check(`${name}: ${k}`, got[k], v);
  check(`${name}: script errors`, page.problems, []);
  check(`${name}: data became markup`, await page.evaluate("document.querySelectorAll('#lines script, #lines img').length"), 0);
}

(async () => {
  const page = await connect(port);
  const comma = `file://${work}/comma.html`;
  await view(page, 'comma', comma, { rows: '7', errors: '6', warnings: '1', visible: '7', result: 'failed' });
  await view(page, 'comma #field=9', `${comma}#field=9`, { visible: '3', shown: '3' });
  await view(page, 'comma #field=9&rule=31624', `${comma}#field=9&rule=31624`, { visible: '0' });
  await view(page, 'batch #rule=31560', `file://${work}/batch.html#rule=31560`,
             { rows: '6', errors: '4', warnings: '2', visible: '2' });

  // Clicks: a rule row, then a bar, then "Show all"; the address follows.
  await view(page, 'comma before clicks', comma, { visible: '7' });
  await page.evaluate(click('#rules tbody tr[data-rule="31560"]'));
  check('rule click', await page.evaluate(attrs).then((a) => [a.hash, a.visible, a.shown]), ['#rule=31560', '3', '3']);
  check('rule click rows', await page.evaluate(rowsOnView), { count: 3, rules: ['31560'], first: '1' });
  check('rule click marks its row',
        await page.evaluate("document.querySelector('#rules tr.selected').getAttribute('data-rule')"), '31560');
  await page.evaluate(click('#chart .bar[data-field="17"]'));
  check('bar click', await page.evaluate(attrs).then((a) => [a.hash, a.visible]), ['#field=17', '1']);
  check('bar click rows', await page.evaluate(rowsOnView), { count: 1, rules: ['31624'], first: '2' });
  await page.evaluate(click('#clear'));
  check('show all', await page.evaluate(attrs).then((a) => [a.visible, a.hash]), ['7', '']);
  // The address of a filtered view, opened afresh, shows the same view.
  await page.evaluate(click('#rules tbody tr[data-rule="31560"]'));
  const shared = await page.evaluate('location.href');
  await view(page, 'shared link', shared, { visible: '3', hash: '#rule=31560' });

  // 25,000 lines: three data blocks, pages of 1,000.
  const paged = `file://${work}/paged.html`;
  await view(page, 'paged', paged, { rows: '25000', errors: '24785', warnings: '215', pages: '25', page: '1' });
  const written = await page.evaluate(dataCell(1));
  check('paged: blanks marked', /sp/.test(written || ''), true);
  await page.evaluate(click('#next'));
  check('paged: next page', await page.evaluate(rowsOnView).then((r) => [r.count, r.first]), [1000, '1001']);
  check('paged: next in the address', await page.evaluate('location.hash'), '#page=2');
  check('paged: empty value', await page.evaluate(dataCell(1500)), '<span class="val empty">empty</span>');
  await page.evaluate(click('#rules tbody tr[data-rule="31546"]'));
  check('paged: filter over all blocks', await page.evaluate(attrs).then((a) => [a.visible, a.pages]), ['3571', '4']);
  await view(page, 'paged: last filtered page', `${paged}#rule=31546&page=4`, { visible: '3571', page: '4' });
  check('paged: last page rows', await page.evaluate(rowsOnView), { count: 571, rules: ['31546'], first: '21007' });
  // A row the script builds looks like the one the page was written with.
  await view(page, 'paged: line 1 rebuilt', `${paged}#field=9`, { visible: String(25000 - 3571 - 215) });
  check('paged: same markup both ways', await page.evaluate(dataCell(1)), written);

  page.close();
  if (failures) {
    console.log(`${failures} check(s) failed`);
    process.exit(1);
  }
  console.log('ok: all page checks');
})().catch((e) => {
  console.log(`FAIL: ${e.message}`);
  process.exit(1);
});
