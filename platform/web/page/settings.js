// The page's own choices kept in this browser (localStorage), under names of
// their own (docs/web.md lists them). Where the browser refuses storage, the
// defaults serve, silently.
"use strict";
(function () {
  const store = (() => {
    try {
      return window.localStorage || null;
    } catch (e) {
      return null;  // site data blocked
    }
  })();
  Fourfall.settings = {
    // The choice kept under name, or fallback.
    get(name, fallback) {
      try {
        const value = store && store.getItem(name);
        return value === null || value === undefined ? fallback : value;
      } catch (e) {
        return fallback;
      }
    },
    set(name, value) {
      try {
        if (store) store.setItem(name, String(value));
      } catch (e) {
        // refused or full: the choice lasts for this visit
      }
    },
  };
})();
