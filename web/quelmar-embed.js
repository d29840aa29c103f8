// Makes old pages that embedded Quelmar projects through the browser plug-in run them in the web
// player: put <script src="quelmar-embed.js"></script> on the page, beside quelmar-player.js and the
// engine's files. Every <embed> and <object> of the plug-in's types, or whose project (src, data, or a
// <param name="src" | "movie" | "data">) is an .imp or .iip file, becomes a player of the same size,
// given the element's params (attribute or <param name="params">). Each runs its own engine.
(function (global) {
  'use strict';

  const TYPES = new Set(['application/x-quelmarlogo', 'application/x-quelmarlogo-package']);
  const scriptUrl = document.currentScript && document.currentScript.src
    ? document.currentScript.src : document.baseURI;
  const base = new URL('.', scriptUrl).href;
  const players = [];
  let playerScript = null;

  function typeOf(el) {
    return (el.getAttribute('type') || '').split(';')[0].trim().toLowerCase();
  }
  // The element's own <param> children (not those of an object inside it), by name without case.
  function paramOf(el, names) {
    for (const child of el.children) {
      if (child.tagName === 'PARAM' && names.includes((child.getAttribute('name') || '').trim().toLowerCase())) {
        return child.getAttribute('value');
      }
    }
    return null;
  }
  function sourceOf(el) {
    const attr = el.tagName === 'EMBED' ? el.getAttribute('src') : el.getAttribute('data');
    if (attr && attr.trim()) return attr.trim();
    const p = el.tagName === 'OBJECT' ? paramOf(el, ['src', 'movie', 'data']) : null;
    return p && p.trim() ? p.trim() : null;
  }
  function isProjectUrl(src) {
    if (!src) return false;
    try {
      return /\.(imp|iip)$/i.test(new URL(src, document.baseURI).pathname);
    } catch (e) {
      return false;
    }
  }
  function wanted(el) {
    return TYPES.has(typeOf(el)) || isProjectUrl(sourceOf(el));
  }
  // A size attribute in pixels ("320", "320px"), else null (percentages and the like are measured).
  function attributeSize(el, name) {
    const m = /^\s*(\d+)(?:px)?\s*$/i.exec(el.getAttribute(name) || '');
    return m && Number(m[1]) > 0 ? Number(m[1]) : null;
  }
  function sizeOf(el) {
    const box = el.getBoundingClientRect();
    const w = attributeSize(el, 'width') || Math.round(box.width) || 300;
    const h = attributeSize(el, 'height') || Math.round(box.height) || 150;
    return { w, h };
  }

  function loadPlayer() {
    if (global.QuelmarPlayer) return Promise.resolve(global.QuelmarPlayer);
    if (!playerScript) {
      playerScript = new Promise((resolve, reject) => {
        const s = document.createElement('script');
        s.src = base + 'quelmar-player.js';
        s.onload = () => global.QuelmarPlayer ? resolve(global.QuelmarPlayer)
          : reject(new Error(s.src + ' did not define QuelmarPlayer'));
        s.onerror = () => reject(new Error('The web player could not be loaded from ' + s.src));
        document.head.appendChild(s);
      });
    }
    return playerScript;
  }

  function replace(el) {
    const { w, h } = sizeOf(el);
    const params = el.getAttribute('params') !== null ? el.getAttribute('params') : paramOf(el, ['params']);
    const box = document.createElement('div');
    if (el.id) box.id = el.id;
    if (el.className) box.className = el.className;
    if (el.getAttribute('style')) box.setAttribute('style', el.getAttribute('style'));
    if (el.title) box.title = el.title;
    el.replaceWith(box);
    const entry = { element: box, handle: null, promise: null };
    players.push(entry);
    const src = sourceOf(el);
    entry.promise = loadPlayer().then((QP) => QP.mount(box, {
      project: src || '', params: params === null ? undefined : params, width: w, height: h,
      type: typeOf(el), engineBase: base,
    })).then((handle) => (entry.handle = handle), (err) => {
      if (!box.quelmarPlayer) { // the player script itself is missing: say so in the box
        box.style.cssText += `;display:inline-block;width:${w}px;height:${h}px;color:#a00000;` +
          'font:13px system-ui,sans-serif;white-space:pre-wrap;overflow:auto;background:#f4f4f4';
        box.textContent = err.message;
      }
      return null;
    });
  }

  // Replaces every such element under root; an object that is replaced takes what it holds with it
  // (an <embed> inside an <object> is the old pages' second way to reach the same plug-in).
  function scan(root) {
    const found = [];
    for (const el of (root || document).querySelectorAll('embed, object')) {
      if (!el.isConnected || !wanted(el)) continue;
      if (found.some((outer) => outer.contains(el))) continue;
      found.push(el);
    }
    found.forEach(replace);
    return found.length;
  }

  function start() {
    scan(document);
    // Elements a script adds later are taken too.
    new MutationObserver((records) => {
      for (const r of records) {
        for (const n of r.addedNodes) {
          if (n.nodeType !== 1) continue;
          if ((n.tagName === 'EMBED' || n.tagName === 'OBJECT') && wanted(n)) replace(n);
          else if (n.querySelector && n.querySelector('embed, object')) scan(n);
        }
      }
    }).observe(document.documentElement, { childList: true, subtree: true });
  }

  global.QuelmarEmbed = { players, scan };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})(window);
