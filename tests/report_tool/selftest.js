// Checks run inside a report page by browser_test.sh, which adds this
// script after the page's own and sets SCENARIO. They click as a user would
// and write what they found into a pre element of id selftest: "ok", or
// FAIL lines.
(function () {
  var out = [];
  var root = document.getElementById('report');
  function check(name, actual, expected) {
    var a = JSON.stringify(actual), e = JSON.stringify(expected);
    if (a !== e) out.push('FAIL: ' + SCENARIO + ': ' + name + ': ' + a + ', expected ' + e);
  }
  function attrs() {
    var a = {};
    ['ready', 'rows', 'errors', 'warnings', 'visible', 'page', 'pages'].forEach(function (k) {
      a[k] = root.getAttribute('data-' + k);
    });
    var shown = document.getElementById('shown');
    a.shown = shown ? shown.textContent : null;
    a.hash = location.hash;
    a.result = document.getElementById('verdict').getAttribute('data-result');
    return a;
  }
  function expect(name, wanted) {
    var got = attrs();
    Object.keys(wanted).forEach(function (k) { check(name + ': ' + k, got[k], wanted[k]); });
  }
  // The rows on view: how many, their rules, the first one's line number.
  function rows() {
    var t = document.querySelectorAll('#lines tbody tr'), rules = [];
    Array.prototype.forEach.call(t, function (r) {
      var n = r.getAttribute('data-rule');
      if (rules.indexOf(n) < 0) rules.push(n);
    });
    return { count: t.length, rules: rules, first: t.length ? t[0].cells[0].textContent : null };
  }
  // A real click event: SVG elements have no click() method.
  function click(selector) {
    var el = document.querySelector(selector);
    if (!el) throw new Error('nothing to click: ' + selector);
    el.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, view: window }));
  }
  function dataCell(line) {
    var found = Array.prototype.find.call(document.querySelectorAll('#lines tbody tr'), function (r) {
      return r.cells[0].textContent === String(line);
    });
    return found ? found.querySelector('td.data').innerHTML : null;
  }

  var scenarios = {
    comma: function () {
      expect('opened', { ready: '1', rows: '7', errors: '6', warnings: '1', visible: '7', result: 'failed' });
      check('data stays text', document.querySelectorAll('#lines script, #lines b').length, 0);
      click('#rules tbody tr[data-rule="31560"]');
      expect('rule click', { hash: '#rule=31560', visible: '3', shown: '3' });
      check('rule click rows', rows(), { count: 3, rules: ['31560'], first: '1' });
      check('rule click marks its row', document.querySelector('#rules tr.selected').getAttribute('data-rule'), '31560');
      check('link to the view', /report-comma\.html#rule=31560$/.test(location.href), true);
      click('#chart .bar[data-field="17"]');
      expect('bar click', { hash: '#field=17', visible: '1' });
      check('bar click rows', rows(), { count: 1, rules: ['31624'], first: '2' });
      click('#clear');
      expect('show all', { visible: '7', hash: '' });
      check('show all rows', rows().count, 7);
    },
    // A run without error lines: no table, and the script still ends.
    clean: function () {
      expect('opened', { ready: '1', rows: '0', visible: '0', result: 'passed', shown: null });
      check('no table', document.querySelectorAll('#lines').length, 0);
    },
    'comma-field': function () { expect('preset field', { visible: '3', shown: '3' }); },
    'comma-both': function () { expect('preset field and rule', { visible: '0' }); },
    // A part of the address that is not a number is passed over.
    'comma-bad-hash': function () { expect('bad address part', { ready: '1', visible: '3' }); },
    'comma-shared': function () {
      expect('shared link', { visible: '3' });
      check('shared link rows', rows(), { count: 3, rules: ['31560'], first: '1' });
    },
    'batch-rule': function () { expect('batch', { rows: '6', errors: '4', warnings: '2', visible: '2' }); },
    paged: function () {
      expect('opened', { rows: '25000', errors: '24785', warnings: '215', pages: '25', page: '1', shown: '25,000' });
      var written = dataCell(1);
      check('blanks marked', /class="sp"/.test(written || ''), true);
      click('#next');
      check('next page', rows().count + ' ' + rows().first, '1000 1001');
      expect('next page', { hash: '#page=2', page: '2' });
      check('empty value', dataCell(1500), '<span class="val empty">empty</span>');
      click('#rules tbody tr[data-rule="31546"]');
      expect('filter over every block', { visible: '3571', pages: '4', page: '1', shown: '3,571' });
      // Line 1 again, now built by the script: the same markup as written.
      click('#chart .bar[data-field="9"]');
      expect('bar click', { visible: String(25000 - 3571 - 215) });
      check('rows built alike', dataCell(1), written);
    },
    'paged-last': function () {
      expect('last filtered page', { visible: '3571', page: '4' });
      check('last page rows', rows(), { count: 571, rules: ['31546'], first: '21007' });
    }
  };

  try {
    scenarios[SCENARIO]();
  } catch (e) {
    out.push('FAIL: ' + SCENARIO + ': ' + e);
  }
  if (window.pageErrors && window.pageErrors.length)
    out.push('FAIL: ' + SCENARIO + ': script errors: ' + window.pageErrors.join('; '));
  var pre = document.createElement('pre');
  pre.id = 'selftest';
  pre.textContent = out.length ? out.join('\n') : 'ok';
  document.body.appendChild(pre);
})();
