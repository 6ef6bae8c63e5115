#include "page_assets.hpp"

namespace report {

// The first page of lines is in the table as written; other pages and
// filtered views are built from the line data blocks, parsed only when a
// view needs them, so that even a huge page opens at once.
const char* const kPageScript = R"(<script>
(function () {
  'use strict';
  var root = document.getElementById('report');
  var data = document.getElementById('report-data');
  // A run without error lines has no table to page or filter.
  if (!data) {
    ['rows', 'errors', 'warnings', 'visible'].forEach(function (k) { root.setAttribute('data-' + k, '0'); });
    root.setAttribute('data-ready', '1');
    return;
  }
  var meta = JSON.parse(data.textContent);
  var blocks = document.querySelectorAll('script.line-data');
  var parsed = [];
  var tbody = document.querySelector('#lines tbody');
  var byField = document.getElementById('filter-field');
  var byRule = document.getElementById('filter-rule');
  var shown = document.getElementById('shown');
  var pageInfo = document.getElementById('page-info');
  var prev = document.getElementById('prev');
  var next = document.getElementById('next');
  var state = readHash();
  var matches = null, matchKey = '/';
  var pristine = true;

  function block(i) { return parsed[i] || (parsed[i] = JSON.parse(blocks[i].textContent)); }
  function entry(i) { return block(Math.floor(i / meta.chunkSize))[i % meta.chunkSize]; }

  function readHash() {
    var s = { field: '', rule: '', page: 1 };
    location.hash.replace(/^#/, '').split('&').forEach(function (part) {
      var kv = part.split('=');
      if (kv.length !== 2) return;
      // Only digits are meant; a stray "%" must not stop the page's script.
      if (!/^[0-9]+$/.test(kv[1])) return;
      var v = kv[1];
      if (kv[0] === 'field') s.field = String(Number(v));
      else if (kv[0] === 'rule') s.rule = String(Number(v));
      else if (kv[0] === 'page') s.page = Math.max(1, Number(v));
    });
    return s;
  }
  function hashOf(s) {
    var parts = [];
    if (s.field !== '') parts.push('field=' + s.field);
    if (s.rule !== '') parts.push('rule=' + s.rule);
    if (s.page > 1) parts.push('page=' + s.page);
    return parts.length ? '#' + parts.join('&') : '';
  }
  function go(s) {
    state = s;
    var h = hashOf(s);
    if (location.hash !== h && !(h === '' && location.hash === '')) location.hash = h;
    render();
  }

  function computeMatches() {
    var key = state.field + '/' + state.rule;
    if (key === matchKey) return;
    matchKey = key;
    if (key === '/') { matches = null; return; }
    var keep = meta.rules.map(function (r) {
      return (state.field === '' || String(r[1]) === state.field) &&
             (state.rule === '' || String(r[0]) === state.rule);
    });
    var out = [];
    for (var b = 0; b < blocks.length; b++) {
      var lines = block(b), base = b * meta.chunkSize;
      for (var k = 0; k < lines.length; k++) if (keep[lines[k][2]]) out.push(base + k);
    }
    matches = out;
  }

  function cell(tr, text, cls) {
    var td = document.createElement('td');
    if (cls) td.className = cls;
    td.textContent = text;
    tr.appendChild(td);
    return td;
  }
  function marks(box, blanks) {
    for (var i = 0; i < blanks.length; i++) {
      var m = document.createElement('span');
      m.className = 'sp';
      m.title = blanks[i] === '\t' ? 'tab' : 'space';
      m.textContent = blanks[i] === '\t' ? '\u21e5' : '\u2423';
      box.appendChild(m);
    }
  }
  // Leading and trailing blanks, empty values and cut values are shown as such.
  function value(td, s) {
    var box = document.createElement('span');
    box.className = 'val';
    td.appendChild(box);
    if (s === '') { box.className = 'val empty'; box.textContent = 'empty'; return; }
    var cut = meta.cutAt > 0 && s.length === meta.cutAt + 3 && s.slice(-3) === '...';
    if (cut) s = s.slice(0, meta.cutAt);
    var a = 0, b = s.length;
    while (a < b && (s[a] === ' ' || s[a] === '\t')) a++;
    while (!cut && b > a && (s[b - 1] === ' ' || s[b - 1] === '\t')) b--;
    marks(box, s.slice(0, a));
    box.appendChild(document.createTextNode(s.slice(a, b)));
    marks(box, s.slice(b));
    if (cut) {
      var c = document.createElement('span');
      c.className = 'cut';
      c.title = 'longer: the error file shows only its first ' + meta.cutAt + ' characters';
      c.textContent = '\u2026';
      box.appendChild(c);
    }
  }
  function row(e) {
    var r = meta.rules[e[2]], tr = document.createElement('tr');
    tr.setAttribute('data-field', r[1]);
    tr.setAttribute('data-rule', r[0]);
    tr.setAttribute('data-severity', r[3]);
    cell(tr, String(e[0]), 'num');
    cell(tr, e[1]);
    if (meta.contract) cell(tr, e[4] == null ? '' : e[4]);
    cell(tr, r[2]);
    cell(tr, String(r[0]), 'num');
    cell(tr, r[3], 'sev-' + r[3]);
    value(cell(tr, '', 'data'), e[3]);
    cell(tr, e.length > 5 ? e[5] : r[4]);
    return tr;
  }

  function mark(selector, attr, current) {
    Array.prototype.forEach.call(document.querySelectorAll(selector), function (el) {
      el.classList.toggle('selected', current !== '' && el.getAttribute(attr) === current);
    });
  }

  // A linked view may name a field or rule without lines; it is listed then.
  function choose(select, v) {
    if (v !== '' && !Array.prototype.some.call(select.options, function (o) { return o.value === v; })) {
      var o = document.createElement('option');
      o.value = v;
      o.textContent = v + ' (no lines)';
      select.appendChild(o);
    }
    select.value = v;
  }

  function render() {
    computeMatches();
    var total = matches ? matches.length : meta.lines;
    var pages = Math.max(1, Math.ceil(total / meta.pageSize));
    state.page = Math.min(Math.max(1, state.page), pages);
    if (!(pristine && !matches && state.page === 1)) {
      var frag = document.createDocumentFragment();
      var start = (state.page - 1) * meta.pageSize, end = Math.min(total, start + meta.pageSize);
      for (var n = start; n < end; n++) frag.appendChild(row(entry(matches ? matches[n] : n)));
      tbody.replaceChildren(frag);
      pristine = false;
    }
    choose(byField, state.field);
    choose(byRule, state.rule);
    // Counts are written as the rest of the page writes them: 1,234.
    shown.textContent = total.toLocaleString('en-US');
    pageInfo.textContent = 'page ' + state.page.toLocaleString('en-US') + ' of ' + pages.toLocaleString('en-US');
    prev.disabled = state.page <= 1;
    next.disabled = state.page >= pages;
    mark('#rules tbody tr', 'data-rule', state.rule);
    mark('#chart .bar', 'data-field', state.field);
    root.setAttribute('data-visible', String(total));
    root.setAttribute('data-page', String(state.page));
    root.setAttribute('data-pages', String(pages));
  }

  function onActivate(el, handler) {
    el.addEventListener('click', handler);
    el.addEventListener('keydown', function (ev) { if (ev.key === 'Enter') handler(); });
  }
  Array.prototype.forEach.call(document.querySelectorAll('#rules tbody tr'), function (tr) {
    onActivate(tr, function () { go({ field: '', rule: tr.getAttribute('data-rule'), page: 1 }); });
  });
  Array.prototype.forEach.call(document.querySelectorAll('#chart .bar'), function (g) {
    onActivate(g, function () { go({ field: g.getAttribute('data-field'), rule: '', page: 1 }); });
  });
  function fromSelects() { go({ field: byField.value, rule: byRule.value, page: 1 }); }
  byField.addEventListener('change', fromSelects);
  byRule.addEventListener('change', fromSelects);
  document.getElementById('clear').addEventListener('click', function () { go({ field: '', rule: '', page: 1 }); });
  prev.addEventListener('click', function () { go({ field: state.field, rule: state.rule, page: state.page - 1 }); });
  next.addEventListener('click', function () { go({ field: state.field, rule: state.rule, page: state.page + 1 }); });
  window.addEventListener('hashchange', function () {
    var s = readHash();
    if (hashOf(s) === hashOf(state)) return;
    state = s;
    render();
  });

  render();
  root.setAttribute('data-rows', String(meta.lines));
  root.setAttribute('data-errors', String(meta.errors));
  root.setAttribute('data-warnings', String(meta.warnings));
  root.setAttribute('data-ready', '1');
})();
</script>
)";

}  // namespace report
