// Drives studio.sh's runs on one window. Each APPLY is timed inside the page from the button's
// click to the image element showing the new result decoded and two frames drawn; the page's
// bridge leaves a user-timing measure per command ("bridge: <command>"), which splits the total
// into run_morvane (the engine), image_preview (the preview across the bridge) and the page's
// own part (its state and render, the image decode and two frames drawn). Each timed run starts
// from a fresh drop of an image not seen before, so no cache of an earlier result can answer.
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { sleep, waitFor as waitUntil, webDriverCall } from '../../e2e/driver.mjs';
import { commandName, processesBelow, statusKiB } from '../../e2e/proc.mjs';
import { median } from './lib/measure.mjs';

const driver = process.env.WEBDRIVER_URL;
const binary = process.env.MORVANE_BIN;
const driverPid = Number(process.env.DRIVER_PID);
const imageDir = process.env.IMAGE_DIR;
const RUNS = 3;
const APPLIED = 'Applied — full resolution result ready.';
const TOOL = 'COLOR ADJUST';

const wd = webDriverCall(driver, 900_000);
const waitFor = (what, probe, timeoutMs = 300_000) => waitUntil(what, probe, timeoutMs, 20);

const { sessionId } = await wd('POST', '/session', {
  capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } },
});
const s = (path) => `/session/${sessionId}${path}`;
const exec = (script, ...args) => wd('POST', s('/execute/sync'), { script, args });
const execAsync = (script, ...args) => wd('POST', s('/execute/async'), { script, args });

// A studio process named by its part: WebKit's web and network processes, else the application.
const part = (pid) =>
  ({ WebKitWebProces: 'web', WebKitNetworkPr: 'network' })[commandName(pid)] ?? 'application';

const image = (size, variant) => join(imageDir, `photo-${size}-${variant}.png`);
const statusLine = () =>
  exec('return document.querySelector(".options-panel [role=status]")?.textContent ?? null');

async function drop(path) {
  // The status line may still hold the last run's "Applied" until the page takes the drop, which
  // clears it: only a status seen after that, or another text, is the load's failure.
  const before = await statusLine();
  let cleared = !before;
  // The image element keeps the image it shows until the new one is decoded: the drop is loaded
  // once the element shows another source.
  const shownBefore = await exec(
    'return document.querySelector(".image-frame img")?.getAttribute("src") ?? null');
  const answer = await execAsync(`const done = arguments[arguments.length - 1];
    window.__MORVANE_IPC__.post(arguments[0]).then(done, (e) => done('rejected: ' + e));`,
  JSON.stringify({ cmd: 'automation:drop', args: { uris: [pathToFileURL(path).href] } }));
  if (answer !== '[true,null]') throw new Error(`drop: ${answer}`);
  const name = path.split('/').pop();
  let broken = 0;
  await waitFor(`${name} loaded`, async () => {
    const state = await exec(`const n = document.querySelector('.canvas-toolbar .file-name');
      const img = document.querySelector('.image-frame img');
      return { name: n && n.textContent, ready: !!img && img.complete && img.naturalWidth > 0 &&
               img.getAttribute('src') !== arguments[0] &&
               !document.querySelector('.processing-overlay'),
               broken: !!img && img.complete && img.naturalWidth === 0 &&
                 \`a data URL of \${img.getAttribute('src').length} characters\`,
               status: document.querySelector('.options-panel [role=status]')?.textContent };`,
    shownBefore);
    if (state.status !== before) cleared = true;
    if (state.status && cleared) throw new Error(`loading ${name}: ${state.status}`);
    broken = state.name === name && state.broken ? broken + 1 : 0;
    if (broken > 100) throw new Error(`the web view does not show ${name} (${state.broken})`);
    return state.name === name && state.ready;
  });
}

// One APPLY, timed in the page: the click, the status turning to "Applied", the image element's
// new source decoded and two frames after it. The page decodes a new image before it gives it to
// the element, so the decode lies between the status and the new source, or after the source for
// a page that does not.
async function timedApply() {
  const figures = await execAsync(`const done = arguments[arguments.length - 1];
    const applied = arguments[0];
    const img = document.querySelector('.image-frame img');
    const before = img && img.getAttribute('src');
    const button = [...document.querySelectorAll('button')]
      .find((b) => b.textContent.trim() === 'APPLY');
    if (!button || button.disabled) return done({ error: 'APPLY is not available' });
    const t0 = performance.now();
    let appliedAt;
    button.click();
    const last = (name) => {
      const entry = performance.getEntriesByName(name).filter((e) => e.startTime >= t0).at(-1);
      return entry ? entry.duration : NaN;
    };
    const poll = () => {
      const status = document.querySelector('.options-panel [role=status]')?.textContent;
      const now = document.querySelector('.image-frame img');
      if (status === applied && appliedAt === undefined) appliedAt = performance.now();
      if (status === applied && now && now.getAttribute('src') !== before) {
        let decoded;
        const shown = () => requestAnimationFrame(() => requestAnimationFrame(() => done({
          total: performance.now() - t0,
          engine: last('bridge: run_morvane'),
          preview: last('bridge: image_preview'),
          applied: appliedAt - t0,
          decode: decoded - appliedAt,
          frames: performance.now() - decoded,
        })));
        now.decode().then(() => { decoded = performance.now(); shown(); },
                          (e) => done({ error: 'decode: ' + e }));
      } else if (status && status !== applied && !status.startsWith('Processing')) {
        done({ error: status });
      } else {
        setTimeout(poll, 2);
      }
    };
    poll();`, APPLIED);
  if (figures.error) throw new Error(`APPLY: ${figures.error}`);
  figures.page = figures.total - figures.engine - figures.preview;
  figures.overhead = figures.total - figures.engine;
  // The page's part before the status: the preview made into an image, state, render, history.
  figures.render = figures.applied - figures.engine - figures.preview;
  return figures;
}

// image_preview of the shown result straight through the transport: the back end's read and
// encoding with the bridge's carrying, then the page's parse of the answer text.
async function transportPreview() {
  return execAsync(`const done = arguments[arguments.length - 1];
    const reply = JSON.parse(document.querySelector('.file-details pre').textContent);
    const t0 = performance.now();
    window.__MORVANE_IPC__.post(JSON.stringify({ cmd: 'image_preview',
                                                 args: { path: reply.output } }))
      .then((text) => {
        const t1 = performance.now();
        JSON.parse(text);
        done({ carried: t1 - t0, parse: performance.now() - t1, length: text.length });
      }, (e) => done({ error: String(e) }));`);
}

let status = 0;
try {
  await wd('POST', s('/timeouts'), { script: 900_000 });
  await waitFor('the dashboard', () =>
    exec(`return !!document.querySelector('.dashboard-tools button')`), 60_000);
  await exec(`[...document.querySelectorAll("nav[aria-label='Tools'] button")]
    .find((b) => b.textContent.trim() === arguments[0] || b.getAttribute('aria-label') === arguments[0])
    .click();`, TOOL);
  await waitFor('the studio', () =>
    exec('return document.querySelector("#root > div")?.className.startsWith("app studio")'));

  // Memory: the first 4096 x 4096 image loaded and applied in this window. The resident memory is
  // sampled meanwhile, for the highest of each process during the load and during the APPLY.
  const phasePeaks = { load: new Map(), apply: new Map() };
  let phase = phasePeaks.load;
  const sampler = setInterval(() => {
    for (const pid of processesBelow(driverPid)) {
      const name = part(pid);
      phase.set(name, Math.max(phase.get(name) ?? 0, statusKiB(pid, 'VmRSS') / 1024));
    }
  }, 10);
  await drop(image(4096, 0));
  phase = phasePeaks.apply;
  await timedApply();
  await sleep(500);
  clearInterval(sampler);
  const pids = processesBelow(driverPid);
  const peaks = pids.map((pid) => ({ part: part(pid), mib: statusKiB(pid, 'VmHWM') / 1024 }));
  const sum = peaks.reduce((a, b) => a + b.mib, 0);
  console.log(`summed peak RSS of the studio's ${pids.length} processes after a 4096 x 4096 PNG ` +
    `loaded and ${TOOL} applied: ${sum.toFixed(0)} MiB (` +
    `${peaks.sort((a, b) => b.mib - a.mib).map((p) => `${p.part} ${p.mib.toFixed(0)}`).join(' + ')}` +
    `; goal at most 900 MiB)`);
  console.log('  highest sampled RSS: ' + Object.entries(phasePeaks).map(([name, peaks]) =>
    `${name} ${[...peaks].map(([p, mib]) => `${p} ${mib.toFixed(0)}`).join(', ')}`).join('; ') +
    ' MiB');

  for (const size of [2048, 4096]) {
    if (size === 2048) {
      await drop(image(size, 0));  // a first run to warm the caches, not counted
      await timedApply();
    }
    const runs = [];
    for (let run = 1; run <= RUNS; run += 1) {
      await drop(image(size, run));
      await sleep(300);
      runs.push(await timedApply());
    }
    const m = (key) => median(runs.map((r) => r[key])).toFixed(0);
    console.log(`${size} x ${size} PNG, APPLY to the result shown: median ${m('total')} ms over ` +
      `${RUNS} runs (${runs.map((r) => r.total.toFixed(0)).join(', ')}): engine ${m('engine')} ms, ` +
      `preview ${m('preview')} ms, page ${m('page')} ms (state and render ${m('render')} ms, ` +
      `image decode ${m('decode')} ms, two frames ${m('frames')} ms); beyond the engine ` +
      `${m('overhead')} ms${size === 4096 ? ' (goal at most 500 ms)' : ''}`);
    const direct = await transportPreview();
    if (direct.error) throw new Error(`image_preview: ${direct.error}`);
    console.log(`  image_preview of that result through the transport: ` +
      `${direct.carried.toFixed(0)} ms for ${(direct.length / 1048576).toFixed(1)} MiB of answer ` +
      `text, then ${direct.parse.toFixed(0)} ms to parse it`);
  }
} catch (error) {
  console.log(`studio: ${error.message}`);
  status = 1;
}
await wd('DELETE', s(''));
process.exit(status);
