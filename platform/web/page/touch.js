// On-screen keys for a touch screen: every key the game, its menus and the
// quit question read, and a button that opens the phone's own keyboard for a
// name. Each key types what keys.js types for the same key of a keyboard.
'use strict';
(function() {
// label, spoken name (when the label is a sign), and the key as a keydown
// gives it (code and key), which keys.js turns into the program's name.
const digit = d => ({label: d, code: 'Digit' + d, key: d});
const digits = [
    ...Array.from('123456789', digit),
    {label: '-', spoken: 'Minus', code: 'Minus', key: '-'},
    digit('0'),
    {label: '+', spoken: 'Plus', code: 'Equal', key: '+'},
];
// Three columns: the long labels take two.
const commands = [
    {label: 'I', code: 'KeyI', key: 'i'},
    {label: 'L', code: 'KeyL', key: 'l'},
    {label: 'S', code: 'KeyS', key: 's'},
    {label: 'Y', code: 'KeyY', key: 'y'},
    {label: 'Backspace', code: 'Backspace', key: 'Backspace', wide: true},
    {label: 'Esc', spoken: 'Escape', code: 'Escape', key: 'Escape'},
    {label: 'Space', code: 'Space', key: ' ', wide: true},
];
const enter = {
    label: 'Enter',
    code: 'Enter',
    key: 'Enter'
};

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

function keyButton(k) {
    const button = document.createElement('button');
    button.type = 'button';
    button.tabIndex = -1;  // Tab is a game key; the focus stays on the picture
    button.textContent = k.label;
    if (k.spoken) button.setAttribute('aria-label', k.spoken);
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
    });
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
    button.textContent = 'Keyboard';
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
    input.addEventListener('focus', () => button.setAttribute('aria-pressed', 'true'));
    input.addEventListener('blur', () => button.setAttribute('aria-pressed', 'false'));
    return [button, input];
}

const touch = document.createElement('div');
touch.id = 'touch';
const [keyboardButton, input] = nameKeyboard();
const left = pad('touch-digits', 'Digits, minus and plus', digits.map(keyButton));
const right =
    pad('touch-commands', 'Command keys',
        [...commands.map(keyButton), keyboardButton, keyButton(enter)]);
touch.append(left, right, input);
// Sound may start only at the end of a tap (pointerdown is no gesture for a
// touch).
touch.addEventListener('pointerup', () => Fourfall.gesture());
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
