// The page's side of the console: the canvas the shown frames go to, the keyboard, game
// controllers and tab visibility queued for the game's thread, Web Audio for the sound devices,
// the game's waits on the browser's timers, and recode.dat kept in the browser's storage.
'use strict';

var Module = (function () {
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  const status = document.getElementById('status');
  const recordKey = 'blockbreak/recode.dat';
  const recordPath = '/play/recode.dat';

  // Keys by KeyboardEvent.code, as USB HID keyboard usages (the controls table's key names).
  const keyUsages = {
    KeyA: 0x04, KeyC: 0x06, KeyE: 0x08, KeyQ: 0x14, KeyS: 0x16, KeyX: 0x1b, KeyZ: 0x1d,
    Enter: 0x28, Escape: 0x29, Backspace: 0x2a, Space: 0x2c,
    ArrowRight: 0x4f, ArrowLeft: 0x50, ArrowDown: 0x51, ArrowUp: 0x52, NumpadEnter: 0x58,
  };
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
  };

  // A fault of the program (an abort, a trap) is kept with its output for the page's tests.
  window.addEventListener('error', (e) => host.output.push('error: ' + e.message));
  window.addEventListener('unhandledrejection', (e) => host.output.push('error: ' + e.reason));

  function queue(event) {
    host.events.push(event);
    // An event ends the game's current wait, so it is seen at once.
    if (host.wakeUp) host.finishWait();
  }

  host.sleep = function (milliseconds, wakeUp) {
    const now = performance.now();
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
    // The page's own keys, as in the desktop window: M mutes, F10 saves a screenshot.
    if ((event.code === 'KeyM' || event.code === 'F10') && !event.repeat && !event.ctrlKey &&
        !event.altKey && !event.metaKey) {
      event.preventDefault();
      if (down) (event.code === 'KeyM' ? toggleMute : saveScreenshot)();
      return;
    }
    const usage = keyUsages[event.code];
    if (usage === undefined) return;
    event.preventDefault();
    if (event.repeat) return;
    queue([EVENT_KEY, usage, down ? 1 : 0]);
    startAudio();
  }
  window.addEventListener('keydown', (e) => onKey(e, true));
  window.addEventListener('keyup', (e) => onKey(e, false));
  // A key held while the page loses the focus would otherwise stay down.
  window.addEventListener('blur', () => {
    for (const usage of Object.values(keyUsages)) host.events.push([EVENT_KEY, usage, 0]);
  });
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
    host.frames++;
  };

  function fitCanvas() {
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
  function toggleMute() {
    host.muted = !host.muted;
    if (host.gain) host.gain.gain.value = host.muted ? 0 : 1;
    muteButton.textContent = host.muted ? 'Unmute' : 'Mute';
  }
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
  // did not wait (frames over its busy time).
  let lastFrames = 0, lastBusy = 0, lastTime = performance.now();
  setInterval(() => {
    const now = performance.now();
    const frames = host.frames - lastFrames, busy = host.busyMs - lastBusy;
    host.fps = frames * 1000 / (now - lastTime);
    host.capacityFps = busy > 0 ? frames * 1000 / busy : 0;
    lastFrames = host.frames;
    lastBusy = host.busyMs;
    lastTime = now;
    status.textContent = host.fps.toFixed(1) + ' fps (' + host.capacityFps.toFixed(0) + ' possible)';
  }, 1000);

  fitCanvas();

  return {
    canvas: canvas,
    blockbreakHost: host,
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
