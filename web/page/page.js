// The page around the player (shader-system.js and its wasm): it writes the demo's files into
// the player's file system before the player starts, shows the start screen with the demo's
// name, plays the soundtrack, whose position is the player's clock, and decodes it for the
// `spectrum` texture. A click starts the demo full window, F asks for full screen, Escape ends
// it. Errors are printed in the console and shown on the page.
'use strict';

(function () {
  const body = document.body;
  const canvas = document.getElementById('canvas');
  const screen = document.getElementById('screen');
  const nameLine = document.getElementById('name');
  const statusLine = document.getElementById('status');
  const messages = document.getElementById('messages');
  const audio = document.getElementById('soundtrack');
  // What the page is doing: loading, ready (waiting for the click), running, ended, failed.
  const page = { state: 'loading', player: 0, samples: false };
  window.demoPage = page;

  function say(text) {
    statusLine.textContent = text;
  }

  function showError(text) {
    messages.hidden = false;
    messages.textContent += (messages.textContent ? '\n' : '') + text;
  }

  function fail(text) {
    page.state = 'failed';
    screen.classList.remove('running');
    body.classList.remove('running');
    say(text);
  }

  function error(text) {
    console.error('[ERROR]: ' + text);
    showError(text);
  }

  function hasWebGL2() {
    try {
      return !!document.createElement('canvas').getContext('webgl2');
    } catch (e) {
      return false;
    }
  }

  if (!hasWebGL2()) {
    error('this browser has no WebGL 2, which the demo needs');
    fail('This browser has no WebGL 2, which this demo needs. Try a current Chrome, Firefox or Safari.');
    return;
  }

  // The demo's files from the page's data, a tar archive (ustar): paths relative to its root,
  // each a plain name. A name that climbs out of the root or is absolute is refused: names are
  // data, never paths of the viewer's machine.
  function unpack(buffer) {
    const bytes = new Uint8Array(buffer);
    const text = (from, length) => {
      let end = from;
      while (end < from + length && bytes[end] !== 0) end++;
      return new TextDecoder().decode(bytes.subarray(from, end));
    };
    const files = [];
    for (let at = 0; at + 512 <= bytes.length;) {
      if (bytes[at] === 0) break; // the two empty blocks that end the archive
      const prefix = text(at + 345, 155);
      const name = (prefix ? prefix + '/' : '') + text(at + 0, 100);
      const size = parseInt(text(at + 124, 12).trim() || '0', 8);
      const type = String.fromCharCode(bytes[at + 156] || 48);
      if (!Number.isFinite(size) || size < 0 || at + 512 + size > bytes.length)
        throw new Error('the demo data is cut short at ' + name);
      const path = name.replace(/^\.\//, '');
      const parts = path.split('/').filter((p) => p !== '' && p !== '.');
      if (path.startsWith('/') || parts.includes('..'))
        throw new Error('the demo data names a file outside the demo: ' + name);
      if (type === '0' && parts.length > 0)
        files.push({ path: parts.join('/'), bytes: bytes.subarray(at + 512, at + 512 + size) });
      at += 512 + Math.ceil(size / 512) * 512;
    }
    return files;
  }

  function install(files) {
    const FS = Module.FS;
    for (const file of files) {
      const parts = ('demo/' + file.path).split('/');
      let dir = '';
      for (const part of parts.slice(0, -1)) {
        dir += '/' + part;
        if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
      }
      FS.writeFile('/' + parts.join('/'), file.bytes);
    }
    FS.chdir('/demo/' + (body.dataset.directory || ''));
  }

  // The soundtrack decoded at its file's own rate (the player's spectrum is made of the file's
  // frames, as on the desktop), as 16-bit interleaved frames for the player.
  async function decodeSoundtrack(bytes) {
    const copy = Module._malloc(bytes.length);
    Module.HEAPU8.set(bytes, copy);
    const fileRate = Module._web_soundtrack_rate(copy, bytes.length);
    Module._free(copy);
    const rate = fileRate || 48000;
    const context = new OfflineAudioContext(1, 1, rate);
    const decoded = await context.decodeAudioData(bytes.slice().buffer);
    const channels = decoded.numberOfChannels;
    const length = decoded.length;
    const data = [];
    for (let c = 0; c < channels; c++) data.push(decoded.getChannelData(c));
    const count = length * channels;
    const pointer = Module._malloc(count * 2);
    const frames = new Int16Array(Module.HEAPU8.buffer, pointer, count);
    for (let i = 0, k = 0; i < length; i++)
      for (let c = 0; c < channels; c++, k++) {
        const v = Math.round(data[c][i] * 32768);
        frames[k] = v > 32767 ? 32767 : v < -32768 ? -32768 : v;
      }
    Module._web_player_samples(page.player, pointer, count, decoded.sampleRate, channels);
    Module._free(pointer);
    page.samples = true;
  }

  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    canvas.height = Math.max(1, Math.round(canvas.clientHeight * ratio));
  }
  window.addEventListener('resize', fitCanvas);
  fitCanvas();

  function mimeOf(path) {
    const types = { ogg: 'audio/ogg', oga: 'audio/ogg', opus: 'audio/ogg', mp3: 'audio/mpeg',
                    wav: 'audio/wav', flac: 'audio/flac' };
    return types[(path.split('.').pop() || '').toLowerCase()] || '';
  }

  async function ready(player, name, music, ending) {
    page.player = player;
    // Once the soundtrack has played to its end: the demo ends, or it plays again from the
    // start (the jump back starts feedback afresh), or the last frame stays.
    audio.loop = ending === 'loop';
    if (ending === 'quit') audio.addEventListener('ended', end);
    if (name) {
      nameLine.textContent = name;
      document.title = name;
    }
    if (music) {
      let bytes;
      try {
        bytes = Module.FS.readFile(music);
      } catch (e) {
        error('music: cannot open ' + music + ': no such file in the demo; running on a silent clock');
      }
      if (bytes) {
        audio.src = URL.createObjectURL(new Blob([bytes], { type: mimeOf(music) }));
        try {
          await decodeSoundtrack(bytes);
        } catch (e) {
          error('music: ' + music + ' does not decode in this browser: ' + e.message);
        }
      }
    }
    page.state = 'ready';
    say('click to start');
  }

  async function start() {
    if (page.state !== 'ready') return;
    page.state = 'starting';
    if (audio.src) {
      try {
        await audio.play();
      } catch (e) {
        page.state = 'ready';
        error('the browser did not let the soundtrack play: ' + e.message);
        say('click to start');
        return;
      }
    }
    screen.classList.add('running');
    body.classList.add('running');
    canvas.focus();
    page.state = 'running';
    Module._web_player_start(page.player);
  }

  function end() {
    if (page.state !== 'running') return;
    audio.pause();
    Module._web_player_end(page.player);
    page.player = 0;
    page.state = 'ended';
    screen.classList.remove('running');
    body.classList.remove('running');
    if (document.fullscreenElement) document.exitFullscreen();
    say('the end — reload the page to watch again');
  }

  screen.addEventListener('click', start);
  window.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') end();
    else if ((event.key === 'f' || event.key === 'F') && page.state === 'running') {
      if (document.fullscreenElement) document.exitFullscreen();
      else document.documentElement.requestFullscreen().catch(() => {});
    }
  });

  // A clock without a soundtrack (none configured, or it did not open) runs from the click.
  let silentStart = null;
  function soundtrackTime() {
    if (audio.src) return audio.currentTime;
    if (silentStart === null) silentStart = performance.now();
    return (performance.now() - silentStart) / 1000;
  }

  // What a check of the page reads: the last frame's picture and time.
  page.picture = function () {
    const w = Module._web_player_width(page.player);
    const h = Module._web_player_height(page.player);
    const pointer = Module._web_player_picture(page.player);
    return { width: w, height: h, rgba: Module.HEAPU8.slice(pointer, pointer + w * h * 4) };
  };
  page.frame = (time) => Module._web_player_frame(page.player, time);
  page.lastTime = () => Module._web_player_last_time(page.player);
  page.frames = () => Module._web_player_frames(page.player);
  page.audio = audio;

  window.Module = {
    canvas: canvas,
    arguments: body.dataset.configuration ? [body.dataset.configuration] : [],
    preRun: [function () {
      Module.addRunDependency('demo data');
      fetch(body.dataset.data)
        .then((response) => {
          if (!response.ok) throw new Error(body.dataset.data + ': ' + response.status + ' ' + response.statusText);
          return response.arrayBuffer();
        })
        .then((buffer) => {
          install(unpack(buffer));
          Module.removeRunDependency('demo data');
        })
        .catch((e) => {
          error('the demo data cannot be read: ' + e.message);
          fail('The demo cannot start.');
        });
    }],
    print: (line) => console.log(line),
    printErr: (line) => {
      console.error(line);
      if (line.startsWith('[ERROR]: ')) showError(line.slice(9));
    },
    soundtrackTime: soundtrackTime,
    demoReady: (player, name, music, ending) => { ready(player, name, music, ending); },
    demoFailed: () => fail('The demo cannot start (the reason is below).'),
  };
})();
