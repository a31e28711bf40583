// The browser build end to end, in headless Chromium driven by Playwright: the page loads from the
// development ad configuration server, the splash passes, a tap on Start begins the run, device-motion
// events steer the car both ways and so does an arrow key, the run ends on the game-over screen, the best score is in
// localStorage, the three configuration posts reached the server with their seven fields, and Exit ends
// the game on a page that starts it again. The screen wake lock is held from the start button to the game
// over, and let go while the page is hidden.
//
// The page's read-only debug hook (skarvel_debug_state, skarvel_debug_object) tells the scene, the
// objects' positions and where the camera shows them, so nothing is guessed from pixels.
//
// Environment: SKARVEL_WEB_DIR (the web build, default build/web/app/web), SKARVEL_ADCONFIG_SERVER (the
// server program, default build/debug/... or build/release/...), CHROMIUM (default /usr/bin/chromium),
// SKARVEL_WEB_ARTEFACTS (screenshots and the measurements, default build/web/test-artefacts).
// Without Chromium or playwright-core the test is skipped with the reason.

import {test} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import {browserTools, artefacts, chromiumPath, gameHooks, startServer, tapResume, until, webDir, gpuArgs}
  from './harness.mjs';

const kPageBudgetBytes = 1.5 * 1024 * 1024;
const kFrameStepBudgetMs = 4;
const identityFields = ['id', 'AppId', 'appver', 'osver', 'model', 'appname', 'language'];

/// Reads a configuration post's fields back from the server's log line (values are quoted there).
function postedFields(line) {
  const names = [];
  const re = / ([A-Za-z]+)="((?:[^"\\]|\\.)*)"/g;
  let m;
  while ((m = re.exec(line)) !== null) {
    names.push([m[1], m[2]]);
  }
  return names;
}

test('the game runs in headless Chromium', {timeout: 180000}, async (t) => {
  const playwright = await browserTools(t);
  if (!playwright) {
    return;
  }
  for (const file of ['index.html', 'skarvel.js', 'skarvel.wasm', 'skarvel.data']) {
    assert.ok(fs.existsSync(path.join(webDir, file)), `the web build lacks ${file} in ${webDir}`);
  }
  fs.mkdirSync(artefacts, {recursive: true});

  // The page's size as it travels gzip-compressed.
  const sizes = {};
  for (const file of ['index.html', 'skarvel.js', 'skarvel.wasm', 'skarvel.data']) {
    const bytes = fs.readFileSync(path.join(webDir, file));
    sizes[file] = {raw: bytes.length, gzip: zlib.gzipSync(bytes, {level: 9}).length};
  }
  const gzipTotal = Object.values(sizes).reduce((sum, s) => sum + s.gzip, 0);

  const server = await startServer(webDir, ['--devpage', 'https://example.invalid/developer']);
  t.after(() => server.child.kill('SIGTERM'));
  const browser = await playwright.chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--mute-audio', ...gpuArgs],
  });
  t.after(() => browser.close());
  const context = await browser.newContext({viewport: {width: 720, height: 1280}, deviceScaleFactor: 1,
                                            hasTouch: true});
  // The screen wake lock, recorded: Chromium has none without a real screen behind it.
  await context.addInitScript(() => {
    window.__wakeLog = [];
    const newLock = () => {
      const lock = new EventTarget();
      lock.type = 'screen';
      lock.released = false;
      lock.release = async () => {
        if (!lock.released) {
          lock.released = true;
          window.__wakeLog.push('release');
          lock.dispatchEvent(new Event('release'));
        }
      };
      return lock;
    };
    Object.defineProperty(navigator, 'wakeLock', {
      configurable: true,
      value: {request: async (type) => { window.__wakeLog.push('request ' + type); return newLock(); }},
    });
  });
  const wakeLog = () => page.evaluate(() => window.__wakeLog.slice());
  const setShown = (shown) => page.evaluate((visible) => {
    Object.defineProperty(document, 'visibilityState', {configurable: true,
                                                        get: () => (visible ? 'visible' : 'hidden')});
    document.dispatchEvent(new Event('visibilitychange'));
  }, shown);
  const page = await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  const deviceLog = []; // the engine's device log goes to the console
  page.on('console', (m) => deviceLog.push(m.text()));
  const transferred = {};
  page.on('response', async (response) => {
    try {
      const body = await response.body();
      transferred[new URL(response.url()).pathname] = body.length;
    } catch (e) {
      // Bodies of posts answered after the page went away are not needed.
    }
  });

  const {state, object, tap, tilt} = gameHooks(page);

  // First launch: the splash shows the consent dialog; accepting it hands over to the game. The test
  // ads close by themselves after half a second (the ad SDK sandbox's settings, set in the address).
  const address = server.url + '/?set=unitsdk.show=completed&set=unitsdk.duration=0.5' +
                  '&set=adconfig.base-url=http://127.0.0.1:9';
  await page.goto(address);
  await until('the program to start', async () => (await state()).scene, 20000);
  const first = await state();
  assert.equal(first.scene, 'Splash');
  assert.deepEqual(first.screen, [720, 1280], 'the canvas fills the 720x1280 portrait window');
  await until('the consent dialog', async () => (await object('privacy_policy_prompt'))?.active, 10000);
  await page.screenshot({path: path.join(artefacts, 'consent.png')});
  await tap('acceptBtn');
  await until('the splash to hand over to the game', async () => (await state()).scene === 'Tarrowind', 15000);
  assert.equal(await page.evaluate(() => localStorage.getItem('skarvel.pref.isPrivacyPolicy')), 'i:2',
               'the consent is kept in localStorage');

  // A later visit reads it back: no dialog, straight on to the game.
  await page.reload();
  await until('the program to start again', async () => (await state()).scene, 20000);
  await until('the game without the dialog', async () => (await state()).scene === 'Tarrowind', 15000);
  await until('the start button', async () => (await object('StartButton'))?.active, 10000);
  await page.waitForTimeout(500);
  await page.screenshot({path: path.join(artefacts, 'menu.png')});

  assert.deepEqual(await wakeLog(), [], 'no wake lock on the menu');
  await tap('StartButton');
  await until('the wake lock for the run', async () => (await wakeLog()).at(-1) === 'request screen', 5000);
  // Hidden, the page lets the lock go; shown again, it asks for it again.
  await setShown(false);
  await until('the lock let go while hidden', async () => (await wakeLog()).at(-1) === 'release', 5000);
  await setShown(true);
  await until('the lock again once shown', async () => (await wakeLog()).at(-1) === 'request screen', 5000);
  // Hidden, the run paused: it goes on after RESUME and its count-down.
  await until('the run paused', async () => (await state()).paused, 3000);
  await tapResume(page);
  await until('the run going on', async () => !(await state()).paused, 6000);
  // Held level (upright, tipped back a little) the car waits out the count-down where it is.
  await tilt(0, 6, 7.9);
  const startX = (await object('PlayerCar')).x;
  await tilt(-5, 3, 7.9); // right edge down
  const right = await until('the car to move right', async () => {
    const o = await object('PlayerCar');
    return o.x > startX + 1 ? o : null;
  }, 15000);
  await page.screenshot({path: path.join(artefacts, 'run.png')});
  const engineTilt = (await state()).acceleration;
  assert.ok(engineTilt[0] > 0.3, `right edge down reads positive x in g: ${engineTilt}`);
  await tilt(5, 3, 7.9); // left edge down
  await until('the car to move left', async () => (await object('PlayerCar')).x < right.x - 1, 10000);
  // The keyboard tilts as on the desktop, and a held arrow key wins over the sensor.
  const left = await object('PlayerCar');
  await page.keyboard.down('ArrowRight');
  await until('the arrow key to steer right', async () => (await object('PlayerCar')).x > left.x + 1, 10000);
  await page.keyboard.up('ArrowRight');
  const duringRun = await state(); // the frame times of the run so far (the last 600 frames at most)

  // Held hard to one side the car meets the traffic, or the tank runs dry: either ends the run.
  await tilt(-9, 2, 3);
  await until('the game-over screen', async () => (await object('GameOverMenu'))?.active, 90000, 250);
  await until('the wake lock let go at game over', async () => (await wakeLog()).at(-1) === 'release', 5000);
  await until('the interstitial to close', async () => !(await state()).paused, 15000);
  await page.waitForTimeout(2000); // the score counts up
  await page.screenshot({path: path.join(artefacts, 'game-over.png')});
  const best = await page.evaluate(() => localStorage.getItem('skarvel.pref.bestScore'));
  assert.match(best ?? '', /^i:[1-9][0-9]*$/, `the best score is stored in localStorage: ${best}`);

  // The host activity's leaderboard and the analytics lines are kept in localStorage too.
  const kept = await page.evaluate(() => ({
    board: localStorage.getItem('skarvel.data.activity-leaderboard.json'),
    analytics: localStorage.getItem('skarvel.analytics'),
  }));
  const board = JSON.parse(Buffer.from(kept.board ?? '', 'base64').toString() || '{}');
  assert.ok(Object.values(board).includes(Number(best.slice(2))),
            `the leaderboard holds the best score: ${JSON.stringify(board)}`);
  const events = (kept.analytics ?? '').split('\n').filter((l) => l).map((l) => JSON.parse(l));
  assert.ok(events.some((e) => e.name === 'Scene Change' && e.params['Scene Name'] === 'Tarrowind'),
            `analytics lines: ${kept.analytics}`);

  const posts = server.lines.filter((l) => l.startsWith('POST /sdk/'));
  for (const p of ['/sdk/banner.aspx', '/sdk/inter.aspx', '/sdk/reward.aspx']) {
    const line = posts.find((l) => l.startsWith('POST ' + p + ' '));
    assert.ok(line, `${p} was posted (server saw: ${posts.join(' | ')})`);
    const fields = postedFields(line);
    assert.deepEqual(fields.map(([n]) => n), identityFields, `${p} carries the seven fields in order`);
    assert.equal(fields.find(([n]) => n === 'AppId')[1], '7856');
    // The browser's stand-ins fill every identity field once the consent is given.
    for (const [name, value] of fields) {
      assert.ok(value, `${p}: ${name} is filled (${line})`);
    }
    assert.ok(!line.includes('[fields differ'), line);
  }

  const final = await state();

  // Exit quits: the loop stops, the page says so and starts the game again from its button.
  // The buttons take taps once the score has counted up and they have grown in: tap until it quits.
  await until('the game to quit from Exit', async () => {
    if (await page.isVisible('#ended.shown')) {
      return true;
    }
    await tap('ExitBtn');
    return false;
  }, 20000, 1000);
  assert.equal((await state()).ended, true);
  await page.click('#restart');
  await until('the game after starting again', async () => (await state()).scene === 'Tarrowind', 20000);
  assert.equal(await page.evaluate(() => localStorage.getItem('skarvel.pref.bestScore')), best,
               'the best score survives the restart');

  // The menu's leaderboard button reaches the host activity, whose leaderboard the game draws; with no
  // game service behind this server it is the device's board, marked offline. A tap closes it.
  await until('the leaderboard button', async () => (await object('LeaderBoard'))?.active, 10000);
  await until('the leaderboard', async () => {
    if ((await state()).leaderboard) {
      return true;
    }
    await tap('LeaderBoard');
    return false;
  }, 15000, 1000);
  assert.equal((await state()).leaderboard, 'offline');
  await page.screenshot({path: path.join(artefacts, 'leaderboard-offline.png')});
  const box = await page.locator('#canvas').boundingBox();
  await page.touchscreen.tap(box.x + 4, box.y + 4);
  await until('the leaderboard to close', async () => (await state()).leaderboard === null, 5000);
  const measured = {
    gzipBytes: gzipTotal,
    files: sizes,
    transferredBytes: transferred,
    run: {frameStepMedianMs: duringRun.stepMedianMs, presentMedianMs: duringRun.presentMedianMs,
          frames: duringRun.frameTimes},
    runAndGameOver: {frameStepMedianMs: final.stepMedianMs, presentMedianMs: final.presentMedianMs,
                     frames: final.frameTimes},
    screen: final.screen,
  };
  fs.writeFileSync(path.join(artefacts, 'measurements.json'), JSON.stringify(measured, null, 2) + '\n');
  t.diagnostic(`page size gzip-compressed: ${gzipTotal} bytes (budget ${kPageBudgetBytes})`);
  t.diagnostic(`median frame step during the run ${duringRun.stepMedianMs} ms (budget ${kFrameStepBudgetMs} ms), ` +
               `median present ${duringRun.presentMedianMs} ms, over ${duringRun.frameTimes} frames at ` +
               `${final.screen.join('x')}; with the game-over screen ${final.stepMedianMs} ms`);
  assert.ok(gzipTotal < kPageBudgetBytes, `the page is ${gzipTotal} bytes gzip-compressed`);
  assert.deepEqual(pageErrors, [], 'no uncaught errors on the page');
  assert.deepEqual(deviceLog.filter((l) => /font/i.test(l)), [], 'every font packed into the page is found');
  assert.ok(deviceLog.some((l) => l.includes("the page address may not set 'adconfig.base-url'")),
            'the page address cannot send the configuration posts elsewhere');
});
