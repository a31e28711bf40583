// How frames reach the canvas, in headless Chromium: through WebGL 2, where a frame uploads only what
// changed (never the whole framebuffer once the menu is up, nothing at all on a frame that changed
// nothing); and through the 2D canvas on a browser without WebGL, said once in the log, with the game
// shown and playing all the same.
// Environment as for game.test.mjs. Without Chromium or playwright-core the test is skipped.

import {test} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {browserTools, artefacts, chromiumPath, gameHooks, gpuArgs, startServer, until, webDir}
  from './harness.mjs';

// Records the pixels each animation frame hands to WebGL (texImage2D and texSubImage2D, by area).
const recordUploads = () => {
  window.__uploads = [];
  let current = null;
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (cb) => raf((t) => {
    current = {pixels: 0, calls: 0};
    cb(t);
    window.__uploads.push(current);
  });
  const proto = WebGL2RenderingContext.prototype;
  for (const name of ['texImage2D', 'texSubImage2D']) {
    const original = proto[name];
    proto[name] = function(...args) {
      if (current) {
        current.calls++;
        current.pixels += name === 'texImage2D' ? args[3] * args[4] : args[4] * args[5];
      }
      return original.apply(this, args);
    };
  }
};

async function withBrowser(t, body) {
  const playwright = await browserTools(t);
  if (!playwright) {
    return;
  }
  fs.mkdirSync(artefacts, {recursive: true});
  const server = await startServer(webDir);
  t.after(() => server.child.kill('SIGTERM'));
  const browser = await playwright.chromium.launch({executablePath: chromiumPath, headless: true,
                                                    args: ['--no-sandbox', '--mute-audio', ...gpuArgs]});
  t.after(() => browser.close());
  const context = await browser.newContext({viewport: {width: 450, height: 800}, deviceScaleFactor: 1});
  await context.addInitScript(() => localStorage.setItem('skarvel.pref.isPrivacyPolicy', 'i:2'));
  await body(context, server.url);
}

test('WebGL uploads what changed and nothing on a frame that changed nothing', {timeout: 120000}, async (t) => {
  await withBrowser(t, async (context, url) => {
    await context.addInitScript(recordUploads);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    const {state, object} = gameHooks(page);
    await page.goto(url + '/?set=web.seed=1');
    await until('the program to start', async () => (await state()).scene, 20000);
    await until('the menu', async () => (await object('StartButton'))?.active, 20000);
    const s = await state();
    assert.equal(s.present, 'webgl2');
    const full = s.screen[0] * s.screen[1];
    assert.ok((await page.evaluate(() => window.__uploads)).some((u) => u.pixels === full),
              'the first frame is uploaded whole');
    await page.waitForTimeout(1500); // the menu's buttons have slid in
    await page.evaluate(() => { window.__uploads = []; });
    await page.waitForTimeout(2000);
    const menu = await page.evaluate(() => window.__uploads);
    assert.ok(menu.length > 30, `animation frames ran: ${menu.length}`);
    const worst = Math.max(...menu.map((u) => u.pixels));
    assert.ok(worst < full / 2, `the menu uploads its changes only (at most ${worst} of ${full} pixels a frame)`);
    // The game runs 60 frames a second whatever the display: on a faster display a callback without a
    // game frame uploads nothing. At 60 Hz every callback runs a game frame, and the Start button's
    // pulse changes each one, so there is nothing to check there.
    if (menu.length > 2 * 60 * 1.15) {
      assert.ok(menu.some((u) => u.calls === 0), `some of ${menu.length} callbacks upload nothing`);
    }
    await page.screenshot({path: path.join(artefacts, 'present-webgl-menu.png')});
    assert.deepEqual(errors, []);
  });
});

test('without WebGL the 2D canvas shows the game, said once in the log', {timeout: 120000}, async (t) => {
  await withBrowser(t, async (context, url) => {
    await context.addInitScript(() => {
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function(kind, ...rest) {
        return /webgl/.test(kind) ? null : getContext.call(this, kind, ...rest);
      };
    });
    const page = await context.newPage();
    const log = [];
    page.on('console', (m) => log.push(m.text()));
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    const {state, object} = gameHooks(page);
    await page.goto(url + '/?set=web.seed=1');
    await until('the program to start', async () => (await state()).scene, 20000);
    await until('the menu', async () => (await object('StartButton'))?.active, 20000);
    assert.equal((await state()).present, 'canvas2d');
    assert.equal(log.filter((l) => l.includes('WebGL is not available')).length, 1, log.join('\n'));
    // The game's frames are on the canvas: its middle is not the page's black.
    const middle = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      const p = c.getContext('2d').getImageData(c.width >> 1, c.height >> 1, 1, 1).data;
      return [p[0], p[1], p[2], p[3]];
    });
    assert.equal(middle[3], 255, 'opaque');
    assert.ok(middle[0] + middle[1] + middle[2] > 0, `the game is drawn: ${middle}`);
    await page.screenshot({path: path.join(artefacts, 'present-canvas2d-menu.png')});
    assert.deepEqual(errors, []);
  });
});
