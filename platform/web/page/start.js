// Starts the program's script (held in the page's <template id="program">),
// or says in the page why it cannot: a browser without WebAssembly, or a
// program that did not load.
"use strict";
(function () {
  const page = Fourfall;
  const stop = text => {
    page.say(text);
    document.getElementById("controls").style.display = "none";
  };
  if (typeof WebAssembly !== "object" || typeof WebAssembly.instantiate !== "function") {
    stop("Fourfall needs a browser with WebAssembly.");
    return;
  }

  // A failure before the program runs (index.js or index.wasm missing or
  // broken) aborts the runtime, which then rejects with a RuntimeError: the
  // page says so, and the console keeps the runtime's own line about it.
  let failed = false;
  const fail = () => {
    failed = true;
    stop("Fourfall could not load its program. Reload the page to try again.");
  };
  const onAbort = Module.onAbort;
  Module.onAbort = what => {
    if (onAbort) onAbort(what);
    if (!Module.calledRun) fail();
  };
  const isAbort = reason => reason instanceof WebAssembly.RuntimeError;
  window.addEventListener("unhandledrejection", e => { if (failed && isAbort(e.reason)) e.preventDefault(); });
  window.addEventListener("error", e => { if (failed && isAbort(e.error)) e.preventDefault(); });

  // After the page's other scripts, which the program's script expects.
  function start() {
    for (const held of document.getElementById("program").content.querySelectorAll("script")) {
      const script = document.createElement("script");
      for (const attribute of held.attributes) script.setAttribute(attribute.name, attribute.value);
      script.text = held.text;
      script.addEventListener("error", fail);
      document.body.appendChild(script);
    }
  }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
