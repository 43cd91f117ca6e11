// Replay links: "Share replay" gives the page's own address with the whole
// recording in its fragment, "#replay=" and the recording raw-deflated in
// base64url without padding, so that no server ever holds it. Opened, such a
// link replays at once: the page inflates it here, no more than one byte past
// the reader's limit, and the program's own reader judges it as it judges an
// opened file. A link comes from anyone: nothing in it is ever run, and it
// names no file.
"use strict";
(function () {
  const recordings = Fourfall.recordings;
  const controls = document.getElementById("controls");
  const shareButton = document.getElementById("share-replay");
  const kFragment = "#replay=";
  const kMaxLink = 64 << 10;  // bytes of the whole link, as both programs read it

  // The link to copy, and the file offered when a link would be too long.
  const box = document.createElement("input");
  box.id = "share-link";
  box.type = "text";
  box.readOnly = true;
  box.hidden = true;
  box.setAttribute("aria-label", "Replay link");
  box.addEventListener("keydown", e => e.stopPropagation());  // Ctrl+C is not a game key
  box.addEventListener("focus", () => box.select());
  controls.appendChild(box);
  const fileButton = document.createElement("button");
  fileButton.id = "share-file";
  fileButton.type = "button";
  fileButton.textContent = "Save the file";
  fileButton.hidden = true;
  controls.appendChild(fileButton);
  let tooLong = null;  // the bytes the file button saves
  fileButton.addEventListener("click", () => {
    if (tooLong) recordings.download(tooLong);
  });

  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  function encode(bytes) {
    let text = "", bits = 0, count = 0;
    for (let i = 0; i < bytes.length; ++i) {
      bits = (bits << 8) | bytes[i];
      count += 8;
      while (count >= 6) {
        count -= 6;
        text += alphabet[(bits >> count) & 63];
      }
      bits &= (1 << count) - 1;
    }
    if (count) text += alphabet[(bits << (6 - count)) & 63];
    return text;
  }
  // The bytes, or a string that says what is wrong, in the programs' words.
  function decode(text) {
    if (text.indexOf("=") >= 0) return "damaged: base64url without padding has no \"=\"";
    for (const c of text) {
      if (alphabet.indexOf(c) < 0) {
        const code = c.codePointAt(0);
        const shown = code >= 32 && code <= 126 && c !== "\\"
                          ? c : "\\x" + (code & 255).toString(16).padStart(2, "0");
        return "damaged: \"" + shown + "\" is not a base64url character";
      }
    }
    if (text.length % 4 === 1) return "cut short: its base64url ends inside a byte";
    const bytes = new Uint8Array(Math.floor(text.length * 6 / 8));
    let bits = 0, count = 0, at = 0;
    for (const c of text) {
      bits = (bits << 6) | alphabet.indexOf(c);
      count += 6;
      if (count >= 8) {
        count -= 8;
        bytes[at++] = (bits >> count) & 255;
        bits &= (1 << count) - 1;
      }
    }
    if (bits) return "cut short or damaged: its last character holds stray bits";
    return bytes;
  }

  async function deflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream("deflate-raw"));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }
  // The text, no more than limit + 1 bytes of it, or a string that says what
  // is wrong. The stream's own errors come while the bytes go in (not
  // deflate, or bytes after its end) or at their end (cut short).
  async function inflate(bytes, limit) {
    const inflater = new DecompressionStream("deflate-raw");
    const writer = inflater.writable.getWriter();
    const reader = inflater.readable.getReader();
    let ending = false;
    const written = writer.write(bytes).then(() => {
      ending = true;
      return writer.close();
    });
    written.catch(() => {});
    const pieces = [];
    let total = 0;
    try {
      for (;;) {
        const {done, value} = await reader.read();
        if (done) break;
        pieces.push(value);
        total += value.length;
        if (total > limit) {
          reader.cancel().catch(() => {});
          break;
        }
      }
      if (total <= limit) await written;
    } catch (e) {
      return ending ? "cut short: its deflated recording ends early"
                    : "damaged: its deflated recording does not inflate";
    }
    const text = new Uint8Array(Math.min(total, limit + 1));
    let at = 0;
    for (const piece of pieces) {
      const part = piece.subarray(0, text.length - at);
      text.set(part, at);
      at += part.length;
      if (at === text.length) break;
    }
    return text;
  }

  // The page's address without its fragment.
  const here = () => location.href.split("#")[0];
  function dropFragment() {
    if (location.hash) history.replaceState(history.state, "", here());
  }
  recordings.linkRefused = why => {
    recordings.fromLink = false;
    recordings.replayed = null;  // Share replay shares the player's session
    dropFragment();
    recordings.note(why);
  };

  // The link of a recording's bytes, shown, and put on the clipboard where
  // the browser lets the page write there.
  recordings.share = async bytes => {
    box.hidden = true;
    fileButton.hidden = true;
    tooLong = null;
    let link;
    try {
      link = here() + kFragment + encode(await deflate(bytes));
    } catch (e) {
      recordings.note("This browser cannot make a replay link: save the recording instead.");
      return;
    }
    if (link.length > kMaxLink) {
      tooLong = bytes;
      fileButton.hidden = false;
      recordings.note("Its link would hold " + link.length + " bytes, past the " + kMaxLink +
                      " a link may: save the file and share that instead.");
      return;
    }
    box.value = link;
    box.hidden = false;
    box.size = 40;
    let copied = false;
    try {
      await navigator.clipboard.writeText(link);
      copied = true;
    } catch (e) {
      // The browser keeps the clipboard to itself: the link stands to copy.
    }
    recordings.note(copied ? "The replay link is on the clipboard." : "Copy the replay link:");
    box.focus();
    box.select();
  };

  shareButton.addEventListener("click", () => {
    if (recordings.replayed) recordings.share(recordings.replayed);
    else {
      recordings.request = "share";
      if (Fourfall.wake) Fourfall.wake();
    }
  });

  // A link opened: its recording waits, inflated, for the program, which
  // waits for it before it starts. A file opened before the reload comes
  // first, and the link goes.
  recordings.linkReady = null;
  if (location.hash.startsWith(kFragment)) {
    if (recordings.pending) {
      dropFragment();
    } else if (location.href.length > kMaxLink) {
      recordings.linkRefused("replay link: longer than the " + kMaxLink + " bytes a link may hold");
    } else {
      const data = decode(location.hash.slice(kFragment.length));
      if (typeof data === "string") {
        recordings.linkRefused("replay link: " + data);
      } else {
        recordings.linkReady = inflate(data, recordings.limit).then(text => {
          if (typeof text === "string") {
            recordings.linkRefused("replay link: " + text);
          } else {
            recordings.pending = text;
            recordings.fromLink = true;
          }
        });
      }
    }
  }
  // A link pasted over the page's own address replays: the page starts anew.
  window.addEventListener("hashchange", () => {
    if (location.hash.startsWith(kFragment)) location.reload();
  });
  // Leaving a linked replay leaves its link: a reload starts the player's game.
  const play = Fourfall.play;
  Fourfall.play = () => {
    if (location.hash.startsWith(kFragment)) dropFragment();
    play();
  };
})();
