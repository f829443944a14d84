// The page's side of the console: the canvas the shown frames go to, the keyboard, touch
// controls, game controllers and tab visibility queued for the game's thread, Web Audio for the
// sound devices, the game's waits on the browser's timers, recode.dat and the page's own
// settings (mute, key map, touch controls) kept in the browser's storage, the load's progress,
// and the service worker that keeps the page for use without a network.
'use strict';

var Module = (function () {
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  const status = document.getElementById('status');
  const recordKey = 'blockbreak/recode.dat';
  const recordPath = '/play/recode.dat';

  const settingsKey = 'blockbreak/settings';

  // The keys of the controls table by their USB HID keyboard usage, with the KeyboardEvent.code
  // of each key by default; the player's key map moves an action to another key.
  const actions = [
    { usage: 0x52, name: 'stick up', codes: ['ArrowUp'] },
    { usage: 0x51, name: 'stick down', codes: ['ArrowDown'] },
    { usage: 0x50, name: 'stick left', codes: ['ArrowLeft'] },
    { usage: 0x4f, name: 'stick right', codes: ['ArrowRight'] },
    { usage: 0x28, name: 'start', codes: ['Enter', 'NumpadEnter'] },
    { usage: 0x29, name: 'select', codes: ['Escape'] },
    { usage: 0x2c, name: 'L2: launch straight', codes: ['Space'] },
    { usage: 0x1d, name: 'L1: launch curving', codes: ['KeyZ'] },
    { usage: 0x1b, name: 'circle: launch slowing; add a letter', codes: ['KeyX'] },
    { usage: 0x06, name: 'cross: tilt the camera; delete a letter', codes: ['KeyC', 'Backspace'] },
    { usage: 0x16, name: 'square: tilt the camera the other way', codes: ['KeyS'] },
    { usage: 0x04, name: 'triangle: turn the camera', codes: ['KeyA'] },
    { usage: 0x14, name: 'R1: zoom out', codes: ['KeyQ'] },
    { usage: 0x08, name: 'R2: zoom in', codes: ['KeyE'] },
  ];
  const pageKeys = ['KeyM', 'F10'];  // the page's own: mute, screenshot

  const EVENT_KEY = 1, EVENT_VISIBILITY = 2, EVENT_BUTTON = 3, EVENT_AXIS = 4, EVENT_GONE = 5;

  const host = {
    events: [],
    wakeUp: null,
    timer: 0,
    frames: 0,          // frames shown since the page opened
    busyMs: 0,          // time the game's thread ran between its waits
    resumedAt: 0,
    fps: 0,
    aspect: 4 / 3,
    soundLog: [],       // {device, bytes, at} for every piece of sound the devices took
    audio: null,
    outputs: [{ next: 0 }, { next: 0 }],
    gamepads: [],
    record: null,
    output: [],
    muted: false,
    screenshots: [],    // names of the screenshots saved since the page opened
    turns: 0,           // the game's waits for the browser since the page opened
    status: '',
    touch: false,       // touch controls shown
    // The page's own settings, kept in the browser's storage: muted, the key map (usage by
    // KeyboardEvent.code; none: the defaults) and the touch controls (true, false, or none:
    // shown on touch screens).
    settings: { muted: false, keys: null, touch: null },
  };

  try {
    const kept = JSON.parse(localStorage.getItem(settingsKey) || '{}');
    if (kept && typeof kept === 'object') {
      host.settings.muted = kept.muted === true;
      if (typeof kept.touch === 'boolean') host.settings.touch = kept.touch;
      if (kept.keys && typeof kept.keys === 'object') {
        const usages = new Set(actions.map((a) => a.usage));
        const keys = {};
        for (const [code, usage] of Object.entries(kept.keys)) {
          if (usages.has(usage) && !pageKeys.includes(code)) keys[code] = usage;
        }
        host.settings.keys = keys;
      }
    }
  } catch (e) {
    // Unreadable settings are the defaults.
  }
  function saveSettings() {
    try {
      localStorage.setItem(settingsKey, JSON.stringify(host.settings));
    } catch (e) {
      // Storage refused (private mode, full): the settings last for this visit.
    }
  }
  function defaultKeys() {
    const keys = {};
    for (const action of actions) for (const code of action.codes) keys[code] = action.usage;
    return keys;
  }
  host.keyUsages = host.settings.keys || defaultKeys();

  // A fault of the program (an abort, a trap) is kept with its output for the page's tests.
  window.addEventListener('error', (e) => host.output.push('error: ' + e.message));
  window.addEventListener('unhandledrejection', (e) => host.output.push('error: ' + e.reason));

  function queue(event) {
    host.events.push(event);
    // An event ends the game's current wait, so it is seen at once.
    if (host.wakeUp) host.finishWait();
  }

  // A key usage is held while any of its holders (a keyboard key, a touch control) holds it:
  // the game sees one press and one release however many hold it at once.
  const holders = new Map();  // usage -> set of holder names
  function hold(holder, usage, down) {
    let set = holders.get(usage);
    if (!set) holders.set(usage, set = new Set());
    const before = set.size;
    if (down) set.add(holder);
    else set.delete(holder);
    if ((before === 0) !== (set.size === 0)) queue([EVENT_KEY, usage, down ? 1 : 0]);
  }
  function releaseAll(prefix) {
    for (const [usage, set] of holders) {
      for (const holder of [...set]) if (holder.startsWith(prefix)) hold(holder, usage, false);
    }
  }

  host.sleep = function (milliseconds, wakeUp) {
    const now = performance.now();
    host.turns++;
    if (host.resumedAt) host.busyMs += now - host.resumedAt;
    host.wakeUp = wakeUp;
    host.timer = setTimeout(host.finishWait, Math.max(0, milliseconds));
  };

  host.finishWait = function () {
    const wakeUp = host.wakeUp;
    if (!wakeUp) return;
    clearTimeout(host.timer);
    host.wakeUp = null;
    host.resumedAt = performance.now();
    wakeUp();
  };

  // Fills out[0..3] with the next event (type and up to three values); 0 when there is none.
  host.nextEvent = function (out) {
    if (host.events.length === 0) pollGamepads();
    const event = host.events.shift();
    if (!event) return 0;
    for (let i = 0; i < 4; ++i) HEAP32[(out >> 2) + i] = event[i] | 0;
    return 1;
  };

  function pollGamepads() {
    if (!navigator.getGamepads) return;
    const pads = navigator.getGamepads();
    for (let index = 0; index < pads.length; ++index) {
      const pad = pads[index];
      const seen = host.gamepads[index];
      if (!pad || !pad.connected) {
        if (seen) {
          host.events.push([EVENT_GONE, index]);
          host.gamepads[index] = null;
        }
        continue;
      }
      if (pad.mapping !== 'standard') continue;
      const now = {
        buttons: pad.buttons.map((b) => Math.round((b.pressed ? Math.max(b.value, 1) : b.value) * 32767)),
        axes: [0, 1].map((a) => Math.round((pad.axes[a] || 0) * 32767)),
      };
      now.buttons.forEach((value, button) => {
        if (!seen || seen.buttons[button] !== value) host.events.push([EVENT_BUTTON, index, button, value]);
      });
      now.axes.forEach((value, axis) => {
        if (!seen || seen.axes[axis] !== value) host.events.push([EVENT_AXIS, index, axis, value]);
      });
      host.gamepads[index] = now;
    }
  }

  function onKey(event, down) {
    if (keymapDialog.open) return;  // the key map's own keys
    // The page's own keys, as in the desktop window: M mutes, F10 saves a screenshot.
    if (pageKeys.includes(event.code) && !event.repeat && !event.ctrlKey && !event.altKey &&
        !event.metaKey) {
      event.preventDefault();
      if (down) (event.code === 'KeyM' ? toggleMute : saveScreenshot)();
      return;
    }
    const usage = host.keyUsages[event.code];
    if (usage === undefined) return;
    event.preventDefault();
    if (event.repeat) return;
    hold('key:' + event.code, usage, down);
    startAudio();
  }
  window.addEventListener('keydown', (e) => onKey(e, true));
  window.addEventListener('keyup', (e) => onKey(e, false));
  // A key held while the page loses the focus would otherwise stay down.
  window.addEventListener('blur', () => releaseAll('key:'));
  document.addEventListener('visibilitychange', () => {
    queue([EVENT_VISIBILITY, document.visibilityState === 'hidden' ? 1 : 0]);
    saveRecord();
  });

  // Shows a frame: the canvas takes the picture's size, its box the page's size at the
  // picture's aspect.
  host.present = function (rgba, width, height, aspect) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    if (host.aspect !== aspect) {
      host.aspect = aspect;
      fitCanvas();
    }
    // The picture is read straight out of the program's memory, without a copy.
    const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, width * height * 4);
    context.putImageData(new ImageData(pixels, width, height), 0, 0);
    if (host.frames++ === 0) loading.hidden = true;
  };

  function fitCanvas() {
    document.documentElement.style.setProperty('--aspect', host.aspect.toFixed(4));
    const box = canvas.parentElement.getBoundingClientRect();
    let width = box.width, height = width / host.aspect;
    if (height > box.height) {
      height = box.height;
      width = height * host.aspect;
    }
    canvas.style.width = Math.floor(width) + 'px';
    canvas.style.height = Math.floor(height) + 'px';
  }
  window.addEventListener('resize', fitCanvas);
  document.addEventListener('fullscreenchange', fitCanvas);
  document.getElementById('fullscreen').addEventListener('click', () => {
    const stage = document.getElementById('stage');
    if (document.fullscreenElement) document.exitFullscreen();
    else stage.requestFullscreen();
  });

  // A screenshot: the shown picture as a PNG file the browser downloads, numbered from
  // blockbreak-0001.png in the order they are taken (the browser renames a file it already has).
  function saveScreenshot() {
    const name = 'blockbreak-' + String(host.screenshots.length + 1).padStart(4, '0') + '.png';
    host.screenshots.push(name);
    canvas.toBlob((blob) => {
      if (!blob) return;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
      host.output.push('screenshot: ' + name);
      console.log('screenshot: ' + name);
    }, 'image/png');
  }
  document.getElementById('screenshot').addEventListener('click', saveScreenshot);

  // Sound: each device plays its pieces back to back on its own output, through one gain
  // that the mute sets to silence. Muting changes only what is heard: the devices keep their
  // pace, so the blocking one still waits for its sound.
  const muteButton = document.getElementById('mute');
  function showMute() {
    if (host.gain) host.gain.gain.value = host.muted ? 0 : 1;
    muteButton.textContent = host.muted ? 'Unmute' : 'Mute';
  }
  function toggleMute() {
    host.muted = !host.muted;
    host.settings.muted = host.muted;
    saveSettings();
    showMute();
  }
  host.muted = host.settings.muted;
  showMute();
  muteButton.addEventListener('click', toggleMute);
  function startAudio() {
    if (!host.audio && window.AudioContext) {
      host.audio = new AudioContext();
      host.gain = host.audio.createGain();
      host.gain.gain.value = host.muted ? 0 : 1;
      host.gain.connect(host.audio.destination);
    }
    if (host.audio && host.audio.state === 'suspended') host.audio.resume();
  }
  window.addEventListener('pointerdown', startAudio);

  host.play = function (device, bytes, sixteen, channels, rate) {
    host.soundLog.push({ device: device, bytes: bytes.length, at: performance.now() });
    if (host.soundLog.length > 1000) host.soundLog.shift();
    startAudio();
    const audio = host.audio;
    if (!audio || audio.state !== 'running') return;  // no sound before the page may play it
    const bytesPerSample = sixteen ? 2 : 1;
    const frames = Math.floor(bytes.length / (bytesPerSample * channels));
    if (frames === 0) return;
    const buffer = audio.createBuffer(channels, frames, rate);
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
    for (let c = 0; c < channels; ++c) {
      const samples = buffer.getChannelData(c);
      for (let i = 0; i < frames; ++i) {
        const at = (i * channels + c) * bytesPerSample;
        samples[i] = sixteen ? view.getInt16(at, true) / 32768 : (bytes[at] - 128) / 128;
      }
    }
    const source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(host.gain);
    const output = host.outputs[device];
    const start = Math.max(audio.currentTime + 0.02, output.next);
    source.start(start);
    output.next = start + buffer.duration;
  };

  // recode.dat: restored into the game's folder before it starts, saved whenever it changes.
  function restoreRecord() {
    const text = localStorage.getItem(recordKey);
    if (text !== null) FS.writeFile(recordPath, text);
    host.record = text;
  }
  function saveRecord() {
    let text = null;
    try {
      text = FS.readFile(recordPath, { encoding: 'utf8' });
    } catch (e) {
      return;  // not written yet
    }
    if (text !== host.record) {
      localStorage.setItem(recordKey, text);
      host.record = text;
    }
  }
  setInterval(saveRecord, 500);
  window.addEventListener('pagehide', saveRecord);

  // Frames per second over the last second, and what the game's thread could reach when it
  // did not wait (frames over its busy time). Where no frame was shown (the title waits for a
  // press with no vertical blanks) the line says so, with how often the game polled.
  let lastFrames = 0, lastBusy = 0, lastTurns = 0, lastTime = performance.now();
  setInterval(() => {
    const now = performance.now(), seconds = (now - lastTime) / 1000;
    const frames = host.frames - lastFrames, busy = host.busyMs - lastBusy;
    const turns = host.turns - lastTurns;
    host.fps = frames / seconds;
    host.capacityFps = busy > 0 ? frames * 1000 / busy : 0;
    lastFrames = host.frames;
    lastBusy = host.busyMs;
    lastTurns = host.turns;
    lastTime = now;
    if (host.frames === 0) return;  // still loading: the progress says it
    host.status = frames > 0
      ? host.fps.toFixed(1) + ' fps (' + host.capacityFps.toFixed(0) + ' possible)'
      : 'waiting for input, polled ' + (turns / seconds).toFixed(0) + '/s';
    status.textContent = host.status;
  }, 1000);

  // Touch controls: each button holds its key usage while touched (pointer capture keeps it
  // held when the finger slides off, as a real button stays down); the stick holds the arrow
  // usages of its direction. Every finger is its own pointer, so the stick and a button work
  // at once.
  const pads = document.querySelectorAll('.pad');
  for (const pad of pads) {
    pad.addEventListener('contextmenu', (e) => e.preventDefault());
    for (const button of pad.querySelectorAll('button[data-usage]')) {
      const usage = Number(button.dataset.usage);
      const holder = 'touch:' + button.id;
      const release = () => {
        button.classList.remove('held');
        hold(holder, usage, false);
      };
      button.addEventListener('pointerdown', (e) => {
        e.preventDefault();
        button.setPointerCapture(e.pointerId);
        button.classList.add('held');
        hold(holder, usage, true);
        startAudio();
      });
      button.addEventListener('pointerup', release);
      button.addEventListener('pointercancel', release);
      button.addEventListener('lostpointercapture', release);
    }
  }

  const stick = document.getElementById('stick');
  const knob = document.getElementById('knob');
  const stickUsages = { left: 0x50, right: 0x4f, up: 0x52, down: 0x51 };
  let stickPointer = null;
  // A direction is held past a third of the stick's reach, and only where it is at least half
  // of the other one, so a push to the side does not also move the paddle forward.
  function moveStick(e) {
    const box = stick.getBoundingClientRect();
    const reach = box.width / 2;
    let x = (e.clientX - box.left - reach) / reach, y = (e.clientY - box.top - reach) / reach;
    const length = Math.hypot(x, y);
    if (length > 1) {
      x /= length;
      y /= length;
    }
    const on = (a, b) => Math.abs(a) > 0.33 && Math.abs(a) >= 0.5 * Math.abs(b);
    setStick({ left: on(x, y) && x < 0, right: on(x, y) && x > 0,
               up: on(y, x) && y < 0, down: on(y, x) && y > 0 });
    const travel = reach - knob.offsetWidth / 2;
    knob.style.transform = `translate(${x * travel}px, ${y * travel}px)`;
  }
  function setStick(directions) {
    for (const [direction, usage] of Object.entries(stickUsages)) {
      hold('touch:stick', usage, directions[direction]);
    }
  }
  function centreStick() {
    stickPointer = null;
    setStick({});
    knob.style.transform = '';
  }
  stick.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    if (stickPointer !== null) return;
    stickPointer = e.pointerId;
    stick.setPointerCapture(e.pointerId);
    moveStick(e);
    startAudio();
  });
  stick.addEventListener('pointermove', (e) => {
    if (e.pointerId === stickPointer) moveStick(e);
  });
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
    stick.addEventListener(type, (e) => {
      if (e.pointerId === stickPointer) centreStick();
    });
  }

  // Shown on touch screens unless the player chose otherwise (the Touch button).
  const touchButton = document.getElementById('touch');
  const touchScreen = () => navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches;
  function showTouch() {
    host.touch = host.settings.touch === null ? touchScreen() : host.settings.touch;
    document.body.classList.toggle('touch', host.touch);
    touchButton.setAttribute('aria-pressed', String(host.touch));
    if (!host.touch) {
      releaseAll('touch:');
      centreStick();
    }
    fitCanvas();
  }
  // The choice is kept only where it differs from what the screen would have.
  touchButton.addEventListener('click', () => {
    host.settings.touch = host.touch === touchScreen() ? !host.touch : null;
    saveSettings();
    showTouch();
  });
  // Touch emulation and a screen's rotation change what the page is on.
  matchMedia('(pointer: coarse)').addEventListener('change', showTouch);
  window.addEventListener('resize', showTouch);
  host.showTouch = showTouch;

  // The key map: a table of the actions and their keys; a click on one waits for its new key,
  // which leaves any other action it had.
  const keymapDialog = document.getElementById('keymap');
  const keymapRows = document.getElementById('keymap-rows');
  let keymapWaiting = null;  // the action waiting for its key
  function keyName(code) {
    return code.replace(/^Key/, '').replace(/^Arrow/, '') || code;
  }
  function showKeymap() {
    keymapRows.replaceChildren();
    for (const action of actions) {
      const row = keymapRows.insertRow();
      row.insertCell().textContent = action.name;
      const button = document.createElement('button');
      button.type = 'button';
      const codes = Object.keys(host.keyUsages).filter((c) => host.keyUsages[c] === action.usage);
      button.textContent = keymapWaiting === action ? 'press a key…'
        : codes.map(keyName).join(', ') || '(none)';
      button.addEventListener('click', () => {
        keymapWaiting = action;
        showKeymap();
      });
      row.insertCell().append(button);
    }
  }
  function setKeys(keys) {
    releaseAll('key:');
    host.keyUsages = keys;
    host.settings.keys = keys;
    saveSettings();
    showKeymap();
  }
  // Caught before anything else sees the key, wherever the focus is.
  window.addEventListener('keydown', (e) => {
    if (!keymapDialog.open || !keymapWaiting) return;  // Escape closes the table, Tab walks it
    e.preventDefault();
    e.stopPropagation();
    if (pageKeys.includes(e.code)) return;
    const keys = {};
    for (const [code, usage] of Object.entries(host.keyUsages)) {
      if (usage !== keymapWaiting.usage && code !== e.code) keys[code] = usage;
    }
    keys[e.code] = keymapWaiting.usage;
    keymapWaiting = null;
    setKeys(keys);
  }, true);
  keymapDialog.addEventListener('close', () => {
    keymapWaiting = null;
    canvas.focus();
  });
  document.getElementById('keys').addEventListener('click', () => {
    releaseAll('key:');
    showKeymap();
    keymapDialog.showModal();
  });
  document.getElementById('keymap-defaults').addEventListener('click', () => {
    keymapWaiting = null;
    setKeys(defaultKeys());
    host.settings.keys = null;
    saveSettings();
  });
  document.getElementById('keymap-close').addEventListener('click', () => keymapDialog.close());

  // The load's progress until the first frame: the runtime reports the data file's download
  // ("Downloading data... (done/total)") and its count of things still to load.
  const loading = document.getElementById('loading');
  const loadingText = document.getElementById('loading-text');
  const loadingBar = document.getElementById('loading-bar');
  function setStatus(text) {
    if (loading.hidden || !text) return;
    const progress = text.match(/\((\d+(?:\.\d+)?)\/(\d+)\)/);
    if (progress) {
      loadingBar.max = Number(progress[2]);
      loadingBar.value = Number(progress[1]);
      const megabytes = (bytes) => (Number(bytes) / 1048576).toFixed(1);
      loadingText.textContent = 'Loading blockbreak… ' + megabytes(progress[1]) + ' of ' +
        megabytes(progress[2]) + ' MB';
    } else {
      loadingText.textContent = text.replace(/\.\.\.$/, '…');
    }
  }
  window.addEventListener('error', (e) => {
    if (!loading.hidden) loadingText.textContent = 'The game could not start: ' + e.message;
  });

  // The service worker keeps the page's files for visits without a network; browsers allow
  // it on https and on this machine's own addresses. Each visit asks the server for a newer
  // page at once (without a network the question fails quietly), so a changed page is kept
  // from this visit on and shown from the next.
  if ('serviceWorker' in navigator && window.isSecureContext) {
    navigator.serviceWorker.register('sw.js')
      .then((registration) => registration.update())
      .catch((e) => host.output.push('service worker: ' + e));
  }

  showTouch();
  fitCanvas();

  return {
    canvas: canvas,
    blockbreakHost: host,
    setStatus: setStatus,
    arguments: (new URLSearchParams(location.search).get('args') || '').split(' ').filter((a) => a),
    preRun: [function () {
      FS.mkdirTree('/play');
      FS.chdir('/play');
      restoreRecord();
      if (document.visibilityState === 'hidden') host.events.push([EVENT_VISIBILITY, 1]);
    }],
    // The game's standard output and error, kept for the page's tests as well.
    print: (text) => { host.output.push(text); console.log(text); },
    printErr: (text) => { host.output.push(text); console.warn(text); },
  };
})();
window.blockbreak = Module.blockbreakHost;
