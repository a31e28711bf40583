// A first visit over a slow phone network (400 ms round trip, 400 kbit/s each way, nothing cached), in
// headless Chromium: the page paints its own loading screen (the game's name on the splash's colour)
// before the program arrives, one progress bar moves forward over the program's loader, the program and
// its data while the program is compiled as it streams in, the bar reaches the end, and the game's first
// frame replaces the screen. A download that fails leaves a clear message with a way to try again.
//
// The times are written to SKARVEL_WEB_ARTEFACTS/first-visit.json. Environment as for game.test.mjs.

import {test} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import {browserTools, artefacts, chromiumPath, gameHooks, startServer, until, webDir, gpuArgs}
  from './harness.mjs';

const kSlow = {offline: false, latency: 400, downloadThroughput: 400000 / 8, uploadThroughput: 400000 / 8};

/// What the loading screen shows now.
const loadingState = (page) => page.evaluate(() => {
  const screen = document.getElementById('loading');
  if (!screen) {
    return null;
  }
  const style = getComputedStyle(screen);
  return {
    visible: style.display !== 'none' && !screen.classList.contains('done'),
    background: style.backgroundColor,
    name: screen.querySelector('.name')?.textContent,
    progress: Number(screen.getAttribute('aria-valuenow')),
    failed: screen.classList.contains('failed'),
    failure: screen.querySelector('.failure')?.innerText || '',
  };
});

test('a first visit shows its progress and its failures', {timeout: 180000}, async (t) => {
  const playwright = await browserTools(t);
  if (!playwright) {
    return;
  }
  assert.ok(fs.existsSync(path.join(webDir, 'index.html')), `no web build in ${webDir}`);
  fs.mkdirSync(artefacts, {recursive: true});
  const server = await startServer(webDir);
  t.after(() => server.child.kill('SIGTERM'));
  const manifest = JSON.parse(fs.readFileSync(path.join(webDir, 'manifest.webmanifest'), 'utf8'));
  const times = {};

  // Each visit in a browser of its own, so that nothing of an earlier one (compiled code) is reused.
  const visit = async (name, conditions, prepare = async () => {}) => {
    const browser = await playwright.chromium.launch({executablePath: chromiumPath, headless: true,
                                                      args: ['--no-sandbox', '--mute-audio', ...gpuArgs]});
    t.after(() => browser.close());
    const context = await browser.newContext({viewport: {width: 412, height: 915}, deviceScaleFactor: 1,
                                              hasTouch: true, isMobile: true, serviceWorkers: 'block'});
    const page = await context.newPage();
    // Counts the program's compilations that read it as it streams in.
    await page.addInitScript(() => {
      const original = WebAssembly.instantiateStreaming;
      window.__streamed = 0;
      WebAssembly.instantiateStreaming = function(...args) {
        window.__streamed++;
        return original.apply(this, args);
      };
    });
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', {cacheDisabled: true});
    if (conditions) {
      await cdp.send('Network.emulateNetworkConditions', conditions);
    }
    await prepare(page);
    const started = Date.now();
    await page.goto(server.url + '/', {waitUntil: 'commit'});
    return {context, page, started};
  };

  for (const [name, conditions] of [['slow', kSlow], ['normal', null]]) {
    const {context, page, started} = await visit(name, conditions);
    const {state} = gameHooks(page);
    const samples = [];
    let firstScreen = null;
    let firstFrame = null;
    await until('the first frame', async () => {
      const now = Date.now() - started;
      const shown = await loadingState(page).catch(() => null);
      if (shown && shown.visible) {
        firstScreen = firstScreen ?? {at: now, ...shown};
        samples.push(shown.progress);
      }
      if ((await state().catch(() => ({}))).scene && shown && !shown.visible) {
        firstFrame = now;
        return true;
      }
      return false;
    }, 90000, 50);
    times[name] = {loadingScreenMs: firstScreen?.at, firstFrameMs: firstFrame};
    assert.ok(firstScreen, `${name}: the loading screen was shown`);
    assert.equal(firstScreen.name, 'SKARVEL');
    const [r, g, b] = manifest.background_color.match(/[0-9a-f]{2}/g).map((h) => parseInt(h, 16));
    assert.equal(firstScreen.background, `rgb(${r}, ${g}, ${b})`, 'the splash colour, not a black canvas');
    for (let i = 1; i < samples.length; ++i) {
      assert.ok(samples[i] >= samples[i - 1], `${name}: the bar never goes back (${samples.join(' ')})`);
    }
    if (name === 'slow') {
      // On the slow line the bar is seen on its way, not only empty and full.
      const between = new Set(samples.filter((p) => p > 0 && p < 100));
      assert.ok(between.size >= 5, `slow: the bar moved in steps: ${[...new Set(samples)].join(' ')}`);
      assert.ok(firstScreen.at < 3000, `slow: the loading screen came after ${firstScreen.at} ms`);
      await page.screenshot({path: path.join(artefacts, 'first-visit-slow-done.png')});
    }
    assert.equal(await page.evaluate(() => window.__streamed), 1, `${name}: compiled while it streamed in`);
    await context.close();
  }

  // A program that cannot be downloaded: the loading screen says so and offers another attempt.
  {
    const {context, page} = await visit('failing', null, (p) => p.route('**/skarvel*.wasm', (route) =>
      route.fulfill({status: 503, body: 'unavailable'})));
    const shown = await until('the failure message', async () => {
      const s = await loadingState(page);
      return s && s.failed ? s : null;
    }, 20000);
    assert.match(shown.failure, /could not be downloaded/);
    assert.match(shown.failure, /503/);
    assert.ok(await page.isVisible('#loading .failure button'), 'a button to try again');
    await page.screenshot({path: path.join(artefacts, 'first-visit-failed.png')});
    await context.close();
  }
  fs.writeFileSync(path.join(artefacts, 'first-visit.json'), JSON.stringify(times, null, 2) + '\n');
  console.log('first visit:', JSON.stringify(times));
});
