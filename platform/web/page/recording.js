// Recordings in the page: "Save recording" downloads the session so far;
// "Open recording", or a file dropped on the page, replays one. The program
// judges each file with its own reader (a file comes from anyone), and one it
// takes replays once the page has started anew: the file's bytes wait in
// sessionStorage over the reload. Nothing in a file is ever run.
"use strict";
(function () {
  const kept = "fourfall-replay";
  const controls = document.getElementById("controls");
  const saveButton = document.getElementById("save-recording");
  const openButton = document.getElementById("open-recording");
  const input = document.getElementById("recording-file");

  // The page's word on recordings, beside the controls.
  const note = document.createElement("span");
  note.id = "recording-note";
  note.setAttribute("role", "status");
  note.style.alignSelf = "center";
  controls.appendChild(note);
  const play = document.createElement("button");
  play.id = "play";
  play.type = "button";
  play.textContent = "Play";
  play.hidden = true;
  controls.appendChild(play);
  // Bytes as text for sessionStorage, which holds 5 Mi characters an origin:
  // 15 bits a character, from U+4000 up (below the surrogates), so that the
  // largest recording the reader takes (8 MiB) fits. The byte count leads.
  function toText(bytes) {
    const codes = new Uint16Array(Math.ceil(bytes.length * 8 / 15));
    let bits = 0, count = 0, at = 0;
    for (let i = 0; i < bytes.length; ++i) {
      bits = (bits << 8) | bytes[i];
      count += 8;
      if (count >= 15) {
        count -= 15;
        codes[at++] = 0x4000 + ((bits >> count) & 0x7fff);
        bits &= (1 << count) - 1;
      }
    }
    if (count) codes[at++] = 0x4000 + ((bits << (15 - count)) & 0x7fff);
    let text = bytes.length + ":";
    for (let i = 0; i < at; i += 32768) {
      text += String.fromCharCode.apply(null, codes.subarray(i, Math.min(i + 32768, at)));
    }
    return text;
  }
  function toBytes(text) {
    const colon = text.indexOf(":");
    const bytes = new Uint8Array(Number(text.slice(0, colon)));
    let bits = 0, count = 0, at = 0;
    for (let i = colon + 1; i < text.length && at < bytes.length; ++i) {
      bits = (bits << 15) | ((text.charCodeAt(i) - 0x4000) & 0x7fff);
      count += 15;
      while (count >= 8 && at < bytes.length) {
        count -= 8;
        bytes[at++] = (bits >> count) & 0xff;
      }
      bits &= (1 << count) - 1;
    }
    return bytes;
  }

  const two = n => String(n).padStart(2, "0");
  function fileName(d) {
    return "fourfall-" + d.getFullYear() + two(d.getMonth() + 1) + two(d.getDate()) + "-" +
           two(d.getHours()) + two(d.getMinutes()) + two(d.getSeconds()) + ".rec";
  }

  let running = true;
  let replay = false;
  const recordings = {
    request: null,  // "save" or an opened file, for the program to take
    opened: null,   // the file the program took, {name, bytes}
    pending: null,  // the bytes of the recording to replay now
    limit: 8 << 20,  // the reader's, told by the program: more is not read
    note(text) { note.textContent = text; },
    replayAnew() {
      try {
        sessionStorage.setItem(kept, toText(recordings.opened.bytes));
      } catch (e) {
        recordings.note("This recording is too large for the page to keep for its replay.");
        return;
      }
      location.reload();
    },
    download(bytes) {
      const name = fileName(new Date());
      const url = URL.createObjectURL(new Blob([bytes], {type: "application/octet-stream"}));
      const link = document.createElement("a");
      link.href = url;
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
      recordings.note("Saved " + name + ".");
    },
    replaying() {
      replay = true;
      saveButton.disabled = true;
      recordings.note("");
    },
    over() {
      recordings.note("The replay has ended.");
      play.hidden = false;
    },
  };
  Fourfall.recordings = recordings;

  try {
    const text = sessionStorage.getItem(kept);
    if (text !== null) {
      sessionStorage.removeItem(kept);
      recordings.pending = toBytes(text);
    }
  } catch (e) {
    // No sessionStorage: nothing waits to be replayed.
  }

  function ask(what) {
    recordings.request = what;
    if (Fourfall.wake) Fourfall.wake();
  }

  // The program that ended takes no more requests: a file opened then is
  // judged by the program that starts anew with it.
  const ended = Fourfall.ended;
  Fourfall.ended = code => {
    running = false;
    if (replay) {
      recordings.over();  // the last screen stays
    } else {
      ended(code);
    }
  };
  const refuse = Fourfall.refuse;
  Fourfall.refuse = text => {
    running = false;
    refuse(text);
  };

  function open(file) {
    if (!file) return;
    file.slice(0, recordings.limit + 1).arrayBuffer().then(buffer => {
      const opened = {name: file.name, bytes: new Uint8Array(buffer)};
      if (running) {
        ask(opened);
      } else {
        recordings.opened = opened;
        recordings.replayAnew();
      }
    }, () => recordings.note(file.name + ": it cannot be read."));
  }

  saveButton.addEventListener("click", () => ask("save"));
  openButton.addEventListener("click", () => input.click());
  input.addEventListener("change", () => {
    open(input.files[0]);
    input.value = "";
  });
  play.addEventListener("click", () => Fourfall.play());
  document.addEventListener("dragover", e => {
    if (!e.dataTransfer || !Array.from(e.dataTransfer.types).includes("Files")) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = "copy";
  });
  document.addEventListener("drop", e => {
    if (!e.dataTransfer || !e.dataTransfer.files.length) return;
    e.preventDefault();
    open(e.dataTransfer.files[0]);
  });
})();
