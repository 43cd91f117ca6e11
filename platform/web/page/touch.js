// On-screen keys for a touch screen: every key the game, its menus and the
// quit question read, and a button that opens the phone's own keyboard for a
// name. Each key types what keys.js types for the same key of a keyboard.
'use strict';
(function() {
// Laid out as a PC's keypad, where the game's keys lie. Each key: its label,
// its spoken name (when the label is a sign), what it does in a game (as the
// game's legend and help page name it), whether it repeats while held, and
// the key as a keydown gives it (code and key), which keys.js turns into the
// program's name.
const digit = (d, does, repeats) => ({label: d, does, repeats, code: 'Digit' + d, key: d});
const keypad = [
    digit('7', 'left', true), digit('8', 'rotate', true), digit('9', 'right', true),
    digit('4', 'down', true), digit('5'), digit('6', 'level up'),
    digit('1', 'next'), digit('2'), digit('3'),
    {label: '-', spoken: 'Minus', code: 'Minus', key: '-'},
    digit('0'),
    {label: '+', spoken: 'Plus', code: 'Equal', key: '+'},
];
// Three columns: the long labels take two; Keyboard comes last.
const commands = [
    {label: 'Space', does: 'drop', code: 'Space', key: ' ', wide: true},
    {label: 'Enter', code: 'Enter', key: 'Enter'},
    {label: 'Esc', spoken: 'Escape', does: 'quit', code: 'Escape', key: 'Escape'},
    {label: 'Backspace', code: 'Backspace', key: 'Backspace', wide: true},
    {label: 'I', code: 'KeyI', key: 'i'},
    {label: 'L', does: 'kind', code: 'KeyL', key: 'l'},
    {label: 'S', does: 'sound', code: 'KeyS', key: 's'},
    {label: 'Y', code: 'KeyY', key: 'y'},
];

function nameOf(k) {
    return Fourfall.keyName({
        code: k.code,
        key: k.key,
        ctrlKey: false,
        altKey: false,
        metaKey: false,
        getModifierState: () => false,
    });
}

const charName = ch => nameOf({code: '', key: ch});
const backspace = () => nameOf({code: 'Backspace', key: 'Backspace'});

// 7, 9, 4 and 8 repeat while held, as the window's gamepad D-pad does: the
// last one pressed, after 400 ms and then every 50 ms, until its finger lifts
// or slides off.
const repeatDelayMs = 400, repeatIntervalMs = 50;
let held = null;  // {button, pointerId, timer}

function stopRepeat() {
    if (!held) return;
    clearTimeout(held.timer);
    clearInterval(held.timer);
    held = null;
}

function startRepeat(button, pointerId, name) {
    stopRepeat();
    const hold = {button, pointerId, timer: 0};
    // A repeat does not end a pause, as a held keyboard key's does not.
    const again = () => { if (!Fourfall.paused) Fourfall.push(name()); };
    hold.timer = setTimeout(() => {
        again();
        hold.timer = setInterval(again, repeatIntervalMs);
    }, repeatDelayMs);
    held = hold;
}

// A hidden or unfocused page gets no lift: the hold ends with it.
document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') stopRepeat();
});
window.addEventListener('blur', stopRepeat);

function textSpan(className, text) {
    const span = document.createElement('span');
    span.className = className;
    span.textContent = text;
    return span;
}

function keyButton(k) {
    const button = document.createElement('button');
    button.type = 'button';
    button.tabIndex = -1;  // Tab is a game key; the focus stays on the picture
    button.append(textSpan('key', k.label));
    if (k.does) button.append(textSpan('does', k.does));
    button.setAttribute('aria-label', (k.spoken || k.label) + (k.does ? ': ' + k.does : ''));
    if (k.label.length > 1) button.classList.add('word');
    if (k.wide) button.classList.add('wide');
    // Named at each press: the program gives the page its key codes when it starts.
    const name = () => nameOf(k);
    // Types at the touch, with no wait for a click; the cancelled pointerdown
    // keeps the focus where it is (the picture, or the name input, whose
    // keyboard stays open).
    button.addEventListener('pointerdown', e => {
        e.preventDefault();
        Fourfall.gesture();
        Fourfall.push(name());
        if (k.repeats) startRepeat(button, e.pointerId, name);
    });
    // The browser holds a finger for the key it touched, just after its
    // pointerdown; let go of it, so that sliding off the key ends the repeat.
    button.addEventListener('gotpointercapture', e => {
        if (k.repeats) e.target.releasePointerCapture(e.pointerId);
    });
    for (const type of ['pointerup', 'pointercancel', 'pointerleave']) {
        button.addEventListener(type, e => {
            if (held && held.button === button && held.pointerId === e.pointerId) stopRepeat();
        });
    }
    // A screen reader presses a button with a click of no pointer (detail
    // 0); a tap's or a mouse's click was typed at its pointerdown.
    button.addEventListener('click', e => {
        if (e.detail !== 0) return;
        Fourfall.gesture();
        Fourfall.push(name());
    });
    return button;
}

function pad(id, label, buttons) {
    const group = document.createElement('div');
    group.id = id;
    group.className = 'touch-pad';
    group.setAttribute('role', 'group');
    group.setAttribute('aria-label', label);
    group.append(...buttons);
    return group;
}

// The phone's own keyboard opens for a focused text input; what it types
// goes to the program as keys and the input is emptied again. While the
// keyboard composes a word, the input holds it: each change to it is sent
// as Backspaces and characters, so the program sees what the player sees.
function nameKeyboard() {
    const input = document.createElement('input');
    input.id = 'touch-input';
    input.type = 'text';
    input.setAttribute('aria-label', 'Name');
    for (const [a, v] of [
             ['autocomplete', 'off'], ['autocapitalize', 'off'], ['autocorrect', 'off'],
             ['spellcheck', 'false'], ['enterkeyhint', 'done']]) {
        input.setAttribute(a, v);
    }
    let sent = '';
    input.addEventListener('beforeinput', e => {
        if (e.isComposing || e.inputType === 'insertCompositionText') return;
        if (e.inputType.startsWith('insert') && e.data) {
            e.preventDefault();
            Fourfall.gesture();
            for (const ch of e.data) Fourfall.push(charName(ch));
        } else if (e.inputType === 'deleteContentBackward' && input.value === '') {
            e.preventDefault();
            Fourfall.push(backspace());
        }
    });
    input.addEventListener('input', e => {
        const now = Array.from(input.value), before = Array.from(sent);
        let same = 0;
        while (same < now.length && same < before.length && now[same] === before[same]) ++same;
        for (let i = same; i < before.length; ++i) Fourfall.push(backspace());
        for (let i = same; i < now.length; ++i) Fourfall.push(charName(now[i]));
        sent = input.value;
        if (!e.isComposing) input.value = sent = '';
    });
    input.addEventListener('compositionend', () => {
        // The composed word was sent as it grew.
        input.value = sent = '';
    });

    const button = document.createElement('button');
    button.type = 'button';
    button.tabIndex = -1;
    button.id = 'touch-keyboard';
    button.className = 'word wide';
    button.append(textSpan('key', 'Keyboard'));
    button.setAttribute('aria-label', 'Keyboard: type with the phone\'s keyboard');
    button.setAttribute('aria-pressed', 'false');
    // The phone opens its keyboard only for a focus given during a tap's
    // click; a second tap closes it. The cancelled pointerdown leaves the
    // focus where it was until then.
    button.addEventListener('pointerdown', e => e.preventDefault());
    button.addEventListener('click', () => {
        Fourfall.gesture();
        if (document.activeElement === input) {
            input.blur();
            Fourfall.canvas.focus();
        } else {
            input.focus();
        }
    });
    // Enter ends a name: the phone's keyboard closes (the key still reaches
    // the program, on its way up to the document).
    input.addEventListener('keydown', e => {
        if (e.key !== 'Enter') return;
        input.blur();
        Fourfall.canvas.focus();
    });
    input.addEventListener('focus', () => button.setAttribute('aria-pressed', 'true'));
    input.addEventListener('blur', () => button.setAttribute('aria-pressed', 'false'));
    return [button, input];
}

const touch = document.createElement('div');
touch.id = 'touch';
const [keyboardButton, input] = nameKeyboard();
const left = pad('touch-digits', 'Keypad: digits, minus and plus', keypad.map(keyButton));
const right =
    pad('touch-commands', 'Command keys', [...commands.map(keyButton), keyboardButton]);
touch.append(left, right, input);
// Sound may start only at the end of a tap (pointerdown is no gesture for a
// touch).
touch.addEventListener('pointerup', () => Fourfall.gesture());
// A long press is a held key, not the phone's menu for a text or a link.
touch.addEventListener('contextmenu', e => e.preventDefault());
document.getElementById('stage').after(touch);

// Shown on a touch screen only; a tablet that gains or loses its touch
// screen shows or hides them.
const coarse = window.matchMedia('(pointer: coarse)');
function update() {
    const on = coarse.matches || navigator.maxTouchPoints > 0;
    document.documentElement.classList.toggle('touch', on);
}
coarse.addEventListener('change', update);
update();
})();
