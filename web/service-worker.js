// The page's service worker: each file of the page is kept in the browser's cache
// as it comes, and taken from there when the network fails, so that a game goes on
// without the network once the page has been opened. The network comes first: a new
// version of the page is taken as soon as it is served.
'use strict';
var Store = 'zirvanel-page';
var PageFiles = ['./', 'index.js', 'index.wasm'];

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(Store).then(function (cache) {
    return cache.addAll(PageFiles);
  }).then(function () { return self.skipWaiting(); }));
});

// The page that registered the worker is kept by it from then on, not from its next load.
self.addEventListener('activate', function (event) { event.waitUntil(self.clients.claim()); });

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).then(function (response) {
    if (response.status !== 200) return response;
    var copy = response.clone();
    return caches.open(Store).then(function (cache) { return cache.put(request, copy); })
      .catch(function () {}).then(function () { return response; });
  }, function () {
    return caches.match(request, { ignoreSearch: true }).then(function (kept) { return kept || Response.error(); });
  }));
});
