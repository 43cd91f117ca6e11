// The speaker through WebAudio: one square wave, its changes placed on the
// audio clock from their virtual times, each sound anchored anew after
// silence. The audio context is made at the first tone and suspended after
// a second of silence, as the window closes its audio device: with the
// sound off (as every session starts) or between sounds the browser renders
// nothing. Browsers let a page sound only after a key, click or tap; a tone
// before one waits for it.
"use strict";
(function () {
  let audio = null, oscillator = null, gain = null;
  let anchored = false, anchorT = 0, anchorUs = 0, lastHz = 0, lastT = 0;
  let paused = false;  // suspended by a pause
  let quietTimer = 0;
  const quietS = 1;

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

  // Suspends the context once the speaker has been off for quietS.
  function suspendWhenQuiet() {
    clearTimeout(quietTimer);
    quietTimer = setTimeout(() => {
      quietTimer = 0;
      if (lastHz !== 0) return;
      if (lastT + quietS > audio.currentTime) return suspendWhenQuiet();
      if (audio.state === "running") audio.suspend();
      anchored = false;
    }, Math.max(0, (lastT - audio.currentTime + quietS) * 1000));
  }

  function sound(us, wallUs, hz) {
    if (!audio) {
      if (!hz || !makeAudio()) return;
    }
    if (hz) wake();
    const now = audio.currentTime;
    let t = anchorT + (us - anchorUs) / 1e6;
    const quiet = lastHz === 0 && lastT <= now;
    if (!anchored || (quiet && hz) || t < now || t > now + 1) {
      anchored = true;
      const early = Math.min(Math.max((us - wallUs) / 1e6, 0), 0.05);
      anchorT = now + 0.026 + early;
      anchorUs = us;
      t = anchorT;
    }
    if (hz) oscillator.frequency.setValueAtTime(hz, t);
    gain.gain.setValueAtTime(hz ? 0.08 : 0, t);
    lastHz = hz;
    lastT = t;
    if (!hz) suspendWhenQuiet();
  }

  // A pause silences the speaker at once, tones already placed ahead too,
  // and stops the audio clock, whose thread would run on for nothing; the
  // next sound anchors anew.
  function pauseSound(on) {
    if (!audio) return;
    if (on) {
      const now = audio.currentTime;
      oscillator.frequency.cancelScheduledValues(now);
      gain.gain.cancelScheduledValues(now);
      gain.gain.setValueAtTime(0, now);
      anchored = false;
      lastHz = 0;
      lastT = now;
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
  Fourfall.sound = sound;
  Fourfall.pauseSound = pauseSound;
})();
