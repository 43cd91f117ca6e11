// The page's service worker: every file of the site in a cache named for
// this build, so that the page, once loaded, plays without a network. The
// build puts "use strict", SITE_VERSION and SITE_FILES above this.
const CACHE_PREFIX = "fourfall-";
const CACHE = CACHE_PREFIX + SITE_VERSION;

self.addEventListener("install", event => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // Past the HTTP cache, which may hold the files of an older build.
    await cache.addAll(SITE_FILES.map(name => new Request(name, {cache: "reload"})));
    await self.skipWaiting();
  })());
});

// The new build's cache replaces the old ones.
self.addEventListener("activate", event => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(CACHE_PREFIX) && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener("fetch", event => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== location.origin) return;
  // The site's folder itself is its page.
  const key = url.origin + url.pathname === self.registration.scope
                  ? new URL("index.html", self.registration.scope).href
                  : request;
  // A start parameter (?start=...) asks for the same file.
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    return (await cache.match(key, {ignoreSearch: true})) || fetch(request);
  })());
});
