// The page's two programs, in headless Chromium: served cross-origin isolated, the page loads the one
// that draws each frame's bands on worker threads; served without those headers (an older server), the
// single-threaded one, which plays all the same. Both draw the same pixels: the frames they show at the
// same game frame have the same hash.
// Environment as for game.test.mjs. Without Chromium or playwright-core the test is skipped.

import {test} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {browserTools, artefacts, chromiumPath, gameHooks, gpuArgs, startServer, until, webDir}
  from './harness.mjs';

// A 1080x2400 phone (360x800 at 3 device pixels a CSS pixel), a fixed road, no ad server, and one game
// frame drawn at every animation frame (however slow the machine), so both pages draw every frame.
const kAddress = '/?set=web.seed=1&set=web.max-height=2400&set=adconfig.base-url=http://127.0.0.1:9' +
                 '&set=web.frame-step=0.0166667';

async function openGame(browser, url) {
  const context = await browser.newContext({viewport: {width: 360, height: 800}, deviceScaleFactor: 3,
                                            hasTouch: true});
  await context.addInitScript(() => localStorage.setItem('skarvel.pref.isPrivacyPolicy', 'i:2'));
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const hooks = gameHooks(page);
  await page.goto(url + kAddress);
  return {context, page, errors, ...hooks};
}

// The hash of the frame on the canvas, by game frame, sampled between animation frames while the game
// goes through frames [from, to).
async function frameHashes(page, from, to) {
  return page.evaluate(async ([first, end]) => {
    const seen = {};
    for (;;) {
      const f = JSON.parse(Module.ccall('skarvel_debug_frame', 'string'));
      if (f && f.frame >= end) return seen;
      if (f && f.frame >= first) seen[f.frame] = `${f.width}x${f.height} ${f.hash}`;
      await new Promise((r) => setTimeout(r, 5 + Math.random() * 20));
    }
  }, [from, to]);
}

test('isolated, the page draws on worker threads, and the same pixels as the single-threaded program',
     {timeout: 180000}, async (t) => {
  const playwright = await browserTools(t);
  if (!playwright) {
    return;
  }
  fs.mkdirSync(artefacts, {recursive: true});
  const isolated = await startServer(webDir);
  t.after(() => isolated.child.kill('SIGTERM'));
  const plain = await startServer(webDir, ['--no-isolation']);
  t.after(() => plain.child.kill('SIGTERM'));
  const browser = await playwright.chromium.launch({executablePath: chromiumPath, headless: true,
                                                    args: ['--no-sandbox', '--mute-audio', ...gpuArgs]});
  t.after(() => browser.close());

  const threaded = await openGame(browser, isolated.url);
  const single = await openGame(browser, plain.url);
  const programOf = (game) => game.page.evaluate(() => ({
    isolated: self.crossOriginIsolated,
    loaded: [...new Set(performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname))]
      .filter((p) => /\/skarvel[^/]*\.(js|wasm)$/.test(p)).sort(),
  }));
  for (const game of [threaded, single]) {
    await until('the program to start', async () => (await game.state()).scene, 30000);
    await until('the menu', async () => (await game.object('StartButton'))?.active, 30000);
  }
  // The same 240 game frames of the menu in both (the page that started later catches up).
  const from = Math.max((await threaded.state()).frame, (await single.state()).frame) + 30;
  const [hashesThreaded, hashesSingle] = await Promise.all([frameHashes(threaded.page, from, from + 240),
                                                             frameHashes(single.page, from, from + 240)]);

  const t1 = await programOf(threaded);
  assert.equal(t1.isolated, true, 'the page is cross-origin isolated');
  assert.deepEqual(t1.loaded, ['/skarvel-threads.js', '/skarvel-threads.wasm', '/skarvel-threads.worker.js']);
  const threadedState = await threaded.state();
  assert.ok(threadedState.threads > 1, `drawn on ${threadedState.threads} thread(s)`);
  assert.deepEqual(threadedState.screen, [1080, 2400]);

  const s1 = await programOf(single);
  assert.equal(s1.isolated, false);
  assert.deepEqual(s1.loaded, ['/skarvel.js', '/skarvel.wasm']);
  const singleState = await single.state();
  assert.equal(singleState.threads, 1);
  assert.deepEqual(singleState.screen, [1080, 2400]);

  const common = Object.keys(hashesThreaded).filter((f) => f in hashesSingle);
  assert.ok(common.length >= 10, `only ${common.length} game frames seen by both pages`);
  const differing = common.filter((f) => hashesThreaded[f] !== hashesSingle[f]);
  assert.deepEqual(differing, [], 'frames that differ between the two programs');

  // Both play a run (the threaded one's workers keep up with the page's frames).
  for (const game of [threaded, single]) {
    await game.tap('StartButton');
    await game.tilt(0, 6, 7.9);
  }
  for (const game of [threaded, single]) {
    const start = (await game.state()).frame;
    await until('the run to go on', async () => (await game.state()).frame > start + 240, 30000);
    assert.deepEqual(game.errors, []);
  }
  await threaded.page.screenshot({path: `${artefacts}/threads-run.png`});
});
