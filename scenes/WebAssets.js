// The game's pictures and sounds in the browser, from the page's data file (made by make-web-assets).
//
// The pictures are lossless WebP, and /assets/pictures.json says how the decoded pixels lie in the
// bank files the game reads. Before the program starts, the browser's own decoder turns them back into
// those files, in /assets/cache, byte for byte the ones a native build makes, so the game checks and
// loads them as it does there and paints nothing. A picture that cannot be decoded leaves its bank out,
// with its name in the log; the game then makes that bank itself (and says so).
//
// The sounds are Ogg Opus, listed in /assets/sounds.json. The game starts with them silent (see
// scenes/WebSounds.h); they are decoded off the main thread meanwhile and handed over one by one. One
// that cannot be decoded is named in the log and made by the game.
// (No destructuring here: the build's JavaScript optimiser drops it.)
(() => {
  const list = '/assets/pictures.json';
  const note = (text) => (Module.printErr || console.warn)('assets: ' + text);

  // Every picture is stored opaque, so no decoder rounds its colours through premultiplied alpha. With
  // the browser's image decoder the pixels go straight to where they lie in the bank (the colour half,
  // its alpha 255), then the alpha half's grey into the alpha bytes; otherwise a canvas gives them.
  async function decodeInto(bank, picture, bytes) {
    if (typeof ImageDecoder !== 'function') {
      place(bank, picture, await decodeOnCanvas(bytes));
      return;
    }
    const decoder = new ImageDecoder({data: bytes, type: 'image/webp', premultiplyAlpha: 'none',
                                      colorSpaceConversion: 'none'});
    try {
      const image = (await decoder.decode()).image;
      try {
        const w = picture.width, h = picture.height;
        checkSize(picture, image.codedWidth, image.codedHeight);
        await image.copyTo(bank, {rect: {x: 0, y: 0, width: w, height: h},
                                  layout: [{offset: picture.at, stride: w * 4}], format: 'RGBA'});
        if (picture.alpha) {
          const alpha = new Uint8Array(w * h * 4);
          await image.copyTo(alpha, {rect: {x: w, y: 0, width: w, height: h}, format: 'RGBA'});
          for (let i = 0, o = picture.at + 3; i < alpha.length; i += 4, o += 4) {
            bank[o] = alpha[i];
          }
        }
      } finally {
        image.close();
      }
    } finally {
      decoder.close();
    }
  }

  async function decodeOnCanvas(bytes) {
    const bitmap = await createImageBitmap(new Blob([bytes], {type: 'image/webp'}),
                                           {premultiplyAlpha: 'none', colorSpaceConversion: 'none'});
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d', {willReadFrequently: true});
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    return {width: canvas.width, height: canvas.height,
            rgba: context.getImageData(0, 0, canvas.width, canvas.height).data};
  }

  function checkSize(picture, width, height) {
    if (width !== (picture.alpha ? 2 * picture.width : picture.width) || height !== picture.height) {
      throw new Error(`${picture.src} is ${width}x${height}, not the picture it should be`);
    }
  }

  // Puts the picture's pixels where they lie in the bank: RGBA rows, the alpha (when it has one) taken
  // from the grey right half of the stored picture.
  function place(bank, picture, decoded) {
    const width = picture.width, height = picture.height, alpha = picture.alpha;
    checkSize(picture, decoded.width, decoded.height);
    const from = decoded.rgba;
    const rowIn = decoded.width * 4;
    for (let y = 0; y < height; ++y) {
      let i = y * rowIn, o = picture.at + y * width * 4;
      const a = i + width * 4;
      for (let x = 0; x < width; ++x, i += 4, o += 4) {
        bank[o] = from[i];
        bank[o + 1] = from[i + 1];
        bank[o + 2] = from[i + 2];
        bank[o + 3] = alpha ? from[a + x * 4] : 255;
      }
    }
  }

  async function makeBank(entry) {
    const bank = new Uint8Array(entry.size);
    for (const piece of entry.pieces) {
      const at = piece[0], hex = piece[1];
      for (let i = 0; i < hex.length; i += 2) {
        bank[at + i / 2] = parseInt(hex.substr(i, 2), 16);
      }
    }
    await Promise.all(entry.pictures.map(async (picture) => {
      const path = '/assets/' + picture.src;
      try {
        await decodeInto(bank, picture, FS.readFile(path));
      } catch (e) {
        throw new Error(`${picture.src} cannot be decoded (${e && e.message || e})`);
      } finally {
        try { FS.unlink(path); } catch (e) { /* already gone */ }
      }
    }));
    FS.writeFile('/assets/cache/' + entry.file, bank);
  }

  const whenRunning = (fn) => {
    if (runtimeInitialized) {
      fn();
    } else {
      setTimeout(() => whenRunning(fn), 10);
    }
  };

  // Decodes one sound at its own rate and cuts off what was encoded around it.
  async function decodeSound(clip) {
    const path = '/assets/' + clip.src;
    const bytes = FS.readFile(path);
    try { FS.unlink(path); } catch (e) { /* already gone */ }
    const buffer = await new OfflineAudioContext(clip.channels, 1, clip.rate).decodeAudioData(bytes.buffer);
    if (buffer.numberOfChannels !== clip.channels) {
      throw new Error(`it has ${buffer.numberOfChannels} channels, not ${clip.channels}`);
    }
    // A decoder may end the stream a little early; a few missing frames at the end are silence.
    const n = Math.min(clip.frames, buffer.length - clip.lead);
    if (n < clip.frames - 960) {
      throw new Error(`${buffer.length} frames where ${clip.frames + 2 * clip.lead} were expected`);
    }
    const out = new Float32Array(clip.frames * clip.channels);
    for (let c = 0; c < clip.channels; ++c) {
      const d = buffer.getChannelData(c);
      for (let i = 0; i < n; ++i) {
        out[i * clip.channels + c] = d[clip.lead + i];
      }
    }
    return out;
  }

  function handOver(clip, samples) {
    whenRunning(() => {
      const at = Module._malloc(samples.length * 4);
      if (!at) {
        sounds.made += Module.ccall('skarvel_sound_failed', 'number', ['string'], [clip.name]);
        return;
      }
      HEAPF32.set(samples, at >> 2);
      const taken = Module.ccall('skarvel_sound_arrived', 'number', ['string', 'number', 'number'],
                                 [clip.name, at, samples.length]);
      Module._free(at);
      sounds.arrived += taken;
      sounds.heads[clip.name] = samples.slice(0, 4800 * clip.channels);
    });
  }

  function decodeSounds() {
    let clips;
    try {
      clips = JSON.parse(FS.readFile('/assets/sounds.json', {encoding: 'utf8'})).clips;
    } catch (e) {
      return; // the game says so, and makes them
    }
    for (const clip of clips) {
      decodeSound(clip).then((samples) => handOver(clip, samples), (e) => {
        note(`${clip.src} cannot be decoded (${e && e.message || e}); the game makes the sound ${clip.name} itself`);
        whenRunning(() => {
          sounds.made += Module.ccall('skarvel_sound_failed', 'number', ['string'], [clip.name]);
        });
      });
    }
  }

  function start() {
    let banks;
    try {
      banks = JSON.parse(FS.readFile(list, {encoding: 'utf8'})).banks;
      FS.mkdirTree('/assets/cache');
    } catch (e) {
      note(`${list} cannot be read (${e && e.message || e}); the game makes its pictures itself`);
      return Promise.resolve();
    }
    return Promise.all(banks.map((entry) => makeBank(entry).catch((e) => {
      note(`${e.message}; the game makes ${entry.file} itself`);
    })));
  }

  // The browser tests compare the banks laid out here, and the start of each sound handed over, with
  // the native build's, and count the sounds handed over and those the game made.
  Module.skarvelAssetFile = (name) => FS.readFile('/assets/cache/' + name);
  const sounds = Module.skarvelSounds = {arrived: 0, made: 0, heads: {}};

  // The data file's contents are in place once the loader's own step is done, which may come before or
  // after this one: the pictures are decoded as soon as their list is there, and the program waits.
  Module.preRun = [].concat(Module.preRun || []);
  Module.preRun.push(() => {
    let started = false;
    const monitor = Module.monitorRunDependencies;
    const check = (left) => {
      if (started) {
        return;
      }
      const there = FS.analyzePath(list).exists;
      if (!there && left > 1) {
        return;
      }
      started = true;
      Module.monitorRunDependencies = monitor;
      // The loader makes the data file's files one after another in one go: the list may be there
      // before the pictures are, but not once that has run.
      Promise.resolve()
        .then(() => there ? start() : note(`${list} is missing; the game makes its pictures itself`))
        .finally(() => {
          removeRunDependency('skarvel-pictures');
          decodeSounds();
        });
    };
    addRunDependency('skarvel-pictures');
    // Looked at once every step of this start has run (the loader's among them), then as they end.
    Promise.resolve().then(() => {
      if (started) return;
      Module.monitorRunDependencies = (left) => {
        if (monitor) monitor(left);
        check(left);
      };
      check(runDependencies);
    });
  });
})();
