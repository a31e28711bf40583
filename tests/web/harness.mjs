// What the browser tests share: the development server serving a web build on a free port, waiting
// for a condition, and the page's debug hook (scene, objects and where the camera shows them), real
// taps on the canvas and device-motion tilts.

import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '..', '..');
export const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
export const webDir = process.env.SKARVEL_WEB_DIR || path.join(root, 'build', 'web', 'app', 'web');
export const artefacts = process.env.SKARVEL_WEB_ARTEFACTS || path.join(root, 'build', 'web', 'test-artefacts');

export const serverProgram = [
  process.env.SKARVEL_ADCONFIG_SERVER,
  path.join(root, 'build', 'debug', 'tools', 'adconfig-server', 'adconfig-server'),
  path.join(root, 'build', 'release', 'tools', 'adconfig-server', 'adconfig-server'),
].filter(Boolean).find((p) => fs.existsSync(p));

// Chromium's software GPU for WebGL, with the page's canvas composited on it as a phone's GPU does. Left
// to itself headless Chromium reads every WebGL frame back to compose the page in software, which keeps
// its GPU process so busy that the service worker's check for a new build never finishes while the
// game draws.
export const gpuArgs = ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];

export async function loadPlaywright() {
  try {
    return await import('playwright-core');
  } catch (e) {
    return null;
  }
}

/// Starts adconfig-server on a free port serving `dir`; resolves with its address and its log lines.
export function startServer(dir, extraArgs = []) {
  return new Promise((resolve, reject) => {
    const child = spawn(serverProgram, ['--host', '127.0.0.1', '--port', '0', '--serve-dir', dir, ...extraArgs],
                        {stdio: ['ignore', 'pipe', 'pipe']});
    const lines = [];
    let buffered = '';
    const timer = setTimeout(() => reject(new Error('adconfig-server did not start')), 10000);
    child.stdout.on('data', (chunk) => {
      buffered += chunk.toString();
      let cut;
      while ((cut = buffered.indexOf('\n')) >= 0) {
        const line = buffered.slice(0, cut);
        buffered = buffered.slice(cut + 1);
        // Request lines start with the time they were served at ("2027-01-04T17:28:19.024Z POST ...").
        lines.push(line.replace(/^\d{4}-\d\d-\d\dT[\d:.]+Z /, ''));
        const m = line.match(/^adconfig-server listening on (http:\/\/\S+)/);
        if (m) {
          clearTimeout(timer);
          resolve({child, url: m[1], lines});
        }
      }
    });
    child.stderr.on('data', (chunk) => process.stderr.write(chunk));
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error('adconfig-server exited with ' + code));
    });
  });
}

/// What a browser test needs before it starts: playwright-core, or null when the test was skipped because
/// Chromium or playwright-core is not installed. A missing adconfig-server fails the test.
export async function browserTools(t) {
  if (!fs.existsSync(chromiumPath)) {
    t.skip(`skipped: Chromium is not installed at ${chromiumPath} (apt-get install chromium)`);
    return null;
  }
  const playwright = await loadPlaywright();
  if (!playwright) {
    t.skip('skipped: playwright-core is not installed (run npm ci in tests/web)');
    return null;
  }
  assert.ok(serverProgram, 'adconfig-server is not built (build the debug or release preset, or set SKARVEL_ADCONFIG_SERVER)');
  return playwright;
}

export async function until(what, fn, timeoutMs, stepMs = 100) {
  const giveUp = Date.now() + timeoutMs;
  for (;;) {
    const value = await fn();
    if (value) {
      return value;
    }
    if (Date.now() > giveUp) {
      throw new Error('timed out waiting for ' + what);
    }
    await new Promise((r) => setTimeout(r, stepMs));
  }
}

/// The page's debug hook and input, for a page of the game.
export function gameHooks(page) {
  const state = async () => JSON.parse(await page.evaluate(
      () => (typeof Module !== 'undefined' && Module.calledRun) ? Module.ccall('skarvel_debug_state', 'string')
                                                                : '{}'));
  const object = async (name) => JSON.parse(await page.evaluate(
      (n) => Module.ccall('skarvel_debug_object', 'string', ['string', 'string'], [n, 'MainCamera']), name));
  /// Taps the object where the game's camera shows it, with a real touch on the canvas.
  const tap = async (name) => {
    const o = await object(name);
    if (!(o && o.active && o.screen)) {
      throw new Error(`${name} is not on screen: ${JSON.stringify(o)}`);
    }
    const at = await page.evaluate(([sx, sy]) => {
      const c = document.getElementById('canvas');
      const r = c.getBoundingClientRect();
      return {x: r.left + sx * r.width / c.width, y: r.top + (c.height - sy) * r.height / c.height};
    }, o.screen);
    await page.touchscreen.tap(at.x, at.y);
  };
  /// Tilts the device as the browser would report it: accelerationIncludingGravity in m/s², the
  /// device pushing against gravity (right edge down: x negative).
  const tilt = (x, y, z) => page.evaluate(([ax, ay, az]) => {
    window.__tilt = {x: ax, y: ay, z: az};
    if (!window.__tiltTimer) {
      window.__tiltTimer = setInterval(() => window.dispatchEvent(new DeviceMotionEvent('devicemotion', {
        accelerationIncludingGravity: window.__tilt, acceleration: {x: 0, y: 0, z: 0},
        rotationRate: {alpha: 0, beta: 0, gamma: 0}, interval: 16})), 30);
    }
  }, [x, y, z]);
  return {state, object, tap, tilt};
}

/// Taps RESUME where the game's pause screen draws it (the middle of the canvas, a little below).
export async function tapResume(page) {
  const at = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    const unit = Math.min(c.width, c.height * 9 / 16) / 20;
    return {x: r.left + r.width / 2, y: r.top + (c.height / 2 + unit * 0.4) * r.height / c.height};
  });
  await page.touchscreen.tap(at.x, at.y);
}
