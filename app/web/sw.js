// The page's service worker: keeps the page, the program and its data in a cache named after the
// build's version, so the game starts and plays without a network after the first visit. The build
// fills in the version and the file list (StampServiceWorker.cmake); a new build is a new worker,
// which fetches the new files beside the old ones and then takes over, so the next start is the new
// version. A build is kept only whole: every file fetched must have the digest the build gave it, so a
// visit during a deploy (a new program beside old data, a file half written) keeps nothing of it, and
// the worker before it (or none) stays. Everything else (the ad configuration posts and the start-up request among them) goes to
// the network as it is and is never kept.
'use strict';

const VERSION = '@SKARVEL_WEB_VERSION@';
const CACHE = 'skarvel-' + VERSION;
// [file, SHA-256 of its content] for every file kept.
const FILES = [
@SKARVEL_WEB_FILES@];
const scope = new URL(self.registration.scope);
const kept = new Set(FILES.map(([f]) => new URL(f, scope).pathname));

const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    // Past the browser's HTTP cache: every file of this version comes from the server as it is now, and
    // each must be the one this build made before any of them is kept.
    const fetched = await Promise.all(FILES.map(async ([name, digest]) => {
      const request = new Request(new URL(name, scope), {cache: 'reload'});
      const response = await fetch(request);
      if (!response.ok) {
        throw new Error(name + ': the server answered ' + response.status);
      }
      const got = hex(await crypto.subtle.digest('SHA-256', await response.clone().arrayBuffer()));
      if (got !== digest) {
        throw new Error(name + ' is not the file of build ' + VERSION + ' (a deploy under way?); nothing is kept');
      }
      return [request, response];
    }));
    const cache = await caches.open(CACHE);
    await Promise.all(fetched.map(([request, response]) => cache.put(request, response)));
    await self.skipWaiting();
  })().catch(async (e) => {
    await caches.delete(CACHE);
    throw e;
  }));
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
