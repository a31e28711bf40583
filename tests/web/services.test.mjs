// The browser back-ends on their own, built for node (app/web's skarvel_web_probe): the fetch transport
// gives the desktop's results and errors against the real development server, the localStorage
// preference store keeps values exactly and survives a refusing Storage, device motion converts to the
// engine's convention, and the canvas layout stays portrait. Node has fetch; localStorage is a Storage
// of the test's own, so it can refuse writes as a full or disabled one does.
//
// Environment: SKARVEL_WEB_PROBE (default build/web/app/web/probe/web-services-probe.cjs) and
// SKARVEL_ADCONFIG_SERVER as for game.test.mjs.

import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {createRequire} from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const probePath = process.env.SKARVEL_WEB_PROBE ||
                  path.join(root, 'build', 'web', 'app', 'web', 'probe', 'web-services-probe.cjs');
const serverProgram = [
  process.env.SKARVEL_ADCONFIG_SERVER,
  path.join(root, 'build', 'debug', 'tools', 'adconfig-server', 'adconfig-server'),
  path.join(root, 'build', 'release', 'tools', 'adconfig-server', 'adconfig-server'),
].filter(Boolean).find((p) => fs.existsSync(p));

/// A Storage as browsers have it, with a switch that makes every write throw as a full one does.
class TestStorage {
  constructor() {
    this.items = new Map();
    this.refuse = false;
  }
  get length() { return this.items.size; }
  key(i) { return Array.from(this.items.keys())[i] ?? null; }
  getItem(k) { return this.items.has(k) ? this.items.get(k) : null; }
  setItem(k, v) {
    if (this.refuse) {
      const e = new Error('The quota has been exceeded.');
      e.name = 'QuotaExceededError';
      throw e;
    }
    this.items.set(String(k), String(v));
  }
  removeItem(k) { this.items.delete(k); }
}

let probe;
let servers = [];

function startServer(args) {
  return new Promise((resolve, reject) => {
    const child = spawn(serverProgram, ['--host', '127.0.0.1', '--port', '0', ...args],
                        {stdio: ['ignore', 'pipe', 'inherit']});
    servers.push(child);
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk.toString();
      const m = text.match(/listening on (http:\/\/\S+)/);
      if (m) {
        resolve(m[1]);
      }
    });
    child.on('exit', (code) => reject(new Error('adconfig-server exited with ' + code)));
  });
}

const call = (name, types, args) => probe.ccall(name, 'string', types, args);
const json = (name, types = [], args = []) => JSON.parse(call(name, types, args));

/// Polls the client, letting the event loop run between polls, until the request ends.
async function finish(index, timeoutMs = 10000) {
  const giveUp = Date.now() + timeoutMs;
  for (;;) {
    probe.ccall('probe_http_poll', 'number', [], []);
    const r = json('probe_http_result', ['number'], [index]);
    if (r.done || Date.now() > giveUp) {
      return r;
    }
    await new Promise((res) => setTimeout(res, 5));
  }
}
const get = (url) => probe.ccall('probe_http_start', 'number', ['string', 'string'], [url, null]);
const post = (url, fields) => probe.ccall('probe_http_start', 'number', ['string', 'string'],
                                          [url, fields.map(([n, v]) => n + '\n' + v + '\n').join('')]);

before(async () => {
  globalThis.localStorage = new TestStorage();
  if (fs.existsSync(probePath)) {
    // Handed over as bytes: this Emscripten would fetch() a file path in node, which node refuses.
    const wasmBinary = fs.readFileSync(probePath.replace(/\.cjs$/, '.wasm'));
    probe = await createRequire(import.meta.url)(probePath)({wasmBinary});
  }
});
after(() => servers.forEach((s) => s.kill('SIGTERM')));

test('rasteriser row functions on WebAssembly SIMD give the per-pixel formulas exactly', () => {
  const r = JSON.parse(probe.ccall('probe_raster_kernels', 'string', [], []));
  assert.equal(r.simd, true, 'the browser build uses WebAssembly SIMD');
  assert.ok(r.rows > 1000);
  assert.deepEqual(r.wrong, []);
});

test('fetch transport: replies, HTTP errors, refused connections, bad schemes', async (t) => {
  assert.ok(probe, `the probe is not built (${probePath}); run scripts/build-web.sh`);
  assert.ok(serverProgram, 'adconfig-server is not built');
  probe.ccall('probe_reset', null, [], []);
  const ok = await startServer(['--devpage', 'page-äö', '--inter', '3#4~2']);
  const failing = await startServer(['--status', '503']);

  const reply = await finish(get(ok + '/android/jsads1.aspx'));
  assert.deepEqual([reply.failed, reply.status, reply.body, reply.error], [false, 200, 'page-\u00c3\u00a4\u00c3\u00b6', ''],
                   'the body arrives as the bytes the server sent');

  const form = await finish(post(ok + '/sdk/inter.aspx', [['id', 'a b&c=d'], ['AppId', '7856'], ['appver', '']]));
  assert.deepEqual([form.failed, form.status, form.body], [false, 200, '3#4~2']);

  const error = await finish(get(failing + '/android/jsads1.aspx'));
  assert.deepEqual([error.failed, error.status, error.error, error.body], [true, 503, 'HTTP status 503', 'server error'],
                   'a status >= 400 fails with the status and keeps the body, as on the desktop');

  const missing = await finish(get(ok + '/no/such/path'));
  assert.deepEqual([missing.failed, missing.status, missing.error], [true, 404, 'HTTP status 404']);

  const refused = await finish(get('http://127.0.0.1:9/android/jsads1.aspx'));
  assert.equal(refused.failed, true);
  assert.equal(refused.status, 0);
  assert.match(refused.error, /could not fetch http:\/\/127\.0\.0\.1:9\//);

  const scheme = await finish(get('ftp://127.0.0.1/x'));
  assert.deepEqual([scheme.failed, scheme.error], [true, 'Protocol "ftp" not supported']);
});

test('fetch transport: cancel, time-out and shut-down end the request as failed', async () => {
  assert.ok(probe && serverProgram);
  probe.ccall('probe_reset', null, [], []);
  const slow = await startServer(['--delay-ms', '3000', '--devpage', 'late']);

  const cancelled = get(slow + '/android/jsads1.aspx');
  probe.ccall('probe_http_poll', 'number', [], []); // started
  probe.ccall('probe_http_cancel', null, ['number'], [cancelled]);
  const c = await finish(cancelled);
  assert.deepEqual([c.done, c.failed, c.error, c.body], [true, true, 'cancelled', '']);
  await new Promise((res) => setTimeout(res, 50));
  assert.equal(json('probe_http_result', ['number'], [cancelled]).error, 'cancelled',
               'a cancelled request never reports success afterwards');

  probe.ccall('probe_setting', null, ['string', 'string'], ['http.timeout-ms', '300']);
  const timedOut = await finish(get(slow + '/android/jsads1.aspx'));
  assert.deepEqual([timedOut.failed, timedOut.error], [true, 'Operation timed out after 300 milliseconds']);

  const pending = get(slow + '/android/jsads1.aspx');
  probe.ccall('probe_http_poll', 'number', [], []);
  probe.ccall('probe_http_drop_client', null, [], []);
  const dropped = json('probe_http_result', ['number'], [pending]);
  assert.deepEqual([dropped.done, dropped.failed, dropped.error], [true, true, 'client shut down']);
});

test('localStorage preferences: typed, exact, per prefix, durable', () => {
  assert.ok(probe);
  probe.ccall('probe_reset', null, [], []);
  const storage = globalThis.localStorage = new TestStorage();
  storage.setItem('other.app', 'kept');
  probe.ccall('probe_prefs_open', null, ['string'], ['skarvel.pref.']);
  probe.ccall('probe_prefs_set_int', null, ['string', 'number'], ['bestScore', 412]);
  const bytes = [0x61, 0x00, 0xff, 0x0a, 0x62]; // NUL, a byte that is not UTF-8, a newline
  const buf = probe._malloc(bytes.length);
  probe.HEAPU8.set(bytes, buf);
  probe.ccall('probe_prefs_set_bytes', null, ['string', 'number', 'number'], ['blob', buf, bytes.length]);
  probe._free(buf);
  probe.ccall('probe_prefs_set_bytes', null, ['string', 'number', 'number'], ['language_select', 0, 0]);
  call('probe_prefs_get', ['string'], ['x']);
  assert.equal(storage.getItem('skarvel.pref.bestScore'), 'i:412');
  assert.match(storage.getItem('skarvel.pref.blob'), /^b:/);
  assert.equal(storage.getItem('skarvel.pref.language_select'), 's:');

  // A new store (a reload of the page) reads the same values back.
  probe.ccall('probe_prefs_open', null, ['string'], ['skarvel.pref.']);
  assert.deepEqual(json('probe_prefs_get', ['string'], ['bestScore']), {has: true, int: 412, text: ''});
  const blob = json('probe_prefs_get', ['string'], ['blob']);
  assert.deepEqual([...blob.text].map((ch) => ch.charCodeAt(0)), bytes, 'bytes come back exactly');
  assert.equal(blob.int, -7, 'an integer read of a text gives the default');
  assert.deepEqual(json('probe_prefs_get', ['string'], ['language_select']), {has: true, int: -7, text: ''});
  assert.deepEqual(json('probe_prefs_get', ['string'], ['absent']), {has: false, int: -7, text: ''});

  probe.ccall('probe_prefs_delete_all', null, [], []);
  assert.equal(json('probe_prefs_get', ['string'], ['bestScore']).has, false);
  assert.deepEqual(Array.from(storage.items.keys()), ['other.app'], 'only the store\'s own entries go');
});

test('localStorage preferences: malformed entries are skipped, a refusing Storage keeps the session going',
     () => {
  assert.ok(probe);
  probe.ccall('probe_reset', null, [], []);
  const storage = globalThis.localStorage = new TestStorage();
  storage.setItem('skarvel.pref.good', 'i:5');
  storage.setItem('skarvel.pref.notANumber', 'i:5x');
  storage.setItem('skarvel.pref.noKind', '12');
  storage.setItem('skarvel.pref.badBase64', 'b:@@');
  probe.ccall('probe_prefs_open', null, ['string'], ['skarvel.pref.']);
  assert.equal(json('probe_prefs_get', ['string'], ['good']).int, 5);
  for (const k of ['notANumber', 'noKind', 'badBase64']) {
    assert.equal(json('probe_prefs_get', ['string'], [k]).has, false, k);
  }
  const opened = json('probe_prefs_state');
  assert.equal(opened.log.filter((l) => l.includes('is malformed and was ignored')).length, 3, opened.log.join('\n'));

  storage.refuse = true;
  probe.ccall('probe_prefs_set_int', null, ['string', 'number'], ['bestScore', 9]);
  probe.ccall('probe_prefs_set_int', null, ['string', 'number'], ['number', 3]);
  const state = json('probe_prefs_state');
  assert.equal(state.durable, false);
  assert.equal(state.log.filter((l) => l.includes('localStorage failed')).length, 1, 'reported once');
  assert.match(state.log.at(-1), /QuotaExceededError/);
  assert.equal(json('probe_prefs_get', ['string'], ['bestScore']).int, 9, 'the session keeps the value');
  assert.equal(storage.getItem('skarvel.pref.bestScore'), null);
});

test('device motion in g with the engine\'s sign, and the portrait canvas', () => {
  assert.ok(probe);
  const motion = (x, y, z, angle = 0) => json('probe_motion', ['number', 'number', 'number', 'number'],
                                              [x, y, z, angle]);
  const g = 9.80665;
  const close = (a, b) => a.every((v, i) => Math.abs(v - b[i]) < 1e-6);
  // Browsers report the device pushing against gravity; the engine reads the pull of gravity.
  assert.ok(close(motion(0, g, 0).g, [0, -1, 0]), 'upright in portrait');
  assert.ok(close(motion(0, 0, g).g, [0, 0, -1]), 'flat, screen up');
  assert.ok(motion(-g / 2, 0, g * 0.86).g[0] > 0.49, 'right edge down makes x positive');
  // Read in the screen's frame: the screen's right edge down steers right however the phone is held.
  const rightEdgeDown = [[0, [-g / 2, 0, g]], [90, [0, g / 2, g]], [180, [g / 2, 0, g]], [270, [0, -g / 2, g]]];
  for (const [angle, reading] of rightEdgeDown) {
    const a = motion(...reading, angle).g;
    assert.ok(a[0] > 0.49 && Math.abs(a[1]) < 1e-6, `screen turned ${angle}: ${a}`);
  }
  assert.ok(close(motion(0, -g, 0, 180).g, [0, -1, 0]), 'upside-down portrait held upright on its screen');
  assert.equal(motion(0, g, 0).plausible, true);
  assert.equal(motion(0, 0, 0).plausible, false, 'the all-zero reading of a browser without a sensor');
  assert.equal(motion(NaN, 0, 0).plausible, false);

  const layout = (w, h, r, m) => json('probe_layout', ['number', 'number', 'number', 'number'], [w, h, r, m]);
  assert.deepEqual(layout(720, 1280, 1, 1280), {css: [720, 1280], pixels: [720, 1280]});
  assert.deepEqual(layout(1920, 1080, 1, 1280), {css: [607, 1080], pixels: [607, 1080]},
                   'a landscape window gets a 9:16 canvas as tall as the window');
  assert.deepEqual(layout(390, 844, 3, 1280), {css: [390, 844], pixels: [591, 1280]},
                   'a phone draws at device resolution up to the height limit');
  assert.deepEqual(layout(0, 0, 0, 1280).pixels, [1, 1]);

  const median = (values) => {
    const p = probe._malloc(values.length * 8);
    probe.HEAPF64.set(values, p / 8);
    const m = probe.ccall('probe_median', 'number', ['number', 'number'], [p, values.length]);
    probe._free(p);
    return m;
  };
  assert.equal(median([5, 1, 3]), 3);
  assert.equal(median([4, 1, 3, 2]), 2.5);
  assert.equal(median([]), 0);
});
