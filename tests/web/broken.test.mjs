// A page that never hangs silently, in headless Chromium: a program or data file cut short on the way
// ends the loading screen with what failed and a button to try again, which then starts the game; and a
// build whose files are not all of the same build (a deploy under way) is never kept by the service
// worker, while a whole one is.
//
// Environment as for game.test.mjs. Without Chromium or playwright-core the test is skipped.

import {test} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {browserTools, artefacts, chromiumPath, gameHooks, startServer, until, webDir, gpuArgs}
  from './harness.mjs';

const failure = (page) => page.evaluate(() => {
  const screen = document.getElementById('loading');
  return screen && screen.classList.contains('failed') ? screen.querySelector('.failure').innerText : null;
});

const keptFiles = (page) => page.evaluate(async () => {
  const out = {};
  for (const name of await caches.keys()) {
    out[name] = (await (await caches.open(name)).keys()).length;
  }
  return out;
});

test('a broken download says what failed and a mixed build is never kept', {timeout: 240000}, async (t) => {
  const playwright = await browserTools(t);
  if (!playwright) {
    return;
  }
  fs.mkdirSync(artefacts, {recursive: true});
  const site = fs.mkdtempSync(path.join(os.tmpdir(), 'skarvel-web-broken-'));
  t.after(() => fs.rmSync(site, {recursive: true, force: true}));
  fs.cpSync(webDir, site, {recursive: true, filter: (p) => !/\/(CMakeFiles|probe|fonts)$/.test(p)});
  const server = await startServer(site);
  t.after(() => server.child.kill('SIGTERM'));
  // Served without cross-origin isolation, the page loads its single-threaded program.
  const plain = await startServer(site, ['--no-isolation']);
  t.after(() => plain.child.kill('SIGTERM'));
  const browser = await playwright.chromium.launch({executablePath: chromiumPath, headless: true,
                                                    args: ['--no-sandbox', '--mute-audio', ...gpuArgs]});
  t.after(() => browser.close());

  // Files cut short on the way: the loading screen tells of it, and "Try again" starts the game.
  for (const [file, from] of [['skarvel-threads.wasm', server], ['skarvel.wasm', plain], ['skarvel.data', server]]) {
    const context = await browser.newContext({viewport: {width: 412, height: 915}, serviceWorkers: 'block'});
    const page = await context.newPage();
    const whole = fs.readFileSync(path.join(site, file));
    let cut = true;
    await page.route('**/' + file, (route) => cut
      ? route.fulfill({status: 200, body: whole.subarray(0, whole.length >> 1),
                       headers: {'Content-Type': file.endsWith('.wasm') ? 'application/wasm' : 'application/octet-stream'}})
      : route.continue());
    await page.goto(from.url + '/');
    const said = await until(`${file}: the failure is shown`, () => failure(page), 60000, 100);
    assert.ok(said.length > 0);
    assert.ok(await page.isVisible('#loading .failure button'), `${file}: a button to try again`);
    await page.screenshot({path: path.join(artefacts, `broken-${file}.png`)});
    cut = false;
    await page.click('#loading .failure button');
    const {state} = gameHooks(page);
    await until(`${file}: the game starts after trying again`,
                async () => (await state().catch(() => ({}))).scene, 90000, 100);
    await context.close();
  }

  // A deploy under way: the data on the server is not the one this build's worker names. The worker
  // keeps nothing; once the files are whole again it keeps the build.
  const dataPath = path.join(site, 'skarvel.data');
  const data = fs.readFileSync(dataPath);
  fs.writeFileSync(dataPath, Buffer.concat([data, Buffer.from('next build')]));
  const context = await browser.newContext({viewport: {width: 412, height: 915}, serviceWorkers: 'allow'});
  const page = await context.newPage();
  const workerErrors = [];
  page.on('console', (m) => { if (m.type() === 'warning' || m.type() === 'error') workerErrors.push(m.text()); });
  await page.goto(server.url + '/');
  const installed = () => page.evaluate(async () => {
    const r = await navigator.serviceWorker.getRegistration();
    return r ? {active: !!r.active, installing: !!r.installing, waiting: !!r.waiting} : null;
  });
  await until('the worker has tried to install', async () => {
    const r = await installed().catch(() => undefined);
    return r === null || (r && !r.installing) ? true : false;
  }, 60000, 200);
  await new Promise((r) => setTimeout(r, 1000));
  const mixed = await keptFiles(page);
  assert.deepEqual(Object.values(mixed).filter((n) => n > 0), [], `a mixed build was kept: ${JSON.stringify(mixed)}`);
  const state = await installed();
  assert.ok(!state || !state.active, 'no worker took over with a mixed build');

  fs.writeFileSync(dataPath, data);
  await page.reload();
  await until('the whole build is kept', async () => {
    const kept = await keptFiles(page).catch(() => ({}));
    return Object.values(kept).some((n) => n > 0);
  }, 90000, 250);
  await context.close();
});

// The game's pictures and sounds come in the data file (scenes/WebAssets.js decodes them). A damaged
// picture, list or sound is named in the log, and the game makes that bank or sound itself and plays on.
test('a damaged picture or sound in the data is named and the game makes it', {timeout: 180000}, async (t) => {
  const playwright = await browserTools(t);
  if (!playwright) {
    return;
  }
  const pack = path.join(webDir, '..', '..', 'web-assets');
  const data = fs.readFileSync(path.join(webDir, 'skarvel.data'));
  const list = fs.readFileSync(path.join(pack, 'pictures.json'));
  const art = JSON.parse(list).banks[0];
  const server = await startServer(webDir);
  t.after(() => server.child.kill('SIGTERM'));
  const browser = await playwright.chromium.launch({executablePath: chromiumPath, headless: true,
                                                    args: ['--no-sandbox', '--mute-audio', ...gpuArgs]});
  t.after(() => browser.close());

  const cases = [
    {what: 'a picture with a run of zeros', says: /assets: pictures\/art-road\.webp cannot be decoded .*; the game makes art-/,
     damage: (d) => {
       const webp = fs.readFileSync(path.join(pack, 'pictures', 'art-road.webp'));
       const at = d.indexOf(webp);
       assert.ok(at >= 0, 'the road picture is in the data');
       d.fill(0, at + 64, at + webp.length - 64);
     }},
    {what: 'a list whose bank checksum is wrong', says: new RegExp(`${art.file} is damaged \\(its checksum does not match\\); the game makes it`),
     damage: (d) => {
       const at = d.indexOf(list);
       assert.ok(at >= 0, 'the list of pictures is in the data');
       const sum = art.pieces[art.pieces.length - 1][1];
       const where = at + list.indexOf(sum);
       d[where] = d[where] === 0x30 ? 0x31 : 0x30;
     }},
    {what: 'a sound with a run of zeros', says: /assets: sounds\/music\.opus cannot be decoded .*; the game makes the sound music itself/,
     damage: (d) => {
       const opus = fs.readFileSync(path.join(pack, 'sounds', 'music.opus'));
       const at = d.indexOf(opus);
       assert.ok(at >= 0, 'the music is in the data');
       d.fill(0, at + 4096, at + opus.length - 4096);
     },
     then: (page) => until('the game made the music', () => page.evaluate(() =>
       Module.skarvelSounds.made === 1 && Module.skarvelSounds.arrived === 5), 20000, 100)},
  ];
  for (const c of cases) {
    const damaged = Buffer.from(data);
    c.damage(damaged);
    const context = await browser.newContext({viewport: {width: 412, height: 915}, serviceWorkers: 'block'});
    const page = await context.newPage();
    const lines = [];
    page.on('console', (m) => lines.push(m.text()));
    await page.route('**/skarvel.data', (route) => route.fulfill({status: 200, body: damaged,
                                                                   headers: {'Content-Type': 'application/octet-stream'}}));
    await page.goto(server.url + '/');
    const {state} = gameHooks(page);
    await until(`${c.what}: the game starts`, async () => (await state().catch(() => ({}))).scene, 90000, 100);
    await until(`${c.what}: named in the log (${lines.filter((l) => /assets/.test(l)).join(' | ')})`,
                () => lines.some((l) => c.says.test(l)), 20000, 100);
    if (c.then) {
      await c.then(page);
    }
    await context.close();
  }
});
