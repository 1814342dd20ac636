// The web page's costs against its goals: the time per frame of the player's page in headless
// Chromium against a bare WebGL 2 page drawing the example's own shaders with the same inputs
// (bare.html), both drawing a run of frames at 1/60 s steps and reading the last picture back
// once so that every frame is finished; and the page's download (page, script, wasm, data)
// against the demo's own files. Run by scripts/run-benchmarks after `make web`.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { serve, launch } = require('../../tests/web/browser.js');

const SOURCE = path.resolve(__dirname, '../..');
const WEB_BUILD = process.env.SHADER_SYSTEM_WEB_BUILD || path.join(SOURCE, 'build-web/build');
const FRAMES = Number(process.env.FRAMES || 90);
const ROUNDS = Number(process.env.ROUNDS || 7);

// Milliseconds per frame of one run of FRAMES frames from `from` seconds on, the last one read
// back so that all of them are finished.
async function timePerFrame(page, drawName, finishName, from) {
  return page.evaluate(({ frames, from, drawName, finishName }) => {
    const [drawObject, drawCall] = drawName.split('.');
    const [finishObject, finishCall] = finishName.split('.');
    const draw = (t) => window[drawObject][drawCall](t);
    const finish = () => window[finishObject][finishCall]();
    const start = performance.now();
    for (let k = 0; k < frames; k++) draw(from + k / 60);
    finish();
    return (performance.now() - start) / frames;
  }, { frames: FRAMES, from, drawName, finishName });
}

(async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'web-bench-'));
  execFileSync(path.join(SOURCE, 'scripts/web-page'),
               [WEB_BUILD, path.join(work, 'page'), path.join(SOURCE, 'examples'), 'demo', 'release.json']);
  fs.copyFileSync(path.join(__dirname, 'bare.html'), path.join(work, 'bare.html'));
  fs.symlinkSync(path.join(SOURCE, 'examples'), path.join(work, 'examples'));
  const server = await serve(work);
  const browser = await launch();
  try {
    const viewport = { width: 1280, height: 720 };
    const page = await browser.newPage({ viewport });
    await page.goto(server.url + 'page/');
    await page.waitForFunction(() => window.demoPage && window.demoPage.state === 'ready', null, { timeout: 120000 });
    const bare = await browser.newPage({ viewport });
    await bare.goto(server.url + 'bare.html?demo=examples/demo');
    await bare.waitForFunction(() => window.bare || window.bareError, null, { timeout: 120000 });
    const error = await bare.evaluate(() => window.bareError);
    if (error) throw new Error('the bare page failed: ' + error);
    // Runs of the two taken in turn, so a busy spell of the machine falls on both alike; the
    // best run of each counts. The first run of each warms it up.
    let playerMs = Infinity, bareMs = Infinity;
    for (let round = 0; round <= ROUNDS; round++) {
      const p = await timePerFrame(page, 'demoPage.frame', 'demoPage.picture', 2.0 + round);
      const b = await timePerFrame(bare, 'bare.frame', 'bare.finish', 2.0 + round);
      if (round > 0) {
        playerMs = Math.min(playerMs, p);
        bareMs = Math.min(bareMs, b);
      }
    }
    await page.close();
    await bare.close();

    const ratio = playerMs / bareMs;
    console.log(`frame time: player's page ${playerMs.toFixed(2)} ms, bare WebGL 2 page ${bareMs.toFixed(2)} ms, ` +
                `ratio ${ratio.toFixed(3)} (goal: at most 1.10) ${ratio <= 1.1 ? 'met' : 'MISSED'}`);

    const size = (f) => fs.statSync(path.join(work, 'page', f)).size;
    const download = ['index.html', 'page.js', 'shader-system.js', 'shader-system.wasm', 'demo.tar']
      .reduce((sum, f) => sum + size(f), 0);
    const listed = execFileSync('tar', ['-tvf', path.join(work, 'page/demo.tar')]).toString().trim().split('\n');
    const data = listed.filter((l) => l.startsWith('-')).reduce((sum, l) => sum + Number(l.split(/\s+/)[2]), 0);
    const over = download - data;
    console.log(`download: ${download} bytes (script ${size('shader-system.js')}, wasm ${size('shader-system.wasm')}, ` +
                `page ${size('index.html') + size('page.js')}, data ${size('demo.tar')}); the demo's files ${data} bytes; ` +
                `${(over / 1048576).toFixed(3)} MiB more (goal: at most 2 MiB) ${over <= 2 * 1048576 ? 'met' : 'MISSED'}`);
  } finally {
    await browser.close();
    await server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
})().catch((e) => { console.error(e); process.exit(1); });
