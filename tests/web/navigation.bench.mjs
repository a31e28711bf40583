// Benchmark of the browser build's start, in headless Chromium on this machine: the time from the
// navigation to the game's first frame (the loading screen stepping aside), on a first visit (a fresh
// browser: nothing cached, the files come from the local server) and on later visits (the service
// worker's copy and the compiled program kept). Beside it, in the same browsers and run, a baseline page
// that draws one framebuffer of the canvas's size and nothing else. Also the page's size: each file the
// page downloads, gzip-compressed (-9).
//
//   node tests/web/navigation.bench.mjs [--rounds N] [--later N] [--builds DIR,DIR...] [--json FILE]
//
// --builds compares web builds (folders like build/web/app/web) in one run, a fresh browser for each in
// every round. Environment as for the browser tests (SKARVEL_WEB_DIR, SKARVEL_ADCONFIG_SERVER, CHROMIUM). A first visit's time includes its download, which on this machine's local server is
// short; "download" is when the last of the page's files had arrived.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import {artefacts, chromiumPath, gpuArgs, loadPlaywright, serverProgram, startServer, until, webDir}
  from './harness.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 && at + 1 < args.length ? args[at + 1] : fallback;
};
const kRounds = Number(option('--rounds', '9'));
const kLater = Number(option('--later', '3'));
const jsonOut = option('--json', path.join(artefacts, 'navigation-bench.json'));
const builds = option('--builds', webDir).split(',').filter(Boolean);

// The files a visit downloads, and the page's size: each of them gzip-compressed. The page runs one of
// two programs: the threaded one where the server isolates it (the development server does).
const kShared = ['index.html', 'skarvel.data', 'sw.js', 'manifest.webmanifest'];
const kPrograms = {single: ['skarvel.js', 'skarvel.wasm'],
                   threaded: ['skarvel-threads.js', 'skarvel-threads.wasm', 'skarvel-threads.worker.js']};

// Draws one framebuffer of the canvas's size once the page has loaded, as the game's first frame does.
const kBaseline = `<!doctype html><html><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1"></head>
<body style="margin:0;background:#000"><canvas id="c"></canvas><script>
const c = document.getElementById('c');
c.width = Math.round(innerWidth * devicePixelRatio);
c.height = Math.round(innerHeight * devicePixelRatio);
const frame = new ImageData(c.width, c.height);
new Uint32Array(frame.data.buffer).fill(0xff406080);
requestAnimationFrame(() => {
  c.getContext('2d').putImageData(frame, 0, 0);
  window.__firstFrame = performance.now();
});
</script></body></html>`;

// Notes when the game's loading screen steps aside (its first frame is on the canvas).
const watchFirstFrame = () => {
  window.__firstFrame = null;
  document.addEventListener('DOMContentLoaded', () => {
    const screen = document.getElementById('loading');
    if (!screen) return;
    new MutationObserver(() => {
      if (window.__firstFrame === null && screen.classList.contains('done')) {
        window.__firstFrame = performance.now();
      }
    }).observe(screen, {attributes: true, attributeFilter: ['class']});
  });
};

const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
};

/// Copies a build beside the baseline page and serves it.
async function serve(dir) {
  const site = fs.mkdtempSync(path.join(os.tmpdir(), 'skarvel-navigation-'));
  fs.cpSync(dir, site, {recursive: true, filter: (p) => !/\/(CMakeFiles|probe|fonts)$/.test(p)});
  fs.writeFileSync(path.join(site, 'baseline.html'), kBaseline);
  const server = await startServer(site);
  const size = {};
  for (const f of [...kShared, ...kPrograms.single, ...kPrograms.threaded]) {
    if (fs.existsSync(path.join(site, f))) {
      const bytes = fs.readFileSync(path.join(site, f));
      size[f] = {bytes: bytes.length, gzip: zlib.gzipSync(bytes, {level: 9}).length};
    }
  }
  const stop = () => {
    server.child.kill('SIGTERM');
    fs.rmSync(site, {recursive: true, force: true});
  };
  return {dir, url: server.url, size, stop, first: [], later: [], download: [], assetLines: new Set()};
}

async function main() {
  const playwright = await loadPlaywright();
  if (!playwright || !fs.existsSync(chromiumPath) || !serverProgram) {
    console.error('needs playwright-core (npm ci in tests/web), Chromium and a built adconfig-server');
    process.exit(2);
  }
  const served = [];
  for (const dir of builds) {
    served.push(await serve(dir));
  }
  const baseline = {first: [], later: []};
  const launch = () => playwright.chromium.launch({executablePath: chromiumPath, headless: true,
                                                  args: ['--no-sandbox', '--mute-audio', ...gpuArgs]});
  const open = async (browser, build) => {
    const context = await browser.newContext({viewport: {width: 412, height: 915}, deviceScaleFactor: 1});
    const page = await context.newPage();
    if (build) {
      page.on('console', (m) => {
        if (/assets/.test(m.text())) build.assetLines.add(m.text());
      });
    }
    await page.addInitScript(watchFirstFrame);
    const firstFrame = () => until('the first frame', () => page.evaluate(() => window.__firstFrame), 60000, 5);
    return {page, firstFrame};
  };
  try {
    for (let round = 0; round < kRounds; ++round) {
      {
        const browser = await launch();
        try {
          const {page, firstFrame} = await open(browser, null);
          const at = served[0].url + '/baseline.html';
          await page.goto(at);
          baseline.first.push(await firstFrame());
          for (let i = 0; i < kLater; ++i) {
            await page.goto(at);
            baseline.later.push(await firstFrame());
          }
        } finally {
          await browser.close();
        }
      }
      for (const build of served) {
        const browser = await launch();
        try {
          const {page, firstFrame} = await open(browser, build);
          await page.goto(build.url + '/');
          build.first.push(await firstFrame());
          build.download.push(await page.evaluate(() =>
            Math.max(...performance.getEntriesByType('resource').map((e) => e.responseEnd))));
          // Later visits come once the service worker keeps the build.
          await until('the offline copy', () => page.evaluate(async () => {
            const r = await navigator.serviceWorker.getRegistration();
            return Boolean(r && r.active);
          }), 60000);
          for (let i = 0; i < kLater; ++i) {
            await page.goto(build.url + '/');
            build.later.push(await firstFrame());
          }
        } finally {
          await browser.close();
        }
      }
    }
  } finally {
    for (const build of served) build.stop();
  }

  const f = (v) => v.toFixed(0).padStart(5);
  console.log(`navigation to the first frame, medians of ${kRounds} browsers (${kLater} later visits each):`);
  console.log(`  baseline (one framebuffer)  first visit ${f(median(baseline.first))} ms` + ' '.repeat(30) +
              `later visit ${f(median(baseline.later))} ms`);
  const result = {rounds: kRounds, laterPerRound: kLater,
                  baseline: {firstMs: median(baseline.first), laterMs: median(baseline.later), samples: baseline},
                  builds: []};
  for (const b of served) {
    const pageGzip = {};
    for (const [program, files] of Object.entries(kPrograms)) {
      if (files.every((f) => b.size[f])) {
        pageGzip[program] = [...kShared, ...files].reduce((a, f) => a + b.size[f].gzip, 0);
      }
    }
    const r = {build: b.dir, firstMs: median(b.first), firstDownloadDoneMs: median(b.download),
               laterMs: median(b.later), pageGzipBytes: pageGzip, files: b.size, assetLogLines: [...b.assetLines],
               samples: {first: b.first, later: b.later, download: b.download}};
    result.builds.push(r);
    console.log(`  ${b.dir}`);
    console.log(`    game                      first visit ${f(r.firstMs)} ms (files all in by ${f(r.firstDownloadDoneMs)} ms)` +
                `   later visit ${f(r.laterMs)} ms`);
    console.log('    page, gzip-compressed: ' + Object.entries(pageGzip).map(([k, n]) => `${k} program ${n} bytes`).join(', ') +
                ' (' + Object.entries(b.size).map(([k, s]) => `${k} ${s.gzip}`).join(', ') + ')');
    for (const line of b.assetLines) console.log('    log: ' + line);
  }
  fs.mkdirSync(path.dirname(jsonOut), {recursive: true});
  fs.writeFileSync(jsonOut, JSON.stringify(result, null, 2) + '\n');
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
