// End-to-end checks of the 3D view on the real window. The web view draws WebGL in software under
// Xvfb, and WebGL output does not show in WebDriver or X screenshots, so each view's pixels are read
// back from its own canvas right after a frame it was asked to draw, checked to hold the object and
// saved as a PNG in the screens folder. The meshes and pictures are made by the checks
// (fixtures.mjs).
//
// preview3dChecks({ check, d, dropDir, screensDir }): `check` registers a named check, `d` is the
// WebDriver helper (exec, execAsync, command, click, find, ...).
import { randomBytes } from 'node:crypto';
import { mkdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { equal, sleep, waitFor as waitForIn } from './driver.mjs';
import { boxMesh, brickPixel, glbBytes, objText, pngBytes as rgbaOrRgbPng } from './fixtures.mjs';
import { ancestors, commandName, executable, parents, statusKiB } from './proc.mjs';

const EXTERNAL_REFUSED = 'External GLB resources are not allowed in preview.';
const PREVIEW_READY = 'Preview ready — Apply to keep the full result.';
const APPLIED = 'Applied — full resolution result ready.';
const CYCLES = 20;
const WARM_UP = 5;
// Growth of the web process's resident memory over the open-and-close cycles that still counts
// as noise. The page frees a lost WebGL context only when it collects the context's object, a few
// MiB each until then; a view that kept its drawing buffer would add some 25 MiB per cycle.
const MEMORY_NOISE_MIB = 128;

// The 3D view's waits get longer than the driver's default: software WebGL is slow to start.
const waitFor = (what, probe, timeoutMs = 30_000) => waitForIn(what, probe, timeoutMs);

// ---- files made by the checks ----

// An opaque 8-bit RGB PNG whose pixel (x, y) is pixel(x, y) = [r, g, b].
const pngBytes = (width, height, pixel) => rgbaOrRgbPng(width, height, pixel, 3);

// Bricks: mortar lines on a warm gradient, without alpha.
const brick = (x, y) => brickPixel(x, y).slice(0, 3);

// ---- reading the view back ----

// Asks the view for a frame (the view draws when the document reports itself shown) and reads the
// canvas in an animation-frame callback queued after the view's own, before the frame ends.
export const READ_VIEW = `
const done = arguments[arguments.length - 1];
const canvas = document.querySelector('.preview-3d-canvas canvas');
if (!canvas) { done({ error: 'no canvas' }); return; }
document.dispatchEvent(new Event('visibilitychange'));
requestAnimationFrame(() => {
  const url = canvas.toDataURL('image/png');
  const w = canvas.width, h = canvas.height;
  const img = new Image();
  img.onload = () => {
    const c = document.createElement('canvas');
    c.width = w; c.height = h;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const data = g.getImageData(0, 0, w, h).data;
    let covered = 0;
    const colours = new Set();
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3] === 0) continue;
      covered += 1;
      colours.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
    }
    const mid = ((h >> 1) * w + (w >> 1)) * 4;
    done({ url, w, h, covered: covered / (w * h), colours: colours.size,
           centre: [data[mid], data[mid + 1], data[mid + 2], data[mid + 3]] });
  };
  img.onerror = () => done({ error: 'the canvas picture does not load' });
  img.src = url;
});`;

// Counts the page's WebGL contexts from now on: every context made is remembered weakly, and
// `window.__liveGl()` answers how many are neither collected nor lost.
const COUNT_CONTEXTS = `
if (!window.__liveGl) {
  const made = [];
  const original = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
    const context = original.call(this, type, ...rest);
    if (context && String(type).startsWith('webgl') &&
        !made.some((r) => r.deref() === context)) made.push(new WeakRef(context));
    return context;
  };
  window.__liveGl = () => made.filter((r) => { const c = r.deref(); return c && !c.isContextLost(); }).length;
}
return window.__liveGl();`;

// The resident memory of the web processes started by the automation build, in MiB.
function webProcessMiB(binary) {
  const parent = parents();
  let kib = 0;
  for (const pid of parent.keys()) {
    if (!commandName(pid).startsWith('WebKitWebProces')) continue;
    if (!ancestors(pid, parent).some((a) => executable(a) === binary)) continue;
    kib += statusKiB(pid, 'VmRSS');
  }
  return kib / 1024;
}

export function preview3dChecks({ check, d, dropDir, screensDir, binary }) {
  const file = (name) => join(dropDir, name);
  const toolButton = (label) =>
    `//nav[@aria-label='Tools']//button[normalize-space(.)=${JSON.stringify(label)} or ` +
    `@aria-label=${JSON.stringify(label)}]`;
  const button = (text) => `//button[normalize-space(.)=${JSON.stringify(text)}]`;
  const studioThere = async () =>
    d.exec(`return document.querySelector("nav[aria-label='Tools']") !== null`);

  const save = (name, url) => {
    mkdirSync(screensDir, { recursive: true });
    writeFileSync(join(screensDir, `${name}.png`), Buffer.from(url.split(',')[1], 'base64'));
  };
  const alertText = () =>
    d.exec(`return document.querySelector('.preview-3d [role=alert]')?.textContent ?? null`);
  // Waits for the view to draw its object, saves the picture and answers the reading.
  const shows = async (name) => {
    const reading = await waitFor(`${name}: the object drawn`, async () => {
      const alert = await alertText();
      if (alert) throw new Error(`${name}: the view reports ${JSON.stringify(alert)}`);
      const r = await d.execAsync(READ_VIEW);
      return r && !r.error && r.covered > 0.01 ? r : null;
    });
    save(name, reading.url);
    if (reading.covered > 0.95) throw new Error(`${name}: the whole view is covered`);
    if (reading.centre[3] === 0) throw new Error(`${name}: nothing at the centre`);
    if (reading.colours < 4) throw new Error(`${name}: ${reading.colours} colours, not lit`);
    return reading;
  };
  const statusLine = () =>
    d.exec('return document.querySelector(".options-panel [role=status]")?.textContent ?? null');
  const waitStatus = (text) =>
    waitFor(`the status "${text}"`, async () => ((await statusLine()) === text ? text : null), 90_000);
  const drop = async (path) => {
    equal(await d.command('automation:drop', { uris: [pathToFileURL(path).href] }), '[true,null]', 'drop');
    await waitFor(`${path} loaded`, () =>
      d.exec(`const n = document.querySelector('.canvas-toolbar .file-name');
              return n && n.textContent === arguments[0] &&
                !document.querySelector('.processing-overlay');`, path.split('/').pop()));
  };
  const selectTool = async (label) => {
    await d.click(toolButton(label));
    await waitFor(`the ${label} tool`, () =>
      d.exec(`return document.querySelector('#root > div')?.className.startsWith('app studio')`));
  };
  const previewAndApply = async () => {
    await d.click(button('PREVIEW'));
    await waitStatus(PREVIEW_READY);
    await d.click(button('APPLY'));
    await waitStatus(APPLIED);
  };
  const setShape = (shape) =>
    d.exec(`const select = document.querySelector('.preview-3d select');
      const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
      set.call(select, arguments[0]);
      select.dispatchEvent(new Event('change', { bubbles: true }));
      return select.value;`, shape);

  check('3D view: the web view draws WebGL 2 and reads its pixels back', async () => {
    const pixel = await d.exec(`
      const canvas = document.createElement('canvas');
      canvas.width = canvas.height = 4;
      const gl = canvas.getContext('webgl2');
      if (!gl) return 'no WebGL 2';
      gl.clearColor(0.2, 0.4, 0.6, 1);
      gl.clear(gl.COLOR_BUFFER_BIT);
      const out = new Uint8Array(4);
      gl.readPixels(1, 1, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, out);
      gl.getExtension('WEBGL_lose_context')?.loseContext();
      return [...out].join(',');`);
    equal(pixel, '51,102,153,255', 'cleared pixel');
  });

  check('3D view: the page policy lets images in from data and blob URLs', async () => {
    // Textures arrive as data URLs and a mesh's embedded images go through blob URLs.
    const loaded = await d.execAsync(`
      const done = arguments[arguments.length - 1];
      const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
      const blob = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
      const load = (src) => new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve(img.naturalWidth + 'x' + img.naturalHeight);
        img.onerror = () => resolve('refused');
        img.src = src;
      });
      Promise.all([load('data:image/png;base64,' + arguments[0]), load(blob)]).then((r) => {
        URL.revokeObjectURL(blob);
        done(r.join(' '));
      });`, pngBytes(3, 2, brick).toString('base64'));
    equal(loaded, '3x2 3x2', 'data and blob images');
  });

  check('3D view: mesh_preview answers an OBJ as GLB bytes in base64', async () => {
    const obj = file('preview box.obj');
    writeFileSync(obj, objText(boxMesh([1, 2, 1])));
    const [ok, text] = JSON.parse(await d.command('mesh_preview', { path: obj }));
    equal(ok, true, `answered (${String(text).slice(0, 200)})`);
    const bytes = Buffer.from(text, 'base64');
    equal(bytes.toString('latin1', 0, 4), 'glTF', 'magic');
    equal(bytes.readUInt32LE(4), 2, 'version');
    equal(bytes.readUInt32LE(8), bytes.length, 'declared length');
  });

  // The remaining checks drive the studio's own controls.

  check('3D view: an OBJ and a GLB are shown before and after mesh optimisation', async () => {
    if (!(await studioThere())) return 'skip';
    await selectTool('MESH OPTIMIZER');
    const obj = file('tall box.obj');
    writeFileSync(obj, objText(boxMesh([10, 100, 20], [40, 50, -5])));
    await drop(obj);
    equal(await d.count('.preview-3d select'), 0, 'no shape drop-down with a mesh');
    await shows('preview3d-obj-input');
    await previewAndApply();
    await shows('preview3d-obj-optimised');

    const glb = file('textured box.glb');
    writeFileSync(glb, glbBytes(boxMesh([2, 1, 1]), { png: pngBytes(64, 64, brick) }));
    await drop(glb);
    const input = await shows('preview3d-glb-input');
    await previewAndApply();
    const optimised = await shows('preview3d-glb-optimised');
    // The embedded brick texture shows: far more colours than a flat-shaded box.
    for (const [name, r] of [['input', input], ['optimised', optimised]]) {
      if (r.colours < 50) throw new Error(`textured GLB (${name}): only ${r.colours} colours`);
    }
  });

  check('3D view: its script is loaded apart, and the page\'s own script holds no three.js',
        async () => {
    if (!(await studioThere())) return 'skip';
    const scripts = await d.execAsync(`const done = arguments[arguments.length - 1];
      const main = document.querySelector('script[type=module]').src;
      // The page's script names the view's script, which it imports on first use.
      const viewOf = (text) => {
        const m = /Preview3D-[A-Za-z0-9_-]+\.js/.exec(text);
        return m ? new URL('/assets/' + m[0], main).href : undefined;
      };
      const marks = (url) => url
        ? fetch(url).then((r) => r.text()).then((t) => t.includes('THREE.WebGLRenderer'))
        : Promise.resolve(null);
      fetch(main).then((r) => r.text()).then((text) => {
        const view = viewOf(text);
        return Promise.all([marks(main), marks(view)]).then(([inMain, inView]) =>
          done({ main, view: view ?? null, inMain, inView }));
      });`);
    if (!scripts.view) throw new Error('no separate 3D preview script was loaded');
    equal(scripts.inView, true, 'three.js in the 3D preview script');
    equal(scripts.inMain, false, `three.js in the page's script ${scripts.main}`);
  });

  check('3D view: hostile GLBs end in the error paragraph and the studio stays', async () => {
    if (!(await studioThere())) return 'skip';
    await selectTool('MESH OPTIMIZER');
    const cases = [
      ['outside.glb', (json) => (json.buffers[0].uri = 'https://example.com/mesh.bin'), EXTERNAL_REFUSED],
      ['huge.glb', (json) => json.accessors.push({ componentType: 5126, count: 10_000_000, type: 'VEC4' }),
       'GLB vertex data exceeds the preview budget.'],
      ['no asset.glb', (json) => delete json.asset, /^Error: /],
    ];
    for (const [name, edit, expected] of cases) {
      const path = file(name);
      writeFileSync(path, glbBytes(boxMesh([1, 1, 1]), { edit }));
      await drop(path);
      // The previous file's error stays until the new set-up clears it.
      const matches = (text) =>
        text !== null && (expected instanceof RegExp ? expected.test(text) : text === expected);
      await waitFor(`${name}: the error ${expected}`, async () => matches(await alertText()));
      equal(await d.exec('return document.title'), 'Morvane', 'page responsive');
    }
    const broken = file('broken.glb');
    writeFileSync(broken, Buffer.from('glTF but nothing else'));
    await drop(broken);
    await waitFor('broken.glb: the error', async () => (await alertText()) === 'Invalid GLB header.');
  });

  check('3D view: a normal map on each primitive', async () => {
    if (!(await studioThere())) return 'skip';
    await selectTool('NORMAL MAP');
    const picture = file('bricks for 3d.png');
    writeFileSync(picture, pngBytes(128, 128, brick));
    await drop(picture);
    await previewAndApply();
    await d.click(button('3D'));
    const shapes = await d.exec(
      `return [...document.querySelectorAll('.preview-3d select option')].map((o) => o.textContent)`);
    equal(shapes.join(','), 'Sphere,Plane,Cube', 'shapes');
    for (const shape of ['Sphere', 'Plane', 'Cube']) {
      equal(await setShape(shape), shape, 'shape chosen');
      await shows(`preview3d-normal-${shape.toLowerCase()}`);
    }
    await d.screenshot('preview3d-normal-window');
    // An idle view asks for no frames.
    const frames = await d.execAsync(`const done = arguments[arguments.length - 1];
      const original = window.requestAnimationFrame;
      let asked = 0;
      window.requestAnimationFrame = (callback) => { asked += 1; return original(callback); };
      setTimeout(() => { window.requestAnimationFrame = original; done(asked); }, 1500);`);
    equal(frames, 0, 'frames asked for by an idle view');
    await d.click(button('2D'));
  });

  check('3D view: a texture whose data URL is longer than the web view takes still shows',
    async () => {
      if (!(await studioThere())) return 'skip';
      await selectTool('NORMAL MAP');
      // Noise barely compresses: about 58 MB of PNG, 77 MB as a data URL.
      const noisy = file('noise for 3d.png');
      const noise = randomBytes(4400 * 4400 * 3);
      writeFileSync(noisy, pngBytes(4400, 4400, (x, y) => {
        const i = (y * 4400 + x) * 3;
        return [noise[i], noise[i + 1], noise[i + 2]];
      }));
      if (statSync(noisy).size * 4 / 3 < 64 * 1024 * 1024) throw new Error('the fixture is too small');
      await drop(noisy);
      await waitFor('the large image shown in 2D', () => d.exec(`const img =
        document.querySelector('.image-frame img');
        return img && img.complete && img.naturalWidth === 4400;`), 120_000);
      await d.click(button('3D'));
      equal(await setShape('Plane'), 'Plane', 'shape chosen');
      const reading = await waitFor('the noise texture drawn', async () => {
        const r = await d.execAsync(READ_VIEW);
        return r && !r.error && r.colours > 20_000 ? r : null;
      }, 120_000);
      save('preview3d-large-texture', reading.url);
      await d.screenshot('preview3d-large-texture-window');
      await d.click(button('2D'));
    });

  check(`3D view: opening and closing it ${CYCLES} times leaves no WebGL context or memory behind`,
        async () => {
    if (!(await studioThere())) return 'skip';
    await d.exec(COUNT_CONTEXTS);
    await selectTool('NORMAL MAP');
    const picture = file('bricks for cycles.png');
    writeFileSync(picture, pngBytes(128, 128, brick));
    await drop(picture);
    const cycle = async () => {
      await d.click(button('3D'));
      await waitFor('the 3D view', () => d.exec(`return !!document.querySelector('.preview-3d canvas')`));
      const r = await waitFor('a drawn frame', async () => {
        const reading = await d.execAsync(READ_VIEW);
        return reading && !reading.error && reading.covered > 0.01 ? reading : null;
      });
      await d.click(button('2D'));
      await waitFor('the 2D view', () => d.exec(`return !document.querySelector('.preview-3d')`));
      return r;
    };
    // The first views fill the page's caches (script, shaders, pools): they are not counted.
    for (let i = 0; i < WARM_UP; i += 1) await cycle();
    const samples = [];
    for (let i = 0; i < CYCLES; i += 1) {
      await cycle();
      if (binary) samples.push(webProcessMiB(binary));
    }
    equal(await d.exec('return window.__liveGl()'), 0, 'live WebGL contexts after closing');
    if (binary) {
      // Resident memory moves by tens of MiB with the page's garbage collection, so the first
      // and the last few cycles are compared by their medians.
      const middle = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
      const first = middle(samples.slice(0, 5));
      const last = middle(samples.slice(-5));
      console.log(`     web process memory over ${CYCLES} cycles: ${first.toFixed(0)} MiB, then ` +
                  `${last.toFixed(0)} MiB`);
      if (last - first > MEMORY_NOISE_MIB) {
        throw new Error(`web process memory grew by ${(last - first).toFixed(0)} MiB`);
      }
    }
  });
}
