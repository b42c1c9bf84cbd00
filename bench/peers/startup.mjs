// Drives startup.sh's runs: launch through WebDriver, wait for the status line, read memory.
import { webDriverCall } from '../../e2e/driver.mjs';
import { processesBelow, statusKiB } from '../../e2e/proc.mjs';
import { median } from './lib/measure.mjs';

const driver = process.env.WEBDRIVER_URL;
const binary = process.env.MORVANE_BIN;
const driverPid = Number(process.env.DRIVER_PID);
const RUNS = 5;

const wd = webDriverCall(driver, 120_000);

const loads = [];
const rss = [];
for (let run = 0; run < RUNS; run++) {
  const t0 = performance.now();
  const { sessionId } = await wd('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } },
  });
  for (;;) {
    // The dashboard's tool grid is in the document and a frame has been painted with it.
    const shown = await wd('POST', `/session/${sessionId}/execute/async`, {
      script: `const done = arguments[arguments.length - 1];
               if (!document.querySelector('.dashboard-tools button')) done(false);
               else requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`,
      args: [],
    });
    if (shown) break;
    await new Promise((r) => setTimeout(r, 5));
  }
  loads.push(performance.now() - t0);
  const app = processesBelow(driverPid);
  rss.push(app.reduce((sum, p) => sum + statusKiB(p, 'VmHWM'), 0) / 1024);
  await wd('DELETE', `/session/${sessionId}`);
  await new Promise((r) => setTimeout(r, 300));
}
console.log(`start to the dashboard painted: median ${median(loads).toFixed(0)} ms over ${RUNS} runs ` +
  `(${loads.map((x) => x.toFixed(0)).join(', ')}); goal 1000 ms, ratio ${(median(loads) / 1000).toFixed(2)}`);
console.log(`summed peak RSS of the application's processes: median ${median(rss).toFixed(0)} MiB`);
