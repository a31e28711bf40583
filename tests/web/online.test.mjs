// The browser game and the game service from one address: the page's server hands /v1/ requests on to a
// real skarvel-service, the game signs in after the consent (never before), keeps its account in the
// browser's storage across a reload (one account, not two), and the leaderboard is the online one.
// Environment as for game.test.mjs; SKARVEL_SERVICE names the service program.

import {test} from 'node:test';
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {browserTools, artefacts, chromiumPath, gameHooks, root, startServer, until, webDir, gpuArgs}
  from './harness.mjs';

const serviceProgram = [
  process.env.SKARVEL_SERVICE,
  path.join(root, 'build', 'debug', 'service', 'skarvel-service'),
  path.join(root, 'build', 'release', 'service', 'skarvel-service'),
].filter(Boolean).find((p) => fs.existsSync(p));

/// Starts skarvel-service on a free port over a fresh database; resolves with its address and log file.
function startService(folder) {
  return new Promise((resolve, reject) => {
    const log = path.join(folder, 'requests.log');
    const child = spawn(serviceProgram, ['--listen', '127.0.0.1:0', '--db', 'sqlite:' + path.join(folder, 'db'),
                                         '--log', log], {stdio: ['ignore', 'pipe', 'inherit']});
    const timer = setTimeout(() => reject(new Error('skarvel-service did not start')), 10000);
    let buffered = '';
    child.stdout.on('data', (chunk) => {
      buffered += chunk.toString();
      const m = buffered.match(/listening on (http:\/\/\S+)/);
      if (m) {
        clearTimeout(timer);
        resolve({child, url: m[1], log});
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error('skarvel-service exited with ' + code));
    });
  });
}

const requests = (log, what) => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '')
  .split('\n').filter((l) => l.includes(what)).length;

test('the page signs in to the service through its own server', {timeout: 120000}, async (t) => {
  const playwright = await browserTools(t);
  if (!playwright) {
    return;
  }
  assert.ok(serviceProgram, 'skarvel-service is not built (build the debug or release preset, or set SKARVEL_SERVICE)');
  fs.mkdirSync(artefacts, {recursive: true});
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'skarvel-web-online-'));
  t.after(() => fs.rmSync(folder, {recursive: true, force: true}));
  const service = await startService(folder);
  t.after(() => service.child.kill('SIGTERM'));
  const server = await startServer(webDir, ['--service', service.url]);
  t.after(() => server.child.kill('SIGTERM'));
  const browser = await playwright.chromium.launch({executablePath: chromiumPath, headless: true,
                                                    args: ['--no-sandbox', '--mute-audio', ...gpuArgs]});
  t.after(() => browser.close());
  const context = await browser.newContext({viewport: {width: 412, height: 732}, deviceScaleFactor: 2,
                                            hasTouch: true, isMobile: true});
  const page = await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  const {state, object, tap} = gameHooks(page);

  await page.goto(server.url + '/?set=adconfig.base-url=http://127.0.0.1:9');
  await until('the program to start', async () => (await state()).scene, 30000);
  await until('the consent dialog', async () => (await object('privacy_policy_prompt'))?.active, 30000);
  await page.waitForTimeout(500);
  assert.equal(requests(service.log, '/v1/'), 0, 'the service was asked before the consent');
  await tap('acceptBtn');
  await until('the account', () => requests(service.log, 'POST /v1/players 201') === 1, 10000);
  // The answer reaches the game a frame or two after the service logs it.
  const secret = await until('the account in the browser\'s storage', () =>
    page.evaluate(() => localStorage.getItem('skarvel.pref.service.secret')), 5000);
  assert.match(secret, /[0-9a-f]{64}/, 'the account secret is kept in the browser');

  const openBoard = async () => {
    await until('the leaderboard button', async () => (await object('LeaderBoard'))?.active, 15000);
    await until('the leaderboard', async () => {
      if ((await state()).leaderboard) {
        return true;
      }
      await tap('LeaderBoard');
      return false;
    }, 15000, 1000);
    await until('the online board', async () => (await state()).leaderboard === 'online', 10000);
  };
  await openBoard();
  await page.screenshot({path: path.join(artefacts, 'leaderboard-online.png')});
  assert.ok(requests(service.log, 'GET /v1/boards/{board}/top') >= 1);

  // After a reload the same account signs in again: no second one is made.
  await page.reload();
  await until('the game again', async () => (await state()).scene === 'Tarrowind', 30000);
  await openBoard();
  assert.equal(requests(service.log, 'POST /v1/players'), 1, 'a second account was made');
  assert.deepEqual(pageErrors, []);
});
