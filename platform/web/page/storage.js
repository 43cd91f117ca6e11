// The score table's store: the browser's IndexedDB, which the page's tabs
// share. A save holds the store's lock (Web Locks) from before the table is
// opened until the new table is stored, so two tabs take turns as two
// programs take turns with the file. Where the browser refuses the store the
// table lives for this visit only, and the line under the picture says so.
"use strict";
(function () {
  const note = document.getElementById("storage-note");
  const lockName = "fourfall-scores";  // one lock for the origin
  let release = null;  // set while this tab holds the lock
  let askedToKeep = false;
  const stamps = new Map();  // path: the time stamp this page last gave it
  let lastStamp = 0;

  const storage = {
    refused: false,
    // Whether the browser has IndexedDB to open at all.
    present: () => typeof indexedDB !== "undefined" && indexedDB !== null,
    // Whether saves take turns under the lock; a browser without Web Locks
    // (or a page on plain http from another host) saves without them.
    takesTurns: () => !storage.refused && !!(navigator.locks && navigator.locks.request),
    holding: () => release !== null,
    folder: "",  // the folder kept in IndexedDB (main.cpp mounts it)
    // IDBFS writes back only the files whose time stamps, in milliseconds,
    // differ from the stored ones: a table written within the millisecond
    // of its last stored version (the save's fsync stores the new empty
    // file, the rename brings the full one) would be left out. Before each
    // write-back, every file changed since this page last stamped it gets a
    // time of its own, later than every time given before.
    stamp() {
      if (!storage.folder) return;
      for (const name of FS.readdir(storage.folder)) {
        const path = storage.folder + "/" + name;
        const stat = FS.lstat(path);
        if (!FS.isFile(stat.mode) || stamps.get(path) === stat.mtime.getTime()) continue;
        lastStamp = Math.max(Date.now() + 1, lastStamp + 1);
        FS.utime(path, lastStamp, lastStamp);
        stamps.set(path, lastStamp);
      }
    },
    refuse() {
      storage.refused = true;
      note.textContent = "Scores are kept for this visit only: this browser refuses to store them.";
      note.hidden = false;
    },
    // Resolves once this tab holds the lock; it keeps it until unlock().
    lock() {
      return new Promise(granted => {
        navigator.locks.request(lockName, () => new Promise(done => {
          release = done;
          granted();
        })).catch(err => {
          // The lock was not granted at all: the save goes on without it.
          console.warn("fourfall: no lock for the score table: " + err);
          granted();
        });
      });
    },
    unlock() {
      const done = release;
      release = null;
      if (done) done();
    },
    // Asks once, after the first save, that the browser keep the store
    // through its clean-ups; the answer changes nothing here.
    keep() {
      if (askedToKeep || !navigator.storage || !navigator.storage.persist) return;
      askedToKeep = true;
      navigator.storage.persisted()
        .then(kept => kept || navigator.storage.persist())
        .catch(() => {});
    },
  };
  Fourfall.storage = storage;
})();
