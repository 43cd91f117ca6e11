// Starts the program's script (held in the page's <template id="program">),
// or says in the page why it cannot: a browser without WebAssembly, or a
// program that did not load.
"use strict";
(function () {
  const page = Fourfall;
  // A plain line while the program loads, until the first picture or message.
  const loading = document.getElementById("loading");
  const loaded = () => loading.remove();
  for (const name of ["show", "say"]) {
    const own = page[name];
    page[name] = (...args) => {
      loaded();
      page[name] = own;
      own(...args);
    };
  }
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
    else page.stopped("Fourfall stopped on an error.");
  };
  // The bytes as they come, in per cent where the server says how many (and
  // sends them as they are), in KB otherwise.
  const kb = n => Math.round(n / 1024) + " KB";
  function counted(response) {
    const encoded = !!response.headers.get("Content-Encoding");  // its length is not the bytes'
    const size = encoded ? 0 : Number(response.headers.get("Content-Length")) || 0;
    const reader = response.body.getReader();
    let received = 0;
    return new Response(new ReadableStream({
      async pull(controller) {
        const {done, value} = await reader.read();
        if (done) {
          loading.textContent = "Starting Fourfall";
          controller.close();
          return;
        }
        received += value.length;
        loading.textContent = "Loading Fourfall: " +
            (size ? Math.min(100, Math.floor(received * 100 / size)) + " %" : kb(received));
        controller.enqueue(value);
      },
      cancel(why) { reader.cancel(why); },
    }), {headers: {"Content-Type": "application/wasm"}});
  }

  // The program's wasm is fetched and compiled here: the runtime's own loader
  // leaves a fetch that fails unanswered, and counts nothing.
  Module.instantiateWasm = (imports, receive) => {
    fetch("index.wasm", {credentials: "same-origin"})
        .then(response => {
          if (!response.ok) throw new Error("index.wasm: HTTP " + response.status);
          if (!response.body || typeof ReadableStream !== "function") {
            return response.arrayBuffer().then(bytes => WebAssembly.instantiate(bytes, imports));
          }
          const body = counted(response);
          // Compiled as it arrives where the browser can.
          return WebAssembly.instantiateStreaming
                     ? WebAssembly.instantiateStreaming(body, imports)
                     : body.arrayBuffer().then(bytes => WebAssembly.instantiate(bytes, imports));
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
