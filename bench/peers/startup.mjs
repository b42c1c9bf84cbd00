// Drives startup.sh's runs. Without WebDriver: launches the automation build with
// MORVANE_STARTUP_STAMP, waits for the page's stamp of the dashboard painted and reads the
// processes' peak memory. Through WebDriver: a session launches it and the dashboard's painted
// frame is waited for through the driver. Each binary of MORVANE_BINS (colon-separated) takes its
// turn in every round, so a comparison shares the machine's load.
import { spawn } from 'node:child_process';
import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { sleep, webDriverCall } from '../../e2e/driver.mjs';
import { processesBelow, statusKiB } from '../../e2e/proc.mjs';
import { median } from './lib/measure.mjs';

const driver = process.env.WEBDRIVER_URL;
const binaries = process.env.MORVANE_BINS.split(':');
const driverPid = Number(process.env.DRIVER_PID);
const stampFile = join(process.env.STAMP_DIR, 'startup-stamp.json');
const RUNS = 7;
const GOAL_MS = 800;

const wd = webDriverCall(driver, 120_000);
// Milliseconds since 1970-01-01 on the system clock, as the page's and the shell's stamps are.
const now = () => performance.timeOrigin + performance.now();
const peakMiB = (pids) => pids.reduce((sum, p) => sum + statusKiB(p, 'VmHWM'), 0) / 1024;

const readStamp = () => {
  try {
    return JSON.parse(readFileSync(stampFile, 'utf8'));
  } catch {
    return null; // not written yet, or half written
  }
};

// One launch without WebDriver: the milestones in milliseconds from the launch, and the summed
// peak memory of the application and its web processes.
async function direct(binary) {
  rmSync(stampFile, { force: true });
  const t0 = now();
  const child = spawn(binary, [], {
    env: { ...process.env, MORVANE_STARTUP_STAMP: stampFile },
    stdio: 'ignore',
    detached: true,
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  let stamp = null;
  const end = Date.now() + 60_000;
  while (!(stamp = readStamp()) && Date.now() < end && child.exitCode === null) await sleep(2);
  const memory = peakMiB([child.pid, ...processesBelow(child.pid)]);
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {}
  await exited;
  if (!stamp) throw new Error(`${binary} did not report the dashboard painted`);
  const since = (t) => (t == null ? NaN : t - t0);
  return {
    painted: since(stamp.painted),
    windowOpening: since(stamp.window_opening),
    navigation: since(stamp.navigation_start),
    contentLoaded: since(stamp.dom_content_loaded),
    firstPaint: since(stamp.first_contentful_paint),
    memory,
  };
}

// One launch through WebDriver: milliseconds from the session request to the dashboard painted.
async function throughDriver(binary) {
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
    await sleep(5);
  }
  const elapsed = performance.now() - t0;
  const memory = peakMiB(processesBelow(driverPid));
  await wd('DELETE', `/session/${sessionId}`);
  await sleep(300);
  return { elapsed, memory };
}

// Round 0 warms the system's caches (shaders, fonts, the page's storage) and is not counted.
const results = binaries.map(() => ({ direct: [], driver: [] }));
for (let round = 0; round <= RUNS; round++) {
  for (const [i, binary] of binaries.entries()) {
    const d = await direct(binary);
    await sleep(300);
    const w = await throughDriver(binary);
    if (round === 0) continue;
    results[i].direct.push(d);
    results[i].driver.push(w);
  }
}

const list = (xs) => `${median(xs).toFixed(0)} ms (${xs.map((x) => x.toFixed(0)).join(', ')})`;
const mid = (runs, key) => median(runs.map((r) => r[key])).toFixed(0);
for (const [i, binary] of binaries.entries()) {
  const { direct: runs, driver: sessions } = results[i];
  const painted = runs.map((r) => r.painted);
  const ratio = median(painted) / GOAL_MS;
  if (binaries.length > 1) console.log(`${binary}:`);
  console.log(`start to the dashboard painted, without WebDriver: median ${list(painted)} over ` +
    `${RUNS} runs; goal ${GOAL_MS} ms, ratio ${ratio.toFixed(2)} ` +
    `${ratio <= 1 ? 'ok' : 'SLOWER THAN GOAL'}`);
  console.log(`  medians from the launch: window opening ${mid(runs, 'windowOpening')} ms ` +
    `(libraries loaded, GTK and WebKit set up), page navigation starts ${mid(runs, 'navigation')} ms ` +
    `(web process up), DOM content loaded ${mid(runs, 'contentLoaded')} ms, first contentful ` +
    `paint ${mid(runs, 'firstPaint')} ms`);
  console.log('start to the dashboard painted, through WebDriver (session set-up included): ' +
    `median ${list(sessions.map((s) => s.elapsed))}`);
  console.log('summed peak RSS of the application\'s processes: median ' +
    `${median(runs.map((r) => r.memory)).toFixed(0)} MiB without WebDriver, ` +
    `${median(sessions.map((s) => s.memory)).toFixed(0)} MiB through it`);
}
