// The page's service worker: keeps every file of the page in a cache named after their hash
// (the build writes it here), so the game loads and plays with no network after one visit. A
// changed page comes with a new name: its worker fetches the new files, and once it takes over
// drops the caches of earlier versions.
'use strict';

const CACHE = 'blockbreak-%VERSION%';
const FILES = [
%FILES%];

self.addEventListener('install', (event) => {
  // Fetched past the browser's HTTP cache, so a new version never keeps an old file.
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((name) => new Request(name, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names
      .filter((name) => name.startsWith('blockbreak-') && name !== CACHE)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The page's files from the cache (the folder's address is its index.html; the game's options
// in the query do not make another file), anything else from the network.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  const url = new URL(event.request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  const name = url.pathname.slice(scope.pathname.length) || 'index.html';
  if (!FILES.includes(name)) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(name))
    .then((kept) => kept || fetch(event.request)));
});
