// The browser build as an installed web app, in headless Chromium: the manifest a phone installs it
// from (portrait, full screen, the colours of the page, PNG icons of the sizes it names), the program
// travelling gzip-compressed, a first visit that leaves the page kept by its service worker, a start
// with no network that plays a run to the game-over screen while the configuration posts fail and
// nothing of them is kept, and a new build that replaces the kept one at the start after it is seen.
//
// The test serves a copy of the web build, so that it can turn the copy into a "new build".
// Environment as for game.test.mjs. Without Chromium or playwright-core the test is skipped.

import {test} from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {browserTools, artefacts, chromiumPath, gameHooks, startServer, until, webDir, gpuArgs}
  from './harness.mjs';

const kPhoneIconSizes = [192, 512];

/// Width and height from a PNG's header; null when the bytes are not a PNG.
function pngSize(bytes) {
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (bytes.length < 24 || !bytes.subarray(0, 8).equals(signature) || bytes.toString('latin1', 12, 16) !== 'IHDR') {
    return null;
  }
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

/// The caches the page's origin holds, each with the paths it keeps.
const keptFiles = (page) => page.evaluate(async () => {
  const out = {};
  for (const name of await caches.keys()) {
    const cache = await caches.open(name);
    out[name] = (await cache.keys()).map((r) => new URL(r.url).pathname);
  }
  return out;
});

test('the web app installs, starts offline and takes a new build at the next start', {timeout: 240000}, async (t) => {
  const playwright = await browserTools(t);
  if (!playwright) {
    return;
  }
  for (const file of ['index.html', 'sw.js', 'manifest.webmanifest', 'skarvel.wasm']) {
    assert.ok(fs.existsSync(path.join(webDir, file)), `the web build lacks ${file} in ${webDir}`);
  }
  fs.mkdirSync(artefacts, {recursive: true});
  const site = fs.mkdtempSync(path.join(os.tmpdir(), 'skarvel-web-app-'));
  t.after(() => fs.rmSync(site, {recursive: true, force: true}));
  fs.cpSync(webDir, site, {recursive: true, filter: (p) => !/\/(CMakeFiles|probe|fonts)$/.test(p)});

  const server = await startServer(site);
  t.after(() => server.child.kill('SIGTERM'));
  const browser = await playwright.chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--mute-audio', ...gpuArgs],
  });
  t.after(() => browser.close());
  const context = await browser.newContext({viewport: {width: 720, height: 1280}, deviceScaleFactor: 1,
                                            hasTouch: true, serviceWorkers: 'allow'});
  const page = await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  const responses = [];
  page.on('response', (r) => responses.push(r));
  const failed = [];
  page.on('requestfailed', (r) => failed.push(new URL(r.url()).pathname));
  const {state, object, tap, tilt} = gameHooks(page);

  // The first visit, with the test ads closing by themselves; the consent dialog is accepted.
  const address = server.url + '/?set=unitsdk.show=completed&set=unitsdk.duration=0.5';
  await page.goto(address);
  await until('the program to start', async () => (await state()).scene, 20000);

  // The manifest the page names, and what it says.
  const manifestHref = await page.getAttribute('link[rel=manifest]', 'href');
  assert.ok(manifestHref, 'the page links a manifest');
  const manifestUrl = new URL(manifestHref, page.url());
  const manifestReply = await context.request.get(manifestUrl.href);
  assert.equal(manifestReply.status(), 200);
  assert.match(manifestReply.headers()['content-type'], /^application\/manifest\+json/);
  const manifest = await manifestReply.json();
  assert.equal(manifest.name, 'Skarvel');
  assert.ok(manifest.short_name && manifest.short_name.length <= 12, `short name: ${manifest.short_name}`);
  assert.equal(manifest.orientation, 'portrait');
  assert.ok(['standalone', 'fullscreen'].includes(manifest.display), `display: ${manifest.display}`);
  assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
  assert.match(manifest.background_color, /^#[0-9a-f]{6}$/);
  assert.equal(await page.getAttribute('meta[name=theme-color]', 'content'), manifest.theme_color,
               'the page and the manifest have one theme colour');
  assert.equal(new URL(manifest.start_url, manifestUrl).href, server.url + '/');
  assert.equal(new URL(manifest.scope, manifestUrl).href, server.url + '/');
  const icons = [...manifest.icons];
  icons.push({src: await page.getAttribute('link[rel=apple-touch-icon]', 'href'), sizes: '180x180', purpose: 'any'});
  for (const icon of icons) {
    const reply = await context.request.get(new URL(icon.src, manifestUrl).href);
    assert.equal(reply.status(), 200, icon.src);
    const [w, h] = icon.sizes.split('x').map(Number);
    assert.deepEqual(pngSize(await reply.body()), [w, h], `${icon.src} is a ${icon.sizes} PNG`);
  }
  for (const size of kPhoneIconSizes) {
    for (const purpose of ['any', 'maskable']) {
      assert.ok(manifest.icons.some((i) => i.sizes === `${size}x${size}` && i.purpose.split(' ').includes(purpose)),
                `a ${purpose} icon of ${size}x${size}`);
    }
  }

  // The program and its data came compressed, each as what it is.
  const first = (file) => responses.find((r) => new URL(r.url()).pathname === '/' + file);
  // (Served cross-origin isolated, the page plays the program that draws on worker threads.)
  for (const [file, type] of [['skarvel-threads.wasm', 'application/wasm'], ['skarvel-threads.js', 'text/javascript'],
                              ['skarvel.data', 'application/octet-stream']]) {
    const r = first(file);
    assert.ok(r, `${file} was loaded`);
    const headers = await r.allHeaders();
    assert.equal(headers['content-encoding'], 'gzip', `${file} travels gzip-compressed`);
    assert.ok(headers['content-type'].startsWith(type), `${file}: ${headers['content-type']}`);
  }

  await until('the consent dialog', async () => (await object('privacy_policy_prompt'))?.active, 10000);
  await tap('acceptBtn');
  await until('the game', async () => (await state()).scene === 'Tarrowind', 15000);

  // The service worker keeps every file of this build, and nothing else.
  await page.evaluate(() => navigator.serviceWorker.ready);
  const kept = await until('the files to be kept', async () => {
    const caches = await keptFiles(page);
    const names = Object.keys(caches);
    return names.length === 1 && caches[names[0]].includes('/skarvel.wasm') ? caches : null;
  }, 20000);
  const [firstCache] = Object.keys(kept);
  assert.match(firstCache, /^skarvel-\d+\.\d+\.\d+-[0-9a-f]{12}$/, 'kept under the build version');
  assert.deepEqual([...kept[firstCache]].sort(),
                   ['/', '/icons/apple-touch-icon.png', '/icons/icon-192.png', '/icons/icon-32.png',
                    '/icons/icon-512.png', '/icons/icon-maskable-192.png', '/icons/icon-maskable-512.png',
                    '/manifest.webmanifest', '/skarvel.data', '/skarvel.js', '/skarvel.wasm',
                    '/skarvel-threads.js', '/skarvel-threads.wasm', '/skarvel-threads.worker.js'].sort());

  // Chromium's own judgement: the manifest parses without errors and the page can be installed.
  const cdp = await context.newCDPSession(page);
  const parsed = await cdp.send('Page.getAppManifest');
  assert.deepEqual(parsed.errors, [], 'the manifest parses cleanly');
  // (A test browser's context is a private one, where nothing is ever installed: that error is expected.)
  const {installabilityErrors} = await cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors.filter((e) => e.errorId !== 'in-incognito'), [],
                   'the browser can install the page');

  // No network: the page starts from what was kept and a run plays to the game-over screen.
  const postsOnline = server.lines.filter((l) => l.startsWith('POST ')).length;
  await context.setOffline(true);
  failed.length = 0;
  await page.reload();
  await until('the program to start offline', async () => (await state()).scene, 20000);
  assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null), 'the worker serves the page');
  await until('the game offline', async () => (await state()).scene === 'Tarrowind', 15000);
  // What the worker answers keeps the server's isolation headers: offline too the page may run threads.
  assert.equal(await page.evaluate(() => self.crossOriginIsolated), true, 'the kept page is cross-origin isolated');
  assert.ok((await state()).threads > 1, 'offline, the frame is drawn on worker threads');
  await until('the start button', async () => (await object('StartButton'))?.active, 10000);
  await page.waitForTimeout(500);
  await tap('StartButton');
  await tilt(0, 6, 7.9);
  await page.waitForTimeout(3000); // the count-down
  await tilt(-9, 2, 3); // held hard to one side: the traffic or an empty tank ends the run
  await until('the game-over screen offline', async () => (await object('GameOverMenu'))?.active, 90000, 250);
  // No interstitial can load offline: its loading prompt gives up and the game-over screen is left.
  await until('the loading prompt to give up', async () => !(await object('LoadingPrompt'))?.active, 30000, 250);
  await page.waitForTimeout(1500);
  await page.screenshot({path: path.join(artefacts, 'offline-game-over.png')});
  assert.match(await page.evaluate(() => localStorage.getItem('skarvel.pref.bestScore')) ?? '', /^i:\d+$/);
  assert.ok(failed.some((p) => p.startsWith('/sdk/')), `the configuration posts failed offline: ${failed}`);
  assert.equal(server.lines.filter((l) => l.startsWith('POST ')).length, postsOnline,
               'nothing reached the server while offline');
  const keptOffline = await keptFiles(page);
  assert.deepEqual(Object.keys(keptOffline), [firstCache]);
  assert.ok(!keptOffline[firstCache].some((p) => p.startsWith('/sdk/') || p.startsWith('/android/')),
            'configuration requests are never kept');

  // A new build on the server: the next start still plays the kept one while the new one is fetched,
  // and the start after that is the new build.
  await context.setOffline(false);
  const marker = '<!-- the next build -->';
  const pagePath = path.join(site, 'index.html');
  fs.writeFileSync(pagePath, fs.readFileSync(pagePath, 'utf8').replace('</body>', marker + '\n</body>'));
  const worker = path.join(site, 'sw.js');
  // The worker of the new build names the new page's digest (it keeps only files of its own build).
  const pageDigest = crypto.createHash('sha256').update(fs.readFileSync(pagePath)).digest('hex');
  fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8')
    .replace(/const VERSION = '([^']+)'/, "const VERSION = '$1-next'")
    .replace(/\['\.\/', '[0-9a-f]{64}'\]/, `['./', '${pageDigest}']`));
  await page.reload();
  await until('the program to start', async () => (await state()).scene, 20000);
  assert.ok(!(await page.content()).includes(marker), 'this start plays the kept build');
  await until('the new build to replace the kept one', async () => {
    const names = Object.keys(await keptFiles(page));
    return names.length === 1 && names[0] === firstCache + '-next';
  }, 30000, 250);
  await page.reload();
  await until('the program to start', async () => (await state()).scene, 20000);
  assert.ok((await page.content()).includes(marker), 'the start after is the new build');

  assert.deepEqual(pageErrors, [], 'no uncaught errors on the page');
});
