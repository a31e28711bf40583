// The page's life cycle in headless Chromium with phone emulation: a run pauses when the page loses the
// focus or is hidden, and goes on only after RESUME and its count-down; a phone turned to landscape
// shows the "turn your phone" picture over the paused game. Environment as for game.test.mjs.

import {test} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import {browserTools, artefacts, chromiumPath, gameHooks, startServer, tapResume, until,
        webDir, gpuArgs}
  from './harness.mjs';

test('a run pauses on blur, on a hidden page and in landscape', {timeout: 120000}, async (t) => {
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
  const context = await browser.newContext({viewport: {width: 412, height: 732}, deviceScaleFactor: 1,
                                            hasTouch: true, isMobile: true});
  const page = await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  const {state, object, tap} = gameHooks(page);

  await page.goto(server.url + '/?set=adconfig.base-url=http://127.0.0.1:9');
  await until('the program to start', async () => (await state()).scene, 30000);
  await until('the consent dialog', async () => (await object('privacy_policy_prompt'))?.active, 30000);
  await tap('acceptBtn');
  await until('the start button', async () => (await object('StartButton'))?.active, 15000);
  await page.waitForTimeout(300);
  await tap('StartButton');
  await until('play', async () => (await object('PlayerCar'))?.active && (await state()).score > 30, 15000);

  const score = async () => (await state()).score;
  const expectPausedThenResumed = async (what) => {
    await until(`${what}: paused`, async () => (await state()).paused, 3000);
    const held = await score();
    await page.waitForTimeout(700);
    assert.equal(await score(), held, `${what}: the run does not go on while paused`);
    await tapResume(page);
    await page.waitForTimeout(1500);
    assert.ok((await state()).paused, `${what}: still paused during 3, 2, 1`);
    await until(`${what}: going on after the count-down`, async () => !(await state()).paused, 4000);
    await until(`${what}: the score counts again`, async () => (await score()) > held, 3000);
  };

  // The page loses the focus (another app, the notification shade).
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await expectPausedThenResumed('blur');

  // The page goes to the background and comes back.
  await page.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => 'hidden'});
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await page.waitForTimeout(200);
  await page.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => 'visible'});
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await page.screenshot({path: path.join(artefacts, 'pause-screen.png')});
  await expectPausedThenResumed('hidden');

  // Turned to landscape: the picture asks for portrait, and the run waits paused behind it.
  await page.setViewportSize({width: 732, height: 412});
  await until('paused in landscape', async () => (await state()).paused, 3000);
  assert.ok(await page.isVisible('#turn'), 'the "turn your phone" picture');
  assert.match(await page.innerText('#turn'), /Turn your phone/);
  await page.screenshot({path: path.join(artefacts, 'turn-your-phone.png')});
  await page.setViewportSize({width: 412, height: 732});
  assert.ok(!(await page.isVisible('#turn')));
  await page.waitForTimeout(300);
  await expectPausedThenResumed('landscape');
  assert.deepEqual(pageErrors, []);
});
