// The page's service worker: each file of the page is kept in the browser's cache
// as it passes, and taken from there when the network fails, so that a game goes on
// without the network once the page has been opened. The network comes first: a new
// version of the page is taken as soon as it is served. Each answer goes to the page
// as soon as it comes, its copy is written behind it. A file named by its version
// (the page's script, index.js?v=...) never changes under that name: it is taken from
// the cache first, where the browser keeps it compiled, and the network is asked only
// for a version the cache lacks.
'use strict';
var Store = 'zirvanel-page';

function versioned(url) { return /^\?v=/.test(new URL(url).search); }

// Installing fetches nothing: the files the page's first visit brought are kept by the
// page itself (web/page.js), so that no file is asked for twice. The scripts among them
// are written once more from the install, the one time the browser compiles a script
// as it is kept and keeps its compiled code beside it. Where the browser can (its
// static routes), each other request goes to the network at once, without waiting for
// the worker, and races the worker's answer below: the page has whichever comes first,
// the network's answer is the one the worker's fetch gets, and the worker's kept copy
// answers only when the network fails.
self.addEventListener('install', function (event) {
  var compiled = caches.open(Store).then(function (cache) {
    return cache.keys().then(function (requests) {
      return Promise.all(requests.filter(function (request) { return versioned(request.url); }).map(function (request) {
        return cache.match(request).then(function (kept) { return kept && cache.put(request, kept); });
      }));
    });
  }).catch(function () {});
  var routes = event.addRoutes ? event.addRoutes([
    { condition: { requestDestination: 'script' }, source: 'fetch-event' },
    { condition: { requestMethod: 'GET' }, source: 'race-network-and-fetch-handler' }
  ]).catch(function () {}) : null;
  event.waitUntil(Promise.all([compiled, routes]));
  self.skipWaiting();
});

// The page that registered the worker is kept by it from then on, not from its next
// load; a visit to the page asks for it while the worker starts, not once it has.
self.addEventListener('activate', function (event) {
  var preload = self.registration.navigationPreload;
  event.waitUntil(Promise.all([preload ? preload.enable() : null, self.clients.claim()]));
});

// Whether a kept copy is of the same version of the file as an answer of the network,
// by what the host says of each: then the copy stays as it is, and a visit to the page
// writes nothing while it loads.
function sameVersion(kept, answer) {
  var tag = kept.headers.get('ETag');
  if (tag !== null) return tag === answer.headers.get('ETag');
  var modified = kept.headers.get('Last-Modified');
  return modified !== null && modified === answer.headers.get('Last-Modified') &&
         kept.headers.get('Content-Length') === answer.headers.get('Content-Length');
}

// The network's answer, its copy written behind it (the older versions of a versioned
// file removed), or the kept copy when the network fails.
function fromNetwork(event, written) {
  var request = event.request;
  var answer = Promise.resolve(event.preloadResponse).then(function (preloaded) { return preloaded || fetch(request); });
  written(answer.then(function (response) {
    if (response.status !== 200) return null;
    var copy = response.clone();
    return caches.open(Store).then(function (cache) {
      if (versioned(request.url)) {
        var path = new URL(request.url).pathname;
        return cache.keys().then(function (requests) {
          return Promise.all(requests.filter(function (kept) {
            return new URL(kept.url).pathname === path && kept.url !== request.url;
          }).map(function (old) { return cache.delete(old); }));
        }).then(function () { return cache.put(request, copy); });
      }
      return cache.match(request).then(function (kept) {
        if (kept && sameVersion(kept, copy)) return copy.body && copy.body.cancel();
        return cache.put(request, copy);
      });
    });
  }).catch(function () {}));
  return answer.catch(function () {
    return caches.match(request, { ignoreSearch: !versioned(request.url) }).then(function (kept) {
      return kept || Response.error();
    });
  });
}

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  var written = null;
  event.waitUntil(new Promise(function (done) { written = done; }));
  if (!versioned(request.url)) {
    event.respondWith(fromNetwork(event, written));
    return;
  }
  event.respondWith(caches.match(request).then(function (kept) {
    if (!kept) return fromNetwork(event, written);
    written(null);
    return kept;
  }, function () { return fromNetwork(event, written); }));
});
