// End-to-end checks of the studio on the real window: real files made here, the real back end,
// real drops, clicks and system dialogs. Screenshots go to the screens folder.
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { equal, sleep, waitFor, withText } from './driver.mjs';
import { brickPixel, subjectPixel, writeObj, writePng } from './fixtures.mjs';

const PREVIEW_READY = 'Preview ready — Apply to keep the full result.';
const APPLIED = 'Applied — full resolution result ready.';

const toolButton = (label) =>
  `//nav[@aria-label='Tools']//button[normalize-space(.)=${JSON.stringify(label)} or ` +
  `@aria-label=${JSON.stringify(label)}]`;
const button = (text) => withText('button', text);

export function studioChecks({ check, d, dropDir, inputDriver }) {
  const file = (name) => join(dropDir, name);
  const brick = writePng(file('brick.png'), 64, 64, brickPixel);
  const subject = writePng(file('subject.png'), 64, 64, (x, y) => subjectPixel(x, y));

  const rootClass = () => d.exec('return document.querySelector("#root > div")?.className');
  const statusLine = () =>
    d.exec('return document.querySelector(".options-panel [role=status]")?.textContent ?? null');
  const waitStatus = (text, ms = 60_000) =>
    waitFor(`the status "${text}"`, async () => {
      const now = await statusLine();
      return now === text ? now : null;
    }, ms);
  // The last reply, from "File details".
  const lastReply = async () =>
    JSON.parse(await d.exec('return document.querySelector(".file-details pre")?.textContent'));
  const drop = async (paths) => {
    const uris = paths.map((p) => pathToFileURL(p).href);
    equal(await d.command('automation:drop', { uris }), '[true,null]', 'drop');
  };
  const loaded = (name) =>
    waitFor(`${name} in the workspace`, () =>
      d.exec(`const n = document.querySelector('.canvas-toolbar .file-name');
              return n && n.textContent === arguments[0] && !document.querySelector(
                '.processing-overlay');`, name));
  const selectTool = async (label) => {
    await d.click(toolButton(label));
    await waitFor('the studio', async () => (await rootClass())?.startsWith('app studio'));
  };
  const previewAndApply = async () => {
    await d.click(button('PREVIEW'));
    await waitStatus(PREVIEW_READY);
    await d.click(button('APPLY'));
    await waitStatus(APPLIED);
    const reply = await lastReply();
    if (reply.ok !== true) throw new Error(`reply: ${JSON.stringify(reply)}`);
    return reply;
  };
  // Opens the colour panel's "Presets" disclosure when closed and presses a preset.
  const preset = async (name) => {
    const disclosure = "//button[contains(@class,'disclosure') and " +
      "starts-with(normalize-space(.),'Presets')]";
    if ((await d.attribute(disclosure, 'aria-expanded')) !== 'true') await d.click(disclosure);
    await d.click(button(name));
  };
  const runInputDriver = (args) =>
    new Promise((resolve) => spawn(inputDriver, args, { stdio: 'inherit' }).on('exit', resolve));

  check('the dashboard shows the eleven tools, and a drop there does nothing', async () => {
    // A fresh start: the shell checks before this one replaced the page's event receiver.
    await d.stop();
    await d.start();
    await waitFor('the dashboard', async () => (await rootClass()) === 'app dashboard');
    equal(await rootClass(), 'app dashboard', 'root class');
    equal(await d.count("//nav[@aria-label='Tools']//button"), 11, 'tool buttons');
    await drop([brick]);
    await sleep(300);
    equal(await rootClass(), 'app dashboard', 'root class after a drop');
    await d.screenshot('dashboard');
  });

  check('a tool chosen on the dashboard opens the studio with its upload card', async () => {
    await d.click(toolButton('POT RESIZER'));
    await waitFor('the studio', async () => (await rootClass()) === 'app studio collapsed');
    equal(await d.text('.upload-card h2'), 'UPLOAD IMAGE TO START', 'upload heading');
    await d.screenshot('studio-empty');
  });

  check('a real drag and drop loads the file; PREVIEW and APPLY write the result', async () => {
    if (!inputDriver || !existsSync(inputDriver)) return 'skip';
    const dropped = writePng(file('real drop.png'), 96, 64, brickPixel);
    const ended = runInputDriver(['1540', '100', '700', '450', dropped]);
    await loaded('real drop.png');
    equal(await ended, 0, 'drag source exit code');
    equal(await d.exec('return document.querySelector(".size-text").textContent.trim()'),
          '96 × 64', 'size text');
    await d.click(button('PREVIEW'));
    const preparing = await statusLine();
    if (preparing !== 'Preparing preview…' && preparing !== PREVIEW_READY) {
      throw new Error(`status while previewing: ${preparing}`);
    }
    await waitStatus(PREVIEW_READY);
    equal(await d.text('.pending-label'), 'Changes pending', 'pending after a preview');
    await d.click(button('APPLY'));
    await waitStatus(APPLIED);
    equal(await d.text('.pending-label'), 'Applied', 'after apply');
    const reply = await lastReply();
    equal(reply.ok, true, 'reply ok');
    equal(existsSync(reply.output), true, `result ${reply.output} on disk`);
    equal(`${reply.width}x${reply.height}`, '128x64', 'power-of-two size');
    equal(await d.exec('return document.querySelector(".size-text").textContent.includes("B")'),
          true, 'size text with bytes');
    await d.screenshot('studio-loaded');
  });

  check('SAVE asks for a destination in the real save dialog and copies the result there',
        async () => {
    if (!inputDriver || !existsSync(inputDriver)) return 'skip';
    const target = file('saved-result.png');
    rmSync(target, { force: true });
    await d.click(button('SAVE'));
    equal(await runInputDriver(['--type', 'Save File', target]), 0, 'typing the path');
    await waitStatus(`Saved: ${target}`);
    const reply = await lastReply();
    equal(statSync(target).size, statSync(reply.output).size, 'saved size');
  });

  check('a file chosen in the real open dialog loads', async () => {
    if (!inputDriver || !existsSync(inputDriver)) return 'skip';
    await d.click(button('SELECT FILE'));
    equal(await runInputDriver(['--type', 'Open File', subject]), 0, 'typing the path');
    await loaded('subject.png');
  });

  check('a file that is not an image, a damaged one or one over the limits shows its error and '
        + 'keeps the workspace', async () => {
    const notes = file('notes.png');
    writeFileSync(notes, 'not an image at all');
    const damaged = file('damaged.png');
    writeFileSync(damaged, readFileSync(brick).subarray(0, 60));
    // A valid header declaring 20000 × 20000 pixels, and nothing after it.
    const huge = file('huge.png');
    writePng(huge, 1, 1, () => [0, 0, 0, 255]);
    const bytes = readFileSync(huge);
    bytes.writeUInt32BE(20000, 16);
    bytes.writeUInt32BE(20000, 20);
    writeFileSync(huge, bytes);
    // In an order where each error differs from the one before it.
    for (const [path, expected] of [[notes, 'Failed to decode PNG'],
                                    [huge, 'Image dimensions exceed safety limits']]) {
      const before = await statusLine();
      await drop([path]);
      const shown = await waitFor(`the error of ${path}`, async () => {
        const text = await statusLine();
        return text && text !== before ? text : null;
      });
      if (!shown.includes(expected)) throw new Error(`${path}: ${shown}`);
      equal(await d.exec('return document.querySelector(".canvas-toolbar .file-name").textContent'),
            'subject.png', 'file kept');
    }
    // A PNG whose header reads well is shown as it is; the damage shows when it runs.
    await drop([damaged]);
    await loaded('damaged.png');
    await d.click(button('APPLY'));
    const shown = await waitFor('the run\'s error', async () => {
      const text = await statusLine();
      return text && text.startsWith('Failed to decode PNG') ? text : null;
    });
    equal(await d.exec('return document.querySelector(".canvas-toolbar .file-name").textContent'),
          'damaged.png', `file kept after "${shown}"`);
  });

  check('an image whose data URL is longer than the web view takes still shows', async () => {
    // Noise barely compresses: about 70 MB of PNG, over 90 MB as a data URL.
    const noisy = file('noise.png');
    const noise = randomBytes(4200 * 4200 * 3);
    writePng(noisy, 4200, 4200, (x, y) => {
      const i = (y * 4200 + x) * 3;
      return [noise[i], noise[i + 1], noise[i + 2], 255];
    });
    if (statSync(noisy).size * 4 / 3 < 64 * 1024 * 1024) throw new Error('the fixture is too small');
    await drop([noisy]);
    await waitFor('the large image shown', () => d.exec(`const img =
      document.querySelector('.image-frame img');
      return img && img.naturalWidth === 4200 && img.src.startsWith('blob:');`), 120_000);
  });

  const imageTools = [
    ['POT RESIZER', brick, async () => {}],
    ['QUANTIZE', brick, async () => {}],
    ['SCALE POT', brick, async () => {}],
    ['SEAMLESS', brick, async () => {}],
    ['COLOR ADJUST', brick, () => preset('Vivid')],
    ['BGREMOVER', subject, async () => {}],
    ['CONVERTER', brick, async () => {}],
    ['NORMAL MAP', brick, async () => {}],
  ];
  for (const [label, input, prepare] of imageTools) {
    check(`${label}: load, PREVIEW and APPLY`, async () => {
      await selectTool(label);
      await drop([input]);
      await loaded(input.split('/').pop());
      await prepare();
      const reply = await previewAndApply();
      equal(existsSync(reply.output), true, `result ${reply.output} on disk`);
    });
  }

  check('COMPRESSOR runs three files; one whose file vanished fails and keeps the results',
        async () => {
    await selectTool('COMPRESSOR');
    const a = writePng(file('a.png'), 32, 32, brickPixel);
    const b = writePng(file('b.png'), 32, 32, subjectPixel);
    const c = writePng(file('c.png'), 32, 32, brickPixel);
    await drop([a, b, c]);
    await loaded('a.png');
    equal(await d.count("//select[@aria-label='Active image']/option"), 3, 'active image list');
    await previewAndApply();
    rmSync(c);
    const historyBefore = await d.exec(
      'return JSON.parse(localStorage.getItem("morvane.history.v2") || "[]").length');
    await d.click(button('APPLY'));
    await waitFor('the vanished file\'s error', async () => {
      const text = await statusLine();
      return text && text.startsWith('No such file or directory') ? text : null;
    });
    const historyAfter = await d.exec(
      'return JSON.parse(localStorage.getItem("morvane.history.v2") || "[]").length');
    equal(historyAfter - historyBefore, 2, 'entries of the two files that ran');
  });

  check('TEXTURE RIPPER: four corners picked by real clicks travel with the run', async () => {
    await selectTool('TEXTURE RIPPER');
    await drop([brick]);
    await loaded('brick.png');
    await d.click(button('SELECT FOUR CORNERS'));
    await waitStatus('Select four corners clockwise on the source image.');
    const rect = await d.rect('.image-frame img');
    // The square image sits in the middle of the wider stage.
    const stage = await d.rect('.image-stage');
    const off = (a, b) => Math.abs(a.x + a.width / 2 - (b.x + b.width / 2)) +
      Math.abs(a.y + a.height / 2 - (b.y + b.height / 2));
    if (off(rect, stage) > 2) {
      throw new Error(`image ${JSON.stringify(rect)} off the stage's centre ${JSON.stringify(stage)}`);
    }
    const at = [[0.1, 0.1], [0.9, 0.15], [0.85, 0.9], [0.1, 0.85], [0.5, 0.5]];
    for (const [fx, fy] of at) await d.clickAt('.image-frame img', rect.width * fx, rect.height * fy);
    equal(await d.count('.quad-point'), 4, 'markers (the fifth click ignored)');
    await d.screenshot('texture-rip-corners');
    await d.click(button('APPLY'));
    await waitStatus(APPLIED);
    const reply = await lastReply();
    equal(reply.ok, true, 'reply');
    if (reply.width >= 64 || reply.height >= 64) {
      throw new Error(`the quad did not travel: ${reply.width} × ${reply.height}`);
    }
  });

  check('NORMAL MAP: material maps show seven tabs, each showing its map', async () => {
    await selectTool('NORMAL MAP');
    await drop([brick]);
    await loaded('brick.png');
    await d.exec(`document.querySelector('.secondary-options')?.setAttribute('open', '')`);
    await d.click(button('GENERATE MATERIAL MAPS'));
    await waitStatus(APPLIED);
    const tabs = await d.exec(
      'return [...document.querySelectorAll(".map-tabs button")].map((b) => b.textContent)');
    equal(tabs.join(','), 'ALBEDO,NORMAL,HEIGHT,ROUGHNESS,AO,METALLIC,ORM', 'tabs');
    for (const tab of ['ROUGHNESS', 'ORM']) {
      await d.click(`//div[contains(@class,'map-tabs')]/button[normalize-space(.)='${tab}']`);
      await waitFor(`${tab} shown`, () => d.exec(
        `return document.querySelector('.map-tabs button.active')?.textContent === arguments[0]`,
        tab));
    }
    await d.screenshot('material-maps');
  });

  check('Split view shows the source on the left, or the pinned file', async () => {
    await selectTool('COLOR ADJUST');
    await drop([brick]);
    await loaded('brick.png');
    await d.click(button('ORIGINAL'));
    const shownSrc = () =>
      d.exec('return document.querySelector(".image-frame img")?.getAttribute("src")');
    const splitSrc = () =>
      d.exec('return document.querySelector(".split-image")?.getAttribute("src")');
    const original = await shownSrc();
    await preset('Vivid');
    const first = await previewAndApply();
    await d.click(button('SPLIT'));
    equal(await splitSrc(), original, 'left half without a pin');
    const result = await shownSrc();
    if (result === original) throw new Error('the right half shows the source');
    await d.click('.pin-image');
    await preset('Warm');
    await d.click(button('APPLY'));
    await waitStatus(APPLIED);
    if ((await lastReply()).output === first.output) throw new Error('no new result');
    await d.click(button('SPLIT'));
    equal(await splitSrc(), result, 'left half with the pin');
    await d.screenshot('split-pinned');
    await d.click('.pin-image');
  });

  check('MESH OPTIMIZER: an OBJ optimised to GLB', async () => {
    await selectTool('MESH OPTIMIZER');
    equal(await d.text('.upload-card h2'), 'UPLOAD A MESH TO START', 'upload heading');
    const obj = writeObj(file('tetra.obj'));
    await drop([obj]);
    await loaded('tetra.obj');
    const reply = await previewAndApply();
    equal(reply.output.endsWith('.glb'), true, 'GLB output');
    equal(existsSync(reply.output), true, 'GLB on disk');
  });

  check('settings: accent colour and tool names apply at once', async () => {
    await d.click("//button[@title='Settings' or normalize-space(.)='SETTINGS']");
    await d.find("//div[@role='dialog' and @aria-label='Settings']");
    equal(await d.count("//*[@aria-label='Settings categories']//button"), 14, 'categories');
    await d.screenshot('settings');
    // A colour picker takes its value through the element's own setter, as a user's pick would.
    await d.exec(`const input = document.querySelector('input[aria-label="Accent color"]');
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      set.call(input, '#2f8f4e');
      input.dispatchEvent(new Event('input', { bubbles: true }));
      input.dispatchEvent(new Event('change', { bubbles: true }));`);
    await waitFor('the accent', async () => (await d.exec(
      'return document.querySelector("#root > div").style.getPropertyValue("--accent")')) ===
      '#2f8f4e');
    await d.click("//label[contains(normalize-space(.), 'Show tool names')]//input | " +
                  "//input[@aria-label='Show tool names']");
    await waitFor('names shown', async () => (await rootClass()) === 'app studio expanded');
    // The Updates page: this build has no update endpoint, which the automatic check reported.
    await d.click("//*[@aria-label='Settings categories']//button[normalize-space(.)='Updates']");
    await d.find("//div[@role='dialog']//*[@role='alert' and " +
                 "normalize-space(.)='No update endpoint is configured for this build.']");
    await d.find("//div[@role='dialog']//button[normalize-space(.)='Check for updates']");
    await d.screenshot('settings-updates');
    await d.click("//div[@role='dialog']//button[@aria-label='Close']");
    await d.screenshot('studio-expanded');
  });

  check('history: entries restore and remove', async () => {
    await d.click("//footer[contains(@class,'canvas-bottom')]//button[@aria-label='History']");
    await d.find("//div[@role='dialog' and @aria-label='History']");
    await d.screenshot('history');
    const rows = await d.count("//div[@role='dialog']//button[starts-with(@aria-label,'Remove ')]");
    if (rows < 3) throw new Error(`history rows: ${rows}`);
    await d.clickAt(`(//div[@role='dialog']//button[starts-with(@aria-label,'Remove ')])[1]`, 8, 8);
    await sleep(200);
    equal(await d.count("//div[@role='dialog']//button[starts-with(@aria-label,'Remove ')]"),
          rows - 1, 'rows after remove');
    // The newest entry was the mesh tool's; the one after it is an image.
    await d.clickAt("(//div[@role='dialog']//button[contains(@class,'history-restore')])[1]", 20, 12);
    await waitFor('the restored entry', async () =>
      (await d.exec('return document.querySelector("[role=dialog]") === null')) &&
      (await d.exec('return document.querySelector(".canvas-toolbar .file-name") !== null')));
    equal(await d.exec('return [...document.querySelectorAll(".canvas-toolbar button.active")]' +
      '.map((b) => b.textContent).join(",")'), 'CURRENT,N', 'compare mode after restore');
  });

  check('preferences and history are still there after a restart', async () => {
    const before = await d.exec('return localStorage.getItem("morvane.history.v2")');
    await d.stop();
    await d.start();
    await waitFor('the dashboard', async () => (await rootClass()) === 'app dashboard');
    equal(await d.exec(
      'return document.querySelector("#root > div").style.getPropertyValue("--accent")'),
          '#2f8f4e', 'accent after restart');
    equal(await d.exec('return localStorage.getItem("morvane.history.v2")'), before, 'history');
    await d.click(toolButton('POT RESIZER'));
    await waitFor('names shown', async () => (await rootClass()) === 'app studio expanded');
  });
}
