// The page's service worker: each file of the page is kept in the browser's cache
// as it passes, and taken from there when the network fails, so that a game goes on
// without the network once the page has been opened. The network comes first: a new
// version of the page is taken as soon as it is served. Each answer goes to the page
// as soon as it comes, its copy is written behind it.
'use strict';
var Store = 'zirvanel-page';

// Installing fetches nothing: the files the page's first visit brought are kept by the
// page itself (web/page.js), so that no file is asked for twice. Where the browser can
// (its static routes), each request goes to the network at once, without waiting for
// the worker, and races the worker's answer below: the page has whichever comes first,
// the network's answer is the one the worker's fetch gets, and the worker's kept copy
// answers only when the network fails.
self.addEventListener('install', function (event) {
  if (event.addRoutes) {
    event.waitUntil(event.addRoutes({ condition: { requestMethod: 'GET' }, source: 'race-network-and-fetch-handler' })
      .catch(function () {}));
  }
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

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  var answer = Promise.resolve(event.preloadResponse).then(function (preloaded) { return preloaded || fetch(request); });
  event.waitUntil(answer.then(function (response) {
    if (response.status !== 200) return null;
    var copy = response.clone();
    return caches.open(Store).then(function (cache) {
      return cache.match(request).then(function (kept) {
        if (kept && sameVersion(kept, copy)) return copy.body && copy.body.cancel();
        return cache.put(request, copy);
      });
    });
  }).catch(function () {}));
  event.respondWith(answer.catch(function () {
    return caches.match(request, { ignoreSearch: true }).then(function (kept) { return kept || Response.error(); });
  }));
});
