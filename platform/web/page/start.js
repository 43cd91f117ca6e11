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

  // A failure before the program runs (index.js or index.wasm missing,
  // refused or broken) is told in the page.
  const fail = () => {
    stop(location.protocol === "file:"
             ? "Fourfall plays from a web server: serve this folder (python3 -m http.server) and open its address."
             : "Fourfall could not load its program. Reload the page to try again.");
  };
  const onAbort = Module.onAbort;
  Module.onAbort = what => {
    if (onAbort) onAbort(what);
    if (!Module.calledRun) fail();
  };
  // The program's wasm is fetched and compiled here: the runtime's own loader
  // leaves a fetch that fails unanswered.
  Module.instantiateWasm = (imports, receive) => {
    fetch("index.wasm", {credentials: "same-origin"})
        .then(response => {
          if (!response.ok) throw new Error("index.wasm: HTTP " + response.status);
          // Compiled as it arrives where the server says application/wasm.
          return WebAssembly.instantiateStreaming(response.clone(), imports)
              .catch(() => response.arrayBuffer().then(bytes => WebAssembly.instantiate(bytes, imports)));
        })
        .then(result => receive(result.instance, result.module), error => {
          console.warn("fourfall: the program did not load: " + error);
          fail();
        });
    return {};
  };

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
