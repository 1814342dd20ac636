// The web page in Debian's Chromium, headless: its frames at fixed times against the Linux
// exporter's (the engine the player runs in release mode) for the example (laid out by make
// web's script, and packed by the release command), a feedback pass and a Shadertoy shader;
// the clock following the soundtrack through play, pause and seek; Escape; the soundtrack's
// end; a shader that OpenGL ES has no form of, and one WebGL 2's compiler refuses, named with
// file and line on the page and in the console; a browser without WebGL 2; demo data that
// names a file outside the demo.
'use strict';

const assert = require('node:assert');
const { test, before, after } = require('node:test');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { serve, launch } = require('./browser.js');

const SOURCE = process.env.SHADER_SYSTEM_SOURCE_DIR || path.resolve(__dirname, '../..');
const WEB_BUILD = process.env.SHADER_SYSTEM_WEB_BUILD || path.join(SOURCE, 'build-web/build');
const EXPORTER = process.env.SHADER_SYSTEM_EXPORTER || path.join(SOURCE, 'build/shader-system-export');
const PACK = process.env.SHADER_SYSTEM_PACK || path.join(SOURCE, 'build/shader-system-pack');
const FIXTURES = path.join(SOURCE, 'tests/web/fixtures');
// Waits are bounds on a state the page reaches, never a pause: generous for a loaded machine.
const LOAD_MS = 60000;

let work;
let browser;
let server;

// Lays out a page in the served folder under `name` with the configuration `configuration` of
// `directory`; see scripts/web-page.
function layOutWith(configuration, name, root, directory, ...files) {
  execFileSync(path.join(SOURCE, 'scripts/web-page'),
               [WEB_BUILD, path.join(work, name), root, directory, configuration, ...files]);
  return server.url + name + '/';
}
const layOut = (...args) => layOutWith('release.json', ...args);

// The page of `directory` as the release command packs it (--web), unzipped in the served
// folder under `name`.
function packed(name, directory) {
  const zip = path.join(work, name + '.zip');
  execFileSync(PACK, [directory, '--web', '-o', zip, '--source', SOURCE], { stdio: ['ignore', 'ignore', 'pipe'] });
  execFileSync('unzip', ['-q', zip, '-d', work]);
  return server.url + name + '/';
}

before(async () => {
  for (const file of ['shader-system.js', 'shader-system.wasm'])
    assert.ok(fs.existsSync(path.join(WEB_BUILD, file)), `${WEB_BUILD}/${file} is missing: run make web`);
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'web-page-test-'));
  server = await serve(work);
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

// A page at `url` with what it printed in the console; resolves once the page is past loading.
async function open(url, viewport = { width: 640, height: 360 }) {
  const page = await browser.newPage({ viewport });
  const consoleLines = [];
  page.on('console', (message) => consoleLines.push(message.text()));
  page.on('pageerror', (error) => consoleLines.push('page error: ' + error.message));
  await page.goto(url);
  await page.waitForFunction(() => window.demoPage && !['loading', 'starting'].includes(window.demoPage.state),
                             null, { timeout: LOAD_MS });
  return { page, consoleLines };
}

// The exporter's frame at `time` (its frames from 0 before it, where passes need them) as
// RGB rows from the top.
function exportedFrame(demoDir, time, width, height) {
  const out = fs.mkdtempSync(path.join(work, 'frames-'));
  execFileSync(EXPORTER, ['release.json', '--frames', out, '--fps', '60', '--from', String(time),
                          '--to', String(time + 1 / 60), '--size', `${width}x${height}`],
               { cwd: demoDir, stdio: ['ignore', 'ignore', 'pipe'] });
  const png = path.join(out, fs.readdirSync(out).filter((f) => f.endsWith('.png')).sort()[0]);
  return execFileSync('convert', [png, '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 28 });
}

// The page's frames drawn by its player at 0, 1/60, ... up to `time`, as the exporter draws
// them, and the last one's picture as RGB rows from the top.
async function pageFrame(page, time) {
  const picture = await page.evaluate((t) => {
    const frames = Math.round(t * 60);
    for (let k = 0; k <= frames; k++) window.demoPage.frame(k === frames ? t : k / 60);
    const p = window.demoPage.picture();
    let text = '';
    for (let i = 0; i < p.rgba.length; i += 0x8000)
      text += String.fromCharCode.apply(null, p.rgba.subarray(i, i + 0x8000));
    return { width: p.width, height: p.height, rgba: btoa(text) };
  }, time);
  const rgba = Buffer.from(picture.rgba, 'base64');
  const rgb = Buffer.alloc(picture.width * picture.height * 3);
  for (let y = 0; y < picture.height; y++)
    for (let x = 0; x < picture.width; x++) {
      const from = ((picture.height - 1 - y) * picture.width + x) * 4;
      rgba.copy(rgb, (y * picture.width + x) * 3, from, from + 3);
    }
  return { width: picture.width, height: picture.height, rgb };
}

// How far two pictures lie apart: the mean difference of a channel, and the share of pixels
// where some channel differs by more than 32 (an edge moved, a texel off), with the worst one.
function compare(a, b, width) {
  let sum = 0, far = 0, worst = { at: '', by: -1 };
  for (let p = 0; p < a.length; p += 3) {
    let most = 0;
    for (let c = 0; c < 3; c++) {
      const d = Math.abs(a[p + c] - b[p + c]);
      sum += d;
      most = Math.max(most, d);
    }
    if (most > 32) far++;
    if (most > worst.by) {
      const pixel = p / 3;
      worst = { at: `(${pixel % width}, ${Math.floor(pixel / width)}): page ${[...a.subarray(p, p + 3)]}, ` +
                    `exporter ${[...b.subarray(p, p + 3)]}`, by: most };
    }
  }
  return { mean: sum / a.length, farShare: far / (a.length / 3), worst: worst.at };
}

const FRAME_CASES = [
  { name: 'the example', root: path.join(SOURCE, 'examples'), directory: 'demo', times: [3.25, 17.5] },
  { name: 'a feedback pass and a Shadertoy picture', root: path.join(SOURCE, 'examples'),
    directory: 'feedback', files: ['feedback', 'demo/music', 'demo/pics'], times: [1.5] },
  { name: 'the example packed by the release command (--web)', packed: 'packed-example',
    root: path.join(SOURCE, 'examples'), directory: 'demo', times: [8.0] },
  { name: 'a Shadertoy shader with an image and the spectrum', root: SOURCE,
    directory: 'tests/web/fixtures/shadertoy',
    files: ['tests/web/fixtures/shadertoy', 'examples/demo/music', 'examples/demo/pics',
            'examples/demo/shaders'],
    times: [2.0, 9.75] },
];

for (const c of FRAME_CASES) {
  test(`the page's frames match the Linux exporter's: ${c.name}`, async () => {
    const url = c.packed ? packed(c.packed, path.join(c.root, c.directory))
                         : layOut(c.directory.replace(/\//g, '_'), c.root, c.directory, ...(c.files || []));
    const { page, consoleLines } = await open(url);
    try {
      assert.strictEqual(await page.evaluate(() => window.demoPage.state), 'ready', consoleLines.join('\n'));
      assert.ok(await page.evaluate(() => window.demoPage.samples), 'the soundtrack was not decoded');
      for (const time of c.times) {
        const seen = await pageFrame(page, time);
        const expected = exportedFrame(path.join(c.root, c.directory), time, seen.width, seen.height);
        assert.strictEqual(seen.rgb.length, expected.length);
        const d = compare(seen.rgb, expected, seen.width);
        const report = `at ${time} s: mean difference ${d.mean.toFixed(3)}, ` +
                       `${(100 * d.farShare).toFixed(3)}% of pixels off by more than 32; worst ${d.worst}`;
        console.log(`${c.name}: ${report}`);
        assert.ok(d.mean < 1.0 && d.farShare < 0.002, report);
      }
    } finally {
      await page.close();
    }
  });
}

// Waits until the page has drawn `more` frames after now; resolves to the last frame's time
// and the soundtrack's position then.
async function framesLater(page, more) {
  const start = await page.evaluate(() => window.demoPage.frames());
  await page.waitForFunction((n) => window.demoPage.frames() >= n, start + more, { timeout: LOAD_MS });
  return page.evaluate(() => ({ frame: window.demoPage.lastTime(), sound: window.demoPage.audio.currentTime,
                                frames: window.demoPage.frames() }));
}

test('the clock is the soundtrack: it advances as the sound plays, stands while it is paused, jumps with a seek; Escape ends the demo', async () => {
  const url = layOut('clock', path.join(SOURCE, 'examples'), 'demo');
  const { page, consoleLines } = await open(url);
  try {
    assert.strictEqual(await page.evaluate(() => window.demoPage.state), 'ready', consoleLines.join('\n'));
    assert.strictEqual(await page.evaluate(() => window.demoPage.frames()), 0, 'frames before the click');
    assert.strictEqual(await page.textContent('#name'), 'tunnel of tiles');
    await page.click('#screen');
    await page.waitForFunction(() => window.demoPage.state === 'running', null, { timeout: LOAD_MS });
    // Playing: the frames' time moves on with the sound's.
    await page.waitForFunction(() => window.demoPage.audio.currentTime > 0.5, null, { timeout: LOAD_MS });
    const a = await framesLater(page, 3);
    const b = await framesLater(page, 30);
    assert.ok(b.frame > a.frame, `the frames' time stood at ${a.frame} while the sound played`);
    assert.ok(Math.abs(b.frame - b.sound) < 0.25, `frame at ${b.frame} s, sound at ${b.sound} s`);
    // Paused: the picture's time stands at the sound's.
    await page.evaluate(() => window.demoPage.audio.pause());
    const paused = await framesLater(page, 3);
    const still = await framesLater(page, 10);
    assert.strictEqual(still.frame, paused.frame, 'the time moved while the sound was paused');
    assert.strictEqual(still.frame, still.sound);
    // A seek while paused and while playing: the next frames are at the new time.
    await page.evaluate(() => { window.demoPage.audio.currentTime = 12; });
    await page.waitForFunction(() => window.demoPage.lastTime() === 12, null, { timeout: LOAD_MS });
    await page.evaluate(() => window.demoPage.audio.play());
    await page.evaluate(() => { window.demoPage.audio.currentTime = 20; });
    await page.waitForFunction(() => window.demoPage.lastTime() >= 20 && window.demoPage.lastTime() < 21,
                               null, { timeout: LOAD_MS });
    // Escape: no frame after it, and the sound stops.
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.demoPage.state === 'ended', null, { timeout: LOAD_MS });
    assert.ok(await page.evaluate(() => window.demoPage.audio.paused));
    assert.strictEqual(await page.evaluate(() => window.demoPage.player), 0);
  } finally {
    await page.close();
  }
});

const ENDING_FILES = ['tests/web/fixtures/ending', 'tests/web/fixtures/shadertoy', 'examples/demo/music',
                      'examples/demo/pics', 'examples/demo/shaders'];

test('once the soundtrack has played to its end, "quit" ends the demo and "loop" plays it again', async () => {
  for (const ending of ['quit', 'loop']) {
    const url = layOutWith(`${ending}.json`, `ending-${ending}`, SOURCE, 'tests/web/fixtures/ending', ...ENDING_FILES);
    const { page, consoleLines } = await open(url);
    try {
      assert.strictEqual(await page.evaluate(() => window.demoPage.state), 'ready', consoleLines.join('\n'));
      await page.click('#screen');
      await page.waitForFunction(() => window.demoPage.state === 'running', null, { timeout: LOAD_MS });
      const length = await page.evaluate(() => window.demoPage.audio.duration);
      await page.evaluate((t) => { window.demoPage.audio.currentTime = t; }, length - 0.3);
      await page.waitForFunction((t) => window.demoPage.lastTime() >= t, length - 0.3, { timeout: LOAD_MS });
      if (ending === 'quit') {
        await page.waitForFunction(() => window.demoPage.state === 'ended', null, { timeout: LOAD_MS });
      } else {
        // Back at the start and going on, still running.
        await page.waitForFunction(() => window.demoPage.lastTime() > 0.1 && window.demoPage.lastTime() < 2,
                                   null, { timeout: LOAD_MS });
        assert.strictEqual(await page.evaluate(() => window.demoPage.state), 'running');
      }
    } finally {
      await page.close();
    }
  }
});

const REFUSAL_CASES = [
  { name: 'a construct GLSL ES has no form of', directory: 'refused',
    line: 'shaders/fragment.glsl:7: double: double precision is not in GLSL ES 3.00; use float' },
  { name: "a shader WebGL 2's compiler refuses", directory: 'webgl-error',
    line: /shaders\/fragment\.glsl:7: .*(cannot convert|int|float)/ },
];

for (const c of REFUSAL_CASES) {
  test(`${c.name} is shown with its file and line on the page and in the console`, async () => {
    const url = layOut(c.directory, FIXTURES, c.directory);
    const { page, consoleLines } = await open(url);
    try {
      assert.strictEqual(await page.evaluate(() => window.demoPage.state), 'failed');
      const shown = await page.textContent('#messages');
      assert.ok(await page.isVisible('#messages'), 'the messages are hidden');
      const matches = (text) => (typeof c.line === 'string' ? text.includes(c.line) : c.line.test(text));
      assert.ok(matches(shown), `the page shows:\n${shown}`);
      assert.ok(consoleLines.some((l) => l.startsWith('[ERROR]: ') && matches(l)),
                `the console has:\n${consoleLines.join('\n')}`);
    } finally {
      await page.close();
    }
  });
}

test('a browser without WebGL 2 is told so plainly', async () => {
  const url = layOut('no-webgl2', path.join(SOURCE, 'examples'), 'demo');
  const plain = await launch(['--disable-webgl2']);
  try {
    const page = await plain.newPage();
    const lines = [];
    page.on('console', (message) => lines.push(message.text()));
    await page.goto(url);
    await page.waitForFunction(() => window.demoPage && window.demoPage.state === 'failed', null, { timeout: LOAD_MS });
    assert.match(await page.textContent('#status'), /no WebGL 2/);
    assert.ok(lines.some((l) => l.includes('[ERROR]: this browser has no WebGL 2')), lines.join('\n'));
  } finally {
    await plain.close();
  }
});

test('demo data that names a file outside the demo is refused before anything runs', async () => {
  const dir = path.join(work, 'escape');
  layOut('escape', path.join(SOURCE, 'examples'), 'demo');
  // The same page whose archive holds "../outside.txt".
  const staging = fs.mkdtempSync(path.join(work, 'staging-'));
  fs.mkdirSync(path.join(staging, 'a'));
  fs.writeFileSync(path.join(staging, 'outside.txt'), 'not the demo\n');
  execFileSync('tar', ['--format=ustar', '-P', '-cf', path.join(dir, 'demo.tar'), '-C', path.join(staging, 'a'),
                       '../outside.txt'], { stdio: 'ignore' });
  const { page, consoleLines } = await open(server.url + 'escape/');
  try {
    assert.strictEqual(await page.evaluate(() => window.demoPage.state), 'failed');
    assert.match(await page.textContent('#messages'), /outside the demo: \.\.\/outside\.txt/);
    assert.ok(consoleLines.some((l) => l.startsWith('[ERROR]: the demo data cannot be read')));
  } finally {
    await page.close();
  }
});
