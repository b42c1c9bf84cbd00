// End-to-end checks of what the workspace shows and where failures appear: the seamless tiles in
// the Original mode, the texture-rip corner markers after a run, a history entry whose files are
// gone, and a GLB whose buffer is a data URL. Real files made here, the real back end, real clicks;
// pixels are read from the window's own pictures.
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { equal, waitFor, withText } from './driver.mjs';
import {
  boxMesh,
  brickPixel,
  glbBytes,
  pngBytes,
  withInlineBuffer,
  writePng,
} from './fixtures.mjs';
import { READ_VIEW } from './preview3d.mjs';
import { readPng } from './png.mjs';

const APPLIED = 'Applied — full resolution result ready.';
const RED = [220, 30, 30];
const BLUE = [30, 30, 220];

const toolButton = (label) =>
  `//nav[@aria-label='Tools']//button[normalize-space(.)=${JSON.stringify(label)} or ` +
  `@aria-label=${JSON.stringify(label)}]`;
const button = (text) => withText('button', text);
const near = (pixel, colour) => colour.every((c, i) => Math.abs(pixel[i] - c) <= 12);

export function mendsViewsChecks({ check, d, dropDir, screensDir }) {
  const file = (name) => join(dropDir, name);
  const rootClass = () => d.exec('return document.querySelector("#root > div")?.className');
  const statusLine = () =>
    d.exec('return document.querySelector(".options-panel [role=status]")?.textContent ?? null');
  const waitStatus = (text, ms = 60_000) =>
    waitFor(`the status "${text}"`, async () => ((await statusLine()) === text ? text : null), ms);
  const lastReply = async () =>
    JSON.parse(await d.exec('return document.querySelector(".file-details pre")?.textContent'));
  const drop = async (path) => {
    const uris = [pathToFileURL(path).href];
    equal(await d.command('automation:drop', { uris }), '[true,null]', 'drop');
    const name = path.split('/').pop();
    await waitFor(`${name} in the workspace`, () =>
      d.exec(`const n = document.querySelector('.canvas-toolbar .file-name');
              return n && n.textContent === arguments[0] &&
                !document.querySelector('.processing-overlay');`, name));
  };
  const selectTool = async (label) => {
    // A dialog left open by an earlier check would take the click: Escape closes it.
    await d.exec(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))`);
    await d.click(toolButton(label));
    await waitFor('the studio', async () => (await rootClass())?.startsWith('app studio'));
  };
  const apply = async () => {
    await d.click(button('APPLY'));
    await waitStatus(APPLIED);
    const reply = await lastReply();
    if (reply.ok !== true) throw new Error(`reply: ${JSON.stringify(reply)}`);
    return reply;
  };
  // The frame's image once it shows `alt` and has loaded.
  const frameShows = (alt) =>
    waitFor(`the frame showing "${alt}"`, () => d.exec(`const img =
      document.querySelector('.image-frame img');
      return img && img.alt === arguments[0] && img.complete && img.naturalWidth > 0;`, alt));
  // A picture of one element, read as pixels.
  const picture = async (selector) => {
    const id = await d.find(selector);
    const png = await d.wd('GET', `/session/${d.session}/element/${id}/screenshot`);
    return readPng(Buffer.from(png, 'base64'));
  };

  check('views: ORIGINAL after a seamless run shows the source in the tiles', async () => {
    // A fresh start: the dashboard, with nothing loaded.
    await d.stop();
    await d.start();
    await waitFor('the dashboard', async () => (await rootClass()) === 'app dashboard');
    await selectTool('SEAMLESS');
    // Red on the left, blue on the right: the seamless result rolls the halves past each other.
    const halves = writePng(file('halves.png'), 64, 64,
                            (x) => (x < 32 ? [...RED, 255] : [...BLUE, 255]));
    await drop(halves);
    await apply();
    // Each tile of the grid, at a quarter and at three quarters of its width.
    const tiles = async (mode) => {
      const shot = await picture('.image-frame');
      const seen = [];
      for (let row = 0; row < 3; row += 1) {
        for (let column = 0; column < 3; column += 1) {
          const y = Math.floor(((row + 0.5) * shot.height) / 3);
          const at = (f) => shot.pixel(Math.floor(((column + f) * shot.width) / 3), y);
          seen.push([at(0.25), at(0.75)]);
        }
      }
      return { mode, seen };
    };
    const expectTiles = ({ mode, seen }, left, right) => {
      for (const [i, [a, b]] of seen.entries()) {
        if (!near(a, left) || !near(b, right)) {
          throw new Error(`${mode}, tile ${i}: ${a} and ${b}, expected ${left} and ${right}`);
        }
      }
    };
    await d.click(button('ORIGINAL'));
    await frameShows('Original image');
    await d.screenshot('seamless-original');
    expectTiles(await tiles('ORIGINAL'), RED, BLUE);
    await d.click(button('CURRENT'));
    await frameShows('Processed image preview');
    expectTiles(await tiles('CURRENT'), BLUE, RED);
  });

  check('views: the corner markers show on the source only, not on a texture-rip result',
        async () => {
    await selectTool('TEXTURE RIPPER');
    const brick = writePng(file('brick for corners.png'), 64, 64, brickPixel);
    await drop(brick);
    await d.click(button('SELECT FOUR CORNERS'));
    await waitStatus('Select four corners clockwise on the source image.');
    const corners = [[0.1, 0.1], [0.9, 0.15], [0.85, 0.9], [0.1, 0.85]];
    const rect = await d.rect('.image-frame img');
    for (const [fx, fy] of corners) {
      await d.clickAt('.image-frame img', rect.width * fx, rect.height * fy);
    }
    equal(await d.count('.quad-point'), 4, 'markers while picking');
    await apply();
    await frameShows('Processed image preview');
    equal(await d.count('.quad-point'), 0, 'markers on the result');
    await d.screenshot('texture-rip-applied');
    // Back on the source, the markers sit on the corners picked.
    await d.click(button('ORIGINAL'));
    await frameShows('Original image');
    const placed = await waitFor('the markers on the source', () => d.exec(`
      const img = document.querySelector('.image-frame img').getBoundingClientRect();
      const marks = [...document.querySelectorAll('.quad-point')].map((m) => {
        const r = m.getBoundingClientRect();
        return [(r.left + r.width / 2 - img.left) / img.width,
                (r.top + r.height / 2 - img.top) / img.height];
      });
      return marks.length === 4 ? marks : null;`));
    for (const [i, [fx, fy]] of corners.entries()) {
      const [x, y] = placed[i];
      if (Math.abs(x - fx) > 0.02 || Math.abs(y - fy) > 0.02) {
        throw new Error(`marker ${i + 1} at ${x.toFixed(3)}, ${y.toFixed(3)}; ` +
                        `picked at ${fx}, ${fy}`);
      }
    }
    await d.screenshot('texture-rip-original-markers');
  });

  check('views: restoring an entry whose files are gone shows the error at once, on the '
        + 'dashboard and in the studio', async () => {
    await selectTool('POT RESIZER');
    const input = file('vanishing.png');
    writePng(input, 48, 40, brickPixel);
    await drop(input);
    const { output } = await apply();
    rmSync(output);
    // The back end's own words for the missing file.
    const [ok, expected] = JSON.parse(await d.command('image_preview', { path: output }));
    equal(ok, false, 'preview of the vanished result');
    if (!expected.includes('No such file or directory (os error 2)')) {
      throw new Error(`the back end says ${JSON.stringify(expected)}`);
    }
    const dialog = "//div[@role='dialog' and @aria-label='History']";
    const restoreNewest = `(${dialog}//button[contains(@class,'history-restore')])[1]`;
    const alert = () =>
      d.exec(`return document.querySelector('[role=dialog] [role=alert]')?.textContent ?? null`);
    const errorShown = (where) =>
      waitFor(`the error in the dialog (${where})`,
              async () => (await alert()) === expected, 3_000);

    await d.click("//button[contains(@class,'home-button')]");
    await waitFor('the dashboard', async () => (await rootClass()) === 'app dashboard');
    await d.click("//div[contains(@class,'dashboard')]//button[@aria-label='History']");
    await d.find(dialog);
    equal(await alert(), null, 'an error before any attempt');
    // Buttons inside the scrolling list take a pointer click at a point of their own.
    await d.clickAt(restoreNewest, 20, 12);
    await errorShown('dashboard');
    equal(await rootClass(), 'app dashboard', 'still on the dashboard');
    await d.screenshot('history-restore-failed-dashboard');
    await d.click(`${dialog}//button[@aria-label='Close']`);

    await d.click(button('Go to studio'));
    await waitFor('the studio', async () => (await rootClass())?.startsWith('app studio'));
    equal(await statusLine(), expected, 'the status line');
    await d.click("//footer[contains(@class,'canvas-bottom')]//button[@aria-label='History']");
    await d.find(dialog);
    equal(await alert(), null, 'the error after the dialog was closed');
    await d.clickAt(restoreNewest, 20, 12);
    await errorShown('studio');
    equal(await d.exec('return document.querySelector(".canvas-toolbar .file-name").textContent'),
          'vanishing.png', 'the workspace kept');
    await d.screenshot('history-restore-failed-studio');
    await d.clickAt(`${dialog}//button[@aria-label='Remove vanishing.png']`, 8, 8);
    await waitFor('the vanished entry removed', async () =>
      (await d.count(`${dialog}//button[@aria-label='Remove vanishing.png']`)) === 0);
    await d.click(`${dialog}//button[@aria-label='Close']`);
  });

  check('views: a GLB whose buffer is a data URL is drawn', async () => {
    await selectTool('MESH OPTIMIZER');
    const brickRgb = (x, y) => brickPixel(x, y).slice(0, 3);
    const glb = withInlineBuffer(
      glbBytes(boxMesh([2, 1, 1]), { png: pngBytes(64, 64, brickRgb, 3) }));
    const path = file('inline buffer.glb');
    writeFileSync(path, glb);
    await drop(path);
    const reading = await waitFor('the mesh drawn', async () => {
      const refused = await d.exec(
        `return document.querySelector('.preview-3d [role=alert]')?.textContent ?? null`);
      if (refused) throw new Error(`the view reports ${JSON.stringify(refused)}`);
      const r = await d.execAsync(READ_VIEW);
      return r && !r.error && r.covered > 0.01 ? r : null;
    }, 30_000);
    if (reading.centre[3] === 0) throw new Error('nothing at the centre');
    // The brick texture inside the data URL buffer shows: many colours, not a flat box.
    if (reading.colours < 50) throw new Error(`only ${reading.colours} colours`);
    // WebGL shows in no window picture: the view's own canvas is saved.
    mkdirSync(screensDir, { recursive: true });
    writeFileSync(join(screensDir, 'views-inline-buffer-glb.png'),
                  Buffer.from(reading.url.split(',')[1], 'base64'));
  });
}
