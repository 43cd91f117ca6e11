// The speaker through WebAudio: one square wave. The program places each
// change on the audio clock itself (it reads the clock here and sets the
// change at the time it chose), as the window places its changes on its
// stream's samples. The audio context is made at the first tone and
// suspended when the program says the speaker has been quiet a while, as the
// window closes its audio device: with the sound off (as every session
// starts) or between sounds the browser renders nothing. Browsers let a page
// sound only after a key, click or tap; a tone before one waits for it.
"use strict";
(function () {
  let audio = null, oscillator = null, gain = null;
  let lastHz = 0, lastT = 0;
  let paused = false;  // suspended by a pause
  let placed = [];     // the changes set ahead: {t, hz}

  function makeAudio() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return false;
    audio = new Context();
    oscillator = audio.createOscillator();
    oscillator.type = "square";
    gain = audio.createGain();
    gain.gain.value = 0;
    oscillator.connect(gain).connect(audio.destination);
    oscillator.start();
    return true;
  }

  function wake() {
    if (audio && audio.state === "suspended" && !paused) audio.resume();
  }

  function set(t, hz) {
    if (hz) oscillator.frequency.setValueAtTime(hz, t);
    gain.gain.setValueAtTime(hz ? 0.08 : 0, t);
  }

  // The audio clock's now in microseconds, or -1 without audio; a tone makes
  // the audio first. quiet: silent, with no change still to come.
  function now(hz) {
    if (!audio && (!hz || !makeAudio())) return {us: -1, quiet: true};
    if (hz) wake();
    const t = audio.currentTime;
    return {us: t * 1e6, quiet: lastHz === 0 && lastT <= t};
  }

  function setTone(us, hz) {
    const t = us / 1e6;
    set(t, hz);
    lastHz = hz;
    lastT = t;
    placed = placed.filter(c => c.t > audio.currentTime);
    placed.push({t, hz});
  }

  // A picture shown ahead of its time takes the tones not yet sounding with it.
  function pullTones(us, soonestUs) {
    if (!audio) return;
    const t = audio.currentTime;
    placed = placed.filter(c => c.t > t);
    if (!placed.length) return;
    oscillator.frequency.cancelScheduledValues(t);
    gain.gain.cancelScheduledValues(t);
    for (const c of placed) {
      c.t = Math.max(c.t - us / 1e6, t + soonestUs / 1e6);
      set(c.t, c.hz);
    }
    lastT = placed[placed.length - 1].t;
  }

  // Suspends the context once every change has sounded.
  function quiet() {
    if (!audio) return true;
    if (lastHz !== 0 || lastT > audio.currentTime) return false;
    if (audio.state === "running") audio.suspend();
    return true;
  }

  // A pause silences the speaker at once, tones already placed ahead too,
  // and stops the audio clock, whose thread would run on for nothing.
  function pauseSound(on) {
    if (!audio) return;
    if (on) {
      const t = audio.currentTime;
      oscillator.frequency.cancelScheduledValues(t);
      gain.gain.cancelScheduledValues(t);
      gain.gain.setValueAtTime(0, t);
      placed = [];
      lastHz = 0;
      lastT = t;
      if (audio.state === "running") {
        paused = true;
        audio.suspend();
      }
    } else {
      paused = false;  // the next tone wakes the context
    }
  }

  // A tone that came before the first gesture sounds from it on.
  Fourfall.gestureHooks.push(() => { if (lastHz) wake(); });
  Object.assign(Fourfall, {audioNow: now, setTone, pullTones, quietAudio: quiet, pauseSound});
})();
