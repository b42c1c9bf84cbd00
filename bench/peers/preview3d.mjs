// Drives preview3d.sh's runs: the mesh tool shows a 200,000-triangle mesh in its 3D view; the view
// leaves a user-timing measure per step ("3D preview: <step>") and one for its first drawn frame.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { sleep, waitFor as waitUntil, webDriverCall } from '../../e2e/driver.mjs';
import { glbBytes, gridMesh, objText } from '../../e2e/fixtures.mjs';
import { median } from './lib/measure.mjs';

const driver = process.env.WEBDRIVER_URL;
const binary = process.env.MORVANE_BIN;
const meshDir = process.env.MESH_DIR;
const RUNS = 5;
const GOAL_MS = 2000;
const STEPS = ['mesh_preview', 'base64 decode', 'check', 'loader'];

const wd = webDriverCall(driver, 120_000);
const waitFor = (what, probe, timeoutMs = 60_000) => waitUntil(what, probe, timeoutMs, 20);

const mesh = gridMesh();
const files = { OBJ: [], GLB: [] };
for (const copy of ['a', 'b']) {
  const obj = join(meshDir, `grid-200k-${copy}.obj`);
  writeFileSync(obj, objText(mesh));
  files.OBJ.push(obj);
  const glb = join(meshDir, `grid-200k-${copy}.glb`);
  writeFileSync(glb, glbBytes(mesh));
  files.GLB.push(glb);
}

const { sessionId } = await wd('POST', '/session', {
  capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } },
});
const s = (path) => `/session/${sessionId}${path}`;
const exec = (script, ...args) => wd('POST', s('/execute/sync'), { script, args });
const click = async (xpath) => {
  const found = await waitFor(xpath, async () => {
    try {
      return await wd('POST', s('/element'), { using: 'xpath', value: xpath });
    } catch {
      return null;
    }
  });
  await wd('POST', s(`/element/${Object.values(found)[0]}/click`), {});
};

let status = 0;
try {
  await waitFor('the page', () => exec('return document.readyState === "complete"'));
  await sleep(1000);
  if (!(await exec(`return !!document.querySelector("nav[aria-label='Tools']")`))) {
    throw new Error('the studio has no tool list to choose the mesh tool from');
  }
  await click(`//nav[@aria-label='Tools']//button[normalize-space(.)='MESH OPTIMIZER' or @aria-label='MESH OPTIMIZER']`);
  for (const [kind, paths] of Object.entries(files)) {
    const runs = [];
    // One run more than counted: the first loads the view's script and warms the caches.
    for (let run = 0; run <= RUNS; run += 1) {
      const path = paths[run % 2];
      const t0 = await exec('performance.clearMeasures(); return performance.now();');
      const sent = await exec(`return window.__MORVANE_IPC__.post(arguments[0]).then((t) => t)`,
        JSON.stringify({ cmd: 'automation:drop', args: { uris: [pathToFileURL(path).href] } }));
      if (sent !== '[true,null]') throw new Error(`drop: ${sent}`);
      const figures = await waitFor(`${kind} shown`, () => exec(`
        const alert = document.querySelector('.preview-3d [role=alert]');
        if (alert) return { error: alert.textContent };
        const shown = performance.getEntriesByName('3D preview: shown').at(-1);
        if (!shown || shown.startTime < arguments[0]) return null;
        const out = { total: shown.startTime + shown.duration - arguments[0] };
        for (const step of arguments[1]) {
          out[step] = performance.getEntriesByName('3D preview: ' + step).at(-1)?.duration ?? NaN;
        }
        return out;`, t0, STEPS), 120_000);
      if (figures.error) throw new Error(`${kind}: ${figures.error}`);
      if (run > 0) runs.push(figures);
    }
    const m = (key) => median(runs.map((r) => r[key]));
    const split = STEPS.map((step) => `${step} ${m(step).toFixed(0)} ms`).join(', ');
    console.log(`200k-triangle ${kind}: dropped to drawn, median ${m('total').toFixed(0)} ms over ` +
      `${RUNS} runs (${split}); goal ${GOAL_MS} ms, ratio ${(m('total') / GOAL_MS).toFixed(2)}`);
  }
} catch (error) {
  console.log(`preview3d: ${error.message}`);
  status = 1;
}
await wd('DELETE', s(''));
process.exit(status);
