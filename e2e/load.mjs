// Load through the real bridge: 200 mixed commands sent at once from the page (previews, runs,
// status, exports, unknown names), each answered once and correctly, while a status round trip
// is timed over and over; the main process's memory is compared with its level before. Timings
// are reported, not asserted.
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { equal, sleep } from './driver.mjs';
import { boxMesh, brickPixel, glbBytes, writePng, writeTga } from './fixtures.mjs';
import { commandLine, processIds, statusKiB } from './proc.mjs';

const READY = 'Ready — native local processing.';
const STATUS_RECORD = `{"available":true,"mode":"native","path":null,"message":"${READY}"}`;
const COUNT = 200;

// The main process of the automation build: the one started with exactly these arguments.
function mainProcess(binary) {
  const wanted = `${binary}\0--automation\0`;
  const pid = processIds().find((p) => commandLine(p) === wanted);
  if (pid === undefined) throw new Error(`no process runs ${binary} --automation`);
  return pid;
}

function memoryKiB(pid, key) {
  const kib = statusKiB(pid, key);
  if (!kib) throw new Error(`process ${pid} reports no ${key}`);
  return kib;
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];

export function loadChecks({ check, d, dropDir, binary }) {
  check('200 mixed commands at once are each answered once and correctly', async () => {
    const dir = join(dropDir, 'load');
    mkdirSync(join(dir, 'exports'), { recursive: true });
    const png = writePng(join(dir, 'brick.png'), 64, 64, brickPixel);
    // The runs take a large picture, so that the load lasts while the status is timed.
    const large = writePng(join(dir, 'large.png'), 1024, 1024, brickPixel);
    const tga = writeTga(join(dir, 'brick.tga'), 32, 32, brickPixel);
    const glb = join(dir, 'box.glb');
    writeFileSync(glb, glbBytes(boxMesh([1, 1, 1])));
    let exported = 0;
    const kinds = [
      [() => ({ cmd: 'backend_status' }), (a) => equal(a, `[true,${STATUS_RECORD}]`, 'status')],
      [() => ({ cmd: 'image_preview', args: { path: png } }),
        (a) => equal(a.startsWith('[true,"data:image/png;base64,iVBORw0KGgo'), true, `png preview ${a.slice(0, 60)}`)],
      [() => ({ cmd: 'image_preview', args: { path: tga } }),
        (a) => equal(a.startsWith('[true,"data:image/png;base64,iVBORw0KGgo'), true, `tga preview ${a.slice(0, 60)}`)],
      [() => ({ cmd: 'mesh_preview', args: { path: glb } }),
        (a) => equal(a.startsWith('[true,"Z2xURg'), true, `mesh preview ${a.slice(0, 60)}`)],
      [() => ({ cmd: 'run_morvane', args: { request: { tool: 'convert', input: large, options: { format: 'webp' } } } }),
        (a) => {
          const [ok, reply] = JSON.parse(a);
          equal(ok && reply.ok && existsSync(reply.output), true, `run ${a}`);
        }],
      [() => ({ cmd: 'run_morvane', args: { request: { tool: 'nope', input: png } } }),
        (a) => equal(a, '[true,{"error":"Unsupported tool: nope","ok":false,"tool":"nope"}]', 'engine error')],
      [() => ({ cmd: 'export_output', args: { source: png, destination: join(dir, 'exports', `copy-${exported++}.png`), input: tga } }),
        (a) => equal(a, '[true,null]', 'export')],
      [() => ({ cmd: 'no_such_command', args: {} }),
        (a) => equal(a, '[false,"Command no_such_command not found"]', 'unknown')],
    ];
    await d.wd('POST', `/session/${d.session}/timeouts`, { script: 180_000 });

    // Sends every message at once and pings with backend_status until all are answered.
    const round = async () => {
      const picks = Array.from({ length: COUNT }, (_, i) => kinds[i % kinds.length]);
      const messages = picks.map(([make]) => JSON.stringify(make()));
      const result = await d.execAsync(`
        const done = arguments[arguments.length - 1];
        const ipc = window.__MORVANE_IPC__;
        const messages = arguments[0];
        const answers = new Array(messages.length);
        const calls = new Array(messages.length).fill(0);
        const pings = [];
        let open = messages.length;
        const started = performance.now();
        messages.forEach((m, i) => {
          ipc.post(m).catch((e) => 'rejected: ' + String(e)).then((a) => {
            calls[i] += 1;
            answers[i] = a.length > 400 ? a.slice(0, 200) : a;
            open -= 1;
          });
        });
        (async () => {
          while (open > 0) {
            const t = performance.now();
            await ipc.post('{"cmd":"backend_status"}');
            pings.push(performance.now() - t);
            await new Promise((r) => setTimeout(r, 5));
          }
          const ms = performance.now() - started;
          await new Promise((r) => setTimeout(r, 200));
          done({ answers, calls, pings, ms });
        })();`, messages);
      result.answers.forEach((a, i) => {
        equal(result.calls[i], 1, `answers to message ${i}`);
        picks[i][1](a);
      });
      return result;
    };

    const pid = mainProcess(binary);
    await round();  // warms the pools, caches and allocator up to their working level
    await sleep(2000);
    const before = memoryKiB(pid, 'VmRSS');
    const { pings, ms } = await round();
    await sleep(2000);
    const after = memoryKiB(pid, 'VmRSS');
    const peak = memoryKiB(pid, 'VmHWM');
    // The first status message queues behind all 200 on the main thread; the others show how the
    // bridge answers while the runs and previews go on.
    const [first, ...rest] = pings;
    const sorted = rest.sort((a, b) => a - b);
    const during = sorted.length
      ? `median ${percentile(sorted, 50).toFixed(1)} ms, 95th ${percentile(sorted, 95).toFixed(1)} ms, ` +
        `max ${sorted[sorted.length - 1].toFixed(1)} ms (${sorted.length} round trips)`
      : 'none (the load ended first)';
    console.log(`     load: ${COUNT} commands in ${ms.toFixed(0)} ms (${((COUNT * 1000) / ms).toFixed(0)}/s); ` +
      `status round trip: ${first.toFixed(1)} ms behind the 200 messages, then during the load ${during}; ` +
      `main process memory ${(before / 1024).toFixed(0)} MiB before, ` +
      `${(after / 1024).toFixed(0)} MiB after, peak ${(peak / 1024).toFixed(0)} MiB`);
    if (after > before * 1.1) {
      throw new Error(`memory did not come back: ${before} KiB before, ${after} KiB after`);
    }
  });
}
