// The page's service worker: keeps the page, the program and its data in a cache named after the
// build's version, so the game starts and plays without a network after the first visit. The build
// fills in the version and the file list (StampServiceWorker.cmake); a new build is a new worker,
// which fetches the new files beside the old ones and then takes over, so the next start is the new
// version. Everything else (the ad configuration posts and the start-up request among them) goes to
// the network as it is and is never kept.
'use strict';

const VERSION = '@SKARVEL_WEB_VERSION@';
const CACHE = 'skarvel-' + VERSION;
const FILES = [
@SKARVEL_WEB_FILES@];
const scope = new URL(self.registration.scope);
const kept = new Set(FILES.map((f) => new URL(f, scope).pathname));

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // Past the browser's HTTP cache: every file of this version comes from the server as it is now.
    await cache.addAll(FILES.map((f) => new Request(new URL(f, scope), {cache: 'reload'})));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('skarvel-') && name !== CACHE) {
        await caches.delete(name);
      }
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') {
    return;
  }
  const url = new URL(request.url);
  if (url.origin !== scope.origin) {
    return;
  }
  // The page comes back for its address with any settings in the query (?set=...).
  const page = request.mode === 'navigate' &&
               (url.pathname === scope.pathname || url.pathname === scope.pathname + 'index.html');
  if (!page && !kept.has(url.pathname)) {
    return;
  }
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const hit = await cache.match(page ? new URL('./', scope).href : url.href, {ignoreSearch: true});
    return hit || fetch(request);
  })());
});
