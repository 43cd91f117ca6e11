// Offline play: once the page has loaded, the service worker (sw.js, at the
// site's root so that its scope is the whole site) keeps every file of the
// site. Where there are no service workers (plain http to another host,
// file://) the page plays as it is.
"use strict";
(function () {
  if (!("serviceWorker" in navigator) || typeof WebAssembly !== "object") return;
  if (location.protocol !== "https:" && location.protocol !== "http:") return;
  window.addEventListener("load", () => {
    navigator.serviceWorker.register("sw.js").catch(
        error => console.warn("fourfall: the page is not kept for offline play: " + error));
  });
})();
