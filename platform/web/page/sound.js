// The speaker through WebAudio.
"use strict";
(function () {
  // The speaker: one square wave, its changes placed on the audio clock from
  // their virtual times, each sound anchored anew after silence.
  let audio = null, oscillator = null, gain = null;
  let anchored = false, anchorT = 0, anchorUs = 0, lastHz = 0, lastT = 0;
  let suspended = false;  // by a pause
  function startSound() {
    if (!audio) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      audio = new Context();
      oscillator = audio.createOscillator();
      oscillator.type = "square";
      gain = audio.createGain();
      gain.gain.value = 0;
      oscillator.connect(gain).connect(audio.destination);
      oscillator.start();
    }
    if (audio.state === "suspended" && !suspended) audio.resume();  // not while paused
  }
  function sound(us, wallUs, hz) {
    if (!audio) return;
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
        suspended = true;
        audio.suspend();
      }
    } else if (suspended) {
      suspended = false;
      audio.resume();
    }
  }

  Fourfall.gestureHooks.push(startSound);
  Fourfall.sound = sound;
  Fourfall.pauseSound = pauseSound;
})();
