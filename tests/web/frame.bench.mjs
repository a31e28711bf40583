// Benchmark of the browser build's whole frame callback, in headless Chromium on this machine: every
// animation-frame callback of the page is timed from outside (requestAnimationFrame wrapped before the
// page's scripts run), on the menu, during a run and on the game-over screen once it is still, at
// 720x1280, at 1080x2400 (a 360x800 phone at 3 device pixels per CSS pixel) and on that phone at the
// default web.max-height (576x1280). Beside it, in the same
// browser and run, two baselines of the same size: a callback that only uploads one framebuffer as a
// WebGL texture and draws it, and one that only copies one framebuffer in memory. The game is measured
// with both of the page's programs, one after the other: the single-threaded one (the page served
// without cross-origin isolation) and the one that draws on worker threads (served isolated).
//
//   node tests/web/frame.bench.mjs [--frames N] [--sizes 720x1280,1080x2400,1080x2400/1280] [--json FILE] [--profile]
//                                  [--program single|threads] [--set name=value ...]
//
// --profile writes the main thread's profile of each run (frame-bench-<size>-<program>.cpuprofile) and
// prints where it spent its time.
//
// Environment as for the browser tests (SKARVEL_WEB_DIR, SKARVEL_ADCONFIG_SERVER, CHROMIUM). The times
// are the main thread's: what the GPU process does with an upload afterwards is not in them.

import fs from 'node:fs';
import path from 'node:path';
import {artefacts, chromiumPath, gameHooks, loadPlaywright, serverProgram, startServer, until, webDir}
  from './harness.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 && at + 1 < args.length ? args[at + 1] : fallback;
};
const kFrames = Number(option('--frames', '300'));
// WxH: a phone of that many device pixels, drawn at them (web.max-height=H); WxH/M: the same phone with
// web.max-height=M (1280 is the default, so a 1080x2400 phone draws at 576x1280).
const sizes = option('--sizes', '720x1280,1080x2400,1080x2400/1280').split(',').map((s) => {
  const [screen, maxHeight] = s.split('/');
  const [width, height] = screen.split('x').map(Number);
  return [width, height, Number(maxHeight || height)];
});
const profile = args.includes('--profile');
const only = option('--program', null); // "single" or "threads": that program only
// --set name=value (repeatable): more settings for the game's page, e.g. --set render.threads=2.
const extraSettings = args.flatMap((a, i) => (a === '--set' && i + 1 < args.length ? [args[i + 1]] : []))
  .map((pair) => '&set=' + encodeURIComponent(pair)).join('');
const jsonOut = option('--json', path.join(artefacts, 'frame-bench.json'));

// Times every animation-frame callback; window.__frameTimes collects them while window.__timing is set.
const timeCallbacks = () => {
  const raf = window.requestAnimationFrame.bind(window);
  window.__frameTimes = [];
  window.__timing = false;
  window.requestAnimationFrame = (callback) => raf((when) => {
    const t0 = performance.now();
    try {
      callback(when);
    } finally {
      if (window.__timing) {
        window.__frameTimes.push(performance.now() - t0);
      }
    }
  });
};

function stats(times) {
  const v = [...times].sort((a, b) => a - b);
  const at = (q) => v[Math.min(v.length - 1, Math.floor(q * v.length))];
  return {frames: v.length, median: at(0.5), p99: at(0.99), worst: v[v.length - 1]};
}

// The functions the sampling profiler found the main thread in most, by self time.
function printTop(p) {
  const self = new Map();
  const byId = new Map(p.nodes.map((n) => [n.id, n]));
  const dt = p.timeDeltas;
  let total = 0;
  p.samples.forEach((id, i) => {
    const n = byId.get(id);
    const name = `${n.callFrame.functionName || '(anonymous)'} ${n.callFrame.url.split('/').pop()}`;
    self.set(name, (self.get(name) || 0) + dt[i]);
    total += dt[i];
  });
  [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 25)
    .forEach(([name, us]) => console.log(`${(100 * us / total).toFixed(1).padStart(5)}%  ${name}`));
}

async function collect(page, frames) {
  await page.evaluate(() => { window.__frameTimes = []; window.__timing = true; });
  await until(`${frames} frames`, () => page.evaluate((n) => window.__frameTimes.length >= n, frames),
              frames * 100 + 10000, 200);
  return stats(await page.evaluate(() => { window.__timing = false; return window.__frameTimes.slice(); }));
}

// The baselines: one framebuffer of the size, uploaded as a texture and drawn, or copied.
async function baseline(context, width, height, kind, frames) {
  const page = await context.newPage();
  await page.setContent('<canvas id="canvas"></canvas>');
  await page.evaluate(([w, h, what]) => {
    const canvas = document.getElementById('canvas');
    canvas.width = w;
    canvas.height = h;
    const pixels = new Uint8Array(w * h * 4);
    for (let i = 0; i < pixels.length; i += 4093) pixels[i] = i & 255;
    let step;
    if (what === 'upload') {
      const gl = canvas.getContext('webgl2', {alpha: false, antialias: false, depth: false});
      const tex = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, tex);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, w, h, 0, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      const fb = gl.createFramebuffer();
      gl.bindFramebuffer(gl.READ_FRAMEBUFFER, fb);
      gl.framebufferTexture2D(gl.READ_FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, tex, 0);
      step = () => {
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
        gl.blitFramebuffer(0, 0, w, h, 0, 0, w, h, gl.COLOR_BUFFER_BIT, gl.NEAREST);
      };
    } else {
      const copy = new Uint8Array(pixels.length);
      step = () => { pixels[0]++; copy.set(pixels); };
    }
    const loop = () => { step(); requestAnimationFrame(loop); };
    requestAnimationFrame(loop);
  }, [width, height, kind]);
  const result = await collect(page, frames);
  await page.close();
  return result;
}

// The canvas the page lays out on a phone of width x height: its pixels, or as many as fit under
// web.max-height; labelled "576x1280 (1080x2400)" when they are fewer.
const drawnSize = (width, height, maxHeight) =>
  maxHeight < height ? [Math.round(width * maxHeight / height), maxHeight] : [width, height];
const sizeLabel = (width, height, maxHeight) =>
  drawnSize(width, height, maxHeight).join('x') + (maxHeight < height ? ` (${width}x${height})` : '');

// The game's frames on the menu, during a run and on the still game-over screen, from `url` (the
// program the page picks there), as rows labelled with `program`.
async function playGame(context, url, width, height, maxHeight, program, rows) {
  const drawn = drawnSize(width, height, maxHeight);
  const size = sizeLabel(width, height, maxHeight);
  const file = sizeLabel(width, height, maxHeight).replace(/ \((\S+)\)/, '-on-$1');
  const tag = (what) => `${program}: ${what}`;
  const page = await context.newPage();
  const {state, object, tap, tilt} = gameHooks(page);
  await page.goto(`${url}/?set=web.max-height=${maxHeight}&set=unitsdk.show=completed` +
                  '&set=unitsdk.duration=0.5&set=adconfig.base-url=http://127.0.0.1:9&set=web.seed=1' + extraSettings);
  await until('the program to start', async () => (await state()).scene, 30000);
  await until('the menu', async () => (await object('StartButton'))?.active, 30000);
  const screen = (await state()).screen;
  if (screen[0] !== drawn[0] || screen[1] !== drawn[1]) {
    throw new Error(`the canvas is ${screen.join('x')}, not ${size}`);
  }
  await page.waitForTimeout(1500);
  rows.push({size, what: tag('menu'), ...await collect(page, kFrames)});
  await tap('StartButton');
  await tilt(0, 6, 7.9);
  await page.waitForTimeout(4000); // the count-down
  const cdp = profile ? await context.newCDPSession(page) : null;
  if (cdp) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', {interval: 100});
    await cdp.send('Profiler.start');
  }
  const before = await state();
  // The run's frames until kFrames or the run ends (the last second before the game-over screen
  // is left out, being its opening).
  await page.evaluate(() => { window.__frameTimes = []; window.__timing = true; });
  await until('the run\'s frames', async () => (await page.evaluate(() => window.__frameTimes.length)) >= kFrames ||
                                         (await object('GameOverMenu'))?.active, kFrames * 100 + 10000, 200);
  const ended = !!(await object('GameOverMenu'))?.active;
  const times = await page.evaluate(() => { window.__timing = false; return window.__frameTimes.slice(); });
  const run = stats(ended ? times.slice(0, Math.max(1, times.length - 60)) : times);
  await page.screenshot({path: path.join(artefacts, `frame-bench-${file}-${program}-run.png`)});
  if (cdp) {
    const {profile: p} = await cdp.send('Profiler.stop');
    fs.writeFileSync(path.join(artefacts, `frame-bench-${file}-${program}.cpuprofile`), JSON.stringify(p));
    console.log(`profile of the ${program} program at ${size}:`);
    printTop(p);
  }
  const during = await state();
  // A run that was paused or ended while it was timed is not a run's frames.
  const ran = !during.paused && !before.paused && run.frames >= 60;
  rows.push({size, what: tag(ran ? 'run' : 'run (paused or too short)'), threads: during.threads, ...run,
             stepMedianMs: during.stepMedianMs, presentMedianMs: during.presentMedianMs});
  await tilt(-9, 2, 3);
  const over = await until('the game-over screen', async () => (await object('GameOverMenu'))?.active, 90000, 250)
    .then(() => true, () => false);
  if (over) {
    await until('the interstitial to close', async () => !(await state()).paused, 15000);
    await page.waitForTimeout(3000); // the score counts up, then the screen is still
    rows.push({size, what: tag('game over, still'), ...await collect(page, kFrames)});
  }
  await page.screenshot({path: path.join(artefacts, `frame-bench-${file}-${program}.png`)});
  // The program's memory once it has played a run (what a fixed-size heap would have to hold).
  const heapMb = await page.evaluate(() => (Module.HEAPU8 ? Module.HEAPU8.buffer.byteLength / 1048576 : null));
  rows.push({size, what: tag(`memory after a run: ${heapMb} MB`)});
  return page;
}

async function main() {
  const playwright = await loadPlaywright();
  if (!playwright || !fs.existsSync(chromiumPath) || !serverProgram) {
    console.error('frame bench: needs playwright-core (npm ci in tests/web), Chromium and adconfig-server');
    process.exit(2);
  }
  fs.mkdirSync(artefacts, {recursive: true});
  // The same build from two servers: cross-origin isolated (the page picks the threaded program) and
  // without those headers (the single-threaded one), measured one after the other at each size.
  const isolated = await startServer(webDir);
  const plain = await startServer(webDir, ['--no-isolation']);
  const programs = [['single', plain], ['threads', isolated]].filter(([p]) => only === null || only === p);
  const browser = await playwright.chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    // Chromium's own headless set-up (not the tests' gpuArgs): its upload path is the one that keeps a
    // full-frame upload near the cost of a copy.
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--mute-audio'],
  });
  const rows = [];
  try {
    for (const [width, height, maxHeight] of sizes) {
      const dpr = width > 720 ? 3 : 1;
      const context = await browser.newContext({viewport: {width: width / dpr, height: height / dpr},
                                                deviceScaleFactor: dpr, hasTouch: true});
      await context.addInitScript(timeCallbacks);
      // The consent given before: the page goes straight to the menu.
      await context.addInitScript(() => localStorage.setItem('skarvel.pref.isPrivacyPolicy', 'i:2'));
      const size = sizeLabel(width, height, maxHeight);
      const [w, h] = drawnSize(width, height, maxHeight);
      rows.push({size, what: 'baseline: copy one framebuffer', ...await baseline(context, w, h, 'copy', kFrames)});
      rows.push({size, what: 'baseline: upload one framebuffer', ...await baseline(context, w, h, 'upload', kFrames)});

      for (const [program, server] of programs) {
        const page = await playGame(context, server.url, width, height, maxHeight, program, rows);
        await page.close();
      }
      await context.close();
    }
  } finally {
    await browser.close();
    isolated.child.kill('SIGTERM');
    plain.child.kill('SIGTERM');
  }
  const ms = (v) => (v === undefined ? '' : v.toFixed(2));
  console.log(`frame callback, ms (${kFrames} frames each; headless Chromium ${browser.version?.() ?? ''})`);
  console.log('size                   what                               median    p99  worst  step  present  frames threads');
  for (const r of rows) {
    console.log(`${r.size.padEnd(22)} ${r.what.padEnd(34)} ${ms(r.median).padStart(6)} ${ms(r.p99).padStart(6)} ` +
                `${ms(r.worst).padStart(6)} ${ms(r.stepMedianMs).padStart(5)} ${ms(r.presentMedianMs).padStart(8)} ${String(r.frames ?? '').padStart(7)} ${String(r.threads ?? '').padStart(7)}`);
  }
  fs.writeFileSync(jsonOut, JSON.stringify({webDir, frames: kFrames, rows}, null, 2));
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
