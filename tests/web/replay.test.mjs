// A run is the same run in the browser and in the native build, to the bit: a run played in headless
// Chromium with real touch, device-motion and key events is recorded by the page and verifies in the
// native program (`skarvel --replay`), and a run recorded by the native program verifies in the browser
// build (a page opened with ?set=web.replay-check=true, which starts no game). Verification compares
// the world's hash at the start, every 60th frame and the end, and a digest of the run at every frame.
//
// Environment as in game.test.mjs, and SKARVEL_NATIVE: the native program (default build/debug, which
// scripts/test.sh builds, else build/release). Without Chromium or playwright-core the test is skipped with the reason.

import {test} from 'node:test';
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {browserTools, artefacts, chromiumPath, gameHooks, root, startServer, until, webDir, gpuArgs}
  from './harness.mjs';

const nativeProgram = [
  process.env.SKARVEL_NATIVE,
  path.join(root, 'build', 'debug', 'app', 'skarvel'),
  path.join(root, 'build', 'release', 'app', 'skarvel'),
].filter(Boolean).find((p) => fs.existsSync(p));

const toHex = (bytes) => Buffer.from(bytes).toString('hex');
const matches = /^replay: score \d+, frames \d+, world hash [0-9a-f]{16}: matches the recording$/;

test('a run verifies across the browser and the native build', {timeout: 240000}, async (t) => {
  const playwright = await browserTools(t);
  if (!playwright) {
    return;
  }
  assert.ok(nativeProgram, 'the native program is not built (build the release or debug preset, or set SKARVEL_NATIVE)');
  fs.mkdirSync(artefacts, {recursive: true});
  const server = await startServer(webDir);
  t.after(() => server.child.kill('SIGTERM'));
  const browser = await playwright.chromium.launch({
    executablePath: chromiumPath, headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--mute-audio', ...gpuArgs],
  });
  t.after(() => browser.close());

  // Browser to native: play a run with real events until its game over.
  const context = await browser.newContext({viewport: {width: 450, height: 800}, deviceScaleFactor: 1, hasTouch: true});
  const page = await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  const {state, object, tap, tilt} = gameHooks(page);
  await page.goto(server.url + '/?set=adconfig.base-url=http://127.0.0.1:9');
  await until('the consent dialog', async () => (await state()).scene && (await object('privacy_policy_prompt'))?.active,
              30000);
  await tap('acceptBtn');
  await until('the game', async () => (await state()).scene === 'Tarrowind', 15000);
  await until('the start button', async () => (await object('StartButton'))?.active, 10000);
  await page.waitForTimeout(300);
  await tilt(0, 6, 7.9);
  await tap('StartButton');
  // Weave with the device's tilt, and hold an arrow key now and then, until the run is over.
  const latest = () => page.evaluate(() => Module.ccall('skarvel_replay_latest', 'string'));
  let step = 0;
  await until('the run to be over and kept', async () => {
    step++;
    if (step % 10 === 0) {
      await tilt(step % 20 === 0 ? -4 : 4, 6, 7.9);
    }
    if (step % 25 === 0) {
      await page.keyboard.down('ArrowLeft');
      await page.waitForTimeout(120);
      await page.keyboard.up('ArrowLeft');
    }
    return (await latest()).length > 0;
  }, 90000, 200);
  const recorded = Buffer.from(await latest(), 'hex');
  const browserFile = path.join(artefacts, 'browser-run.skreplay');
  fs.writeFileSync(browserFile, recorded);
  const native = spawnSync(nativeProgram, ['--headless', '--replay', browserFile], {encoding: 'utf8'});
  assert.equal(native.status, 0, `the native build: ${native.stdout}${native.stderr}`);
  assert.match(native.stdout.trim(), matches);
  assert.deepEqual(pageErrors, []);

  // Native to browser: the showcase run recorded by the native program, verified by the page.
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'skarvel-replay-'));
  t.after(() => fs.rmSync(data, {recursive: true, force: true}));
  const run = spawnSync(nativeProgram, ['--headless', '--frames', '1800', '--input', 'scripts/showcase.input',
                                        '--set', `app.data-dir=${data}`, '--set', 'adconfig.base-url=http://127.0.0.1:9'],
                        {encoding: 'utf8'});
  assert.equal(run.status, 0, run.stderr);
  const nativeFile = path.join(data, 'replays', 'best.skreplay');
  const nativeLine = spawnSync(nativeProgram, ['--headless', '--replay', nativeFile], {encoding: 'utf8'}).stdout.trim();
  assert.match(nativeLine, matches);

  const checker = await context.newPage();
  checker.on('pageerror', (e) => pageErrors.push(String(e)));
  await checker.goto(server.url + '/?set=web.replay-check=true');
  await until('the program', () => checker.evaluate(() => typeof Module !== 'undefined' && Module.calledRun), 30000);
  const verifyInPage = (hex) => checker.evaluate((h) => Module.ccall('skarvel_verify_replay', 'string', ['string'], [h]), hex);
  const inBrowser = await verifyInPage(toHex(fs.readFileSync(nativeFile)));
  assert.equal(inBrowser, nativeLine, 'the browser plays the native run to the same score, frames and world hash');
  // And the page's own run once more, now in a page of its own.
  assert.equal(await verifyInPage(toHex(recorded)), native.stdout.trim());
  // A changed byte is caught here too.
  const damaged = Buffer.from(recorded);
  damaged[damaged.length >> 1] ^= 0x40;
  assert.match(await verifyInPage(toHex(damaged)), /^replay: bad file: damaged/);
  assert.deepEqual(pageErrors, []);
  fs.writeFileSync(path.join(artefacts, 'replay-cross-build.json'), JSON.stringify({
    browserRecordedBytes: recorded.length, browserRecordedVerifiedNatively: native.stdout.trim(),
    nativeRecordedBytes: fs.statSync(nativeFile).size, nativeRecordedVerifiedInBrowser: inBrowser,
  }, null, 2));
});
