// Drives startup.sh's runs: launch through WebDriver, wait for the status line, read memory.
import { readFileSync, readdirSync } from 'node:fs';

const driver = process.env.WEBDRIVER_URL;
const binary = process.env.MORVANE_BIN;
const driverPid = Number(process.env.DRIVER_PID);
const RUNS = 5;

async function wd(method, path, body) {
  const r = await fetch(driver + path, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await r.json();
  if (!r.ok) throw new Error(`${method} ${path}: ${json.value?.message}`);
  return json.value;
}

function children(pid) {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push(Number(entry));
    } catch {}
  }
  return out;
}

function tree(pid) {
  const all = [];
  const stack = [pid];
  while (stack.length) {
    const p = stack.pop();
    all.push(p);
    stack.push(...children(p));
  }
  return all;
}

function peakKiB(pid) {
  try {
    const m = /VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

// Wait for the driver to listen.
for (let i = 0; i < 200; i++) {
  try {
    if ((await fetch(driver + '/status')).ok) break;
  } catch {}
  await new Promise((r) => setTimeout(r, 50));
}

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
  const app = tree(driverPid).filter((p) => p !== driverPid);
  rss.push(app.reduce((sum, p) => sum + peakKiB(p), 0) / 1024);
  await wd('DELETE', `/session/${sessionId}`);
  await new Promise((r) => setTimeout(r, 300));
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(`start to the dashboard painted: median ${median(loads).toFixed(0)} ms over ${RUNS} runs ` +
  `(${loads.map((x) => x.toFixed(0)).join(', ')}); goal 1000 ms, ratio ${(median(loads) / 1000).toFixed(2)}`);
console.log(`summed peak RSS of the application's processes: median ${median(rss).toFixed(0)} MiB`);
