// The game's pictures and sounds in the browser, in headless Chromium: the page decodes the data file's
// pictures into the very bank files a native build makes (compared byte for byte with the release or
// debug build's; with the browser's image decoder and, without it, through a canvas), the game starts from them without painting anything, and every sound arrives after
// it has started, in its place (its start against the native bank's samples: it correlates with them,
// and best where it should, not shifted by some of the codec's own delay).
//
// Environment as for game.test.mjs; SKARVEL_NATIVE_ASSETS names the native banks' folder (default: the
// release or debug build's assets/cache). Without Chromium or playwright-core the test is skipped.

import {test} from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

import {browserTools, chromiumPath, gameHooks, gpuArgs, root, startServer, until, webDir}
  from './harness.mjs';

/// The sounds of a native sound bank file, by name: {channels, samples}.
function readSoundBank(file) {
  const d = fs.readFileSync(file);
  let at = 12;
  const clips = {};
  for (let i = 0, n = d.readUInt32LE(8); i < n; ++i) {
    const len = d.readUInt32LE(at);
    const name = d.subarray(at + 4, at + 4 + len).toString();
    at += 4 + len;
    const channels = d.readInt32LE(at);
    const count = Number(d.readBigUInt64LE(at + 8));
    at = (at + 16 + 3) & ~3;
    clips[name] = {channels, samples: new Float32Array(d.buffer.slice(d.byteOffset + at, d.byteOffset + at + count * 4))};
    at += count * 4;
  }
  return clips;
}

const nativeBanks = [process.env.SKARVEL_NATIVE_ASSETS,
                     path.join(root, 'build', 'release', 'assets', 'cache'),
                     path.join(root, 'build', 'debug', 'assets', 'cache')]
  .filter(Boolean).find((d) => fs.existsSync(d));

test('the page lays out the native banks and the game paints nothing', {timeout: 120000}, async (t) => {
  const playwright = await browserTools(t);
  if (!playwright) {
    return;
  }
  assert.ok(nativeBanks, 'no native banks to compare with (build the release or debug build)');
  const server = await startServer(webDir);
  t.after(() => server.child.kill('SIGTERM'));
  const browser = await playwright.chromium.launch({executablePath: chromiumPath, headless: true,
                                                    args: ['--no-sandbox', '--mute-audio', ...gpuArgs]});
  t.after(() => browser.close());
  const context = await browser.newContext({viewport: {width: 412, height: 915}, serviceWorkers: 'block'});
  const page = await context.newPage();
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  await page.goto(server.url + '/');
  const {state} = gameHooks(page);
  await until('the menu', async () => (await state().catch(() => ({}))).scene, 60000, 100);

  // The banks the build packed, by name (the names carry the generators' version).
  const packed = JSON.parse(fs.readFileSync(path.join(webDir, '..', '..', 'web-assets', 'pictures.json'), 'utf8'));
  const banks = packed.banks.map((b) => b.file);
  assert.deepEqual(banks.map((b) => b.split('-')[0]), ['art', 'prompts']);
  const nativeDigest = (name) =>
    crypto.createHash('sha256').update(fs.readFileSync(path.join(nativeBanks, name))).digest('hex');
  const bankDigest = (name, from = page) => from.evaluate(async (n) => {
    let bytes;
    try {
      bytes = Module.skarvelAssetFile(n);
    } catch (e) {
      return 'missing: ' + e.message;
    }
    return [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))]
      .map((b) => b.toString(16).padStart(2, '0')).join('');
  }, name);
  for (const name of banks) {
    assert.ok(fs.existsSync(path.join(nativeBanks, name)), `the native build has no ${name} in ${nativeBanks}`);
    assert.equal(await bankDigest(name), nativeDigest(name), `${name}: the page's bank is the native one`);
  }
  // The sounds, after the first frame.
  const sounds = fs.readdirSync(nativeBanks).find((f) => f.startsWith('sound-'));
  assert.ok(sounds, `the native build has no sound bank in ${nativeBanks}`);
  const native = readSoundBank(path.join(nativeBanks, sounds));
  await until('every sound', () => page.evaluate(() => Module.skarvelSounds.arrived === 6), 30000, 50);
  const heads = await page.evaluate(() => Object.fromEntries(
    Object.entries(Module.skarvelSounds.heads).map(([k, v]) => [k, Array.from(v)])));
  assert.deepEqual(Object.keys(heads).sort(), Object.keys(native).sort());
  // Each sound is the native one in its place: its samples correlate with the native bank's (a shift of
  // some of the codec's own delay, a few hundred frames, takes the noisy crash and the music far below).
  for (const [name, head] of Object.entries(heads)) {
    const want = native[name].samples;
    let product = 0;
    let power = 0, nativePower = 0;
    for (let i = 0; i < head.length; ++i) {
      product += head[i] * want[i];
      power += head[i] * head[i];
      nativePower += want[i] * want[i];
    }
    const correlation = product / Math.sqrt(power * nativePower);
    assert.ok(correlation > 0.7, `${name}: the native sound (correlation ${correlation.toFixed(3)})`);
  }

  const made = lines.filter((l) => /^assets: /.test(l));
  assert.deepEqual(made, [], 'no picture or sound was made by the game');

  // A browser without the image decoder gets the same bytes through a canvas.
  const canvasContext = await browser.newContext({viewport: {width: 412, height: 915}, serviceWorkers: 'block'});
  const canvasPage = await canvasContext.newPage();
  await canvasPage.addInitScript(() => { delete window.ImageDecoder; });
  await canvasPage.goto(server.url + '/');
  await until('the menu without the image decoder',
              async () => (await gameHooks(canvasPage).state().catch(() => ({}))).scene, 60000, 100);
  assert.equal(await canvasPage.evaluate(() => typeof ImageDecoder), 'undefined');
  for (const name of banks) {
    assert.equal(await bankDigest(name, canvasPage), nativeDigest(name), `${name}: through a canvas too`);
  }
  await canvasContext.close();
  await context.close();
});
