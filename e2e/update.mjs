// The update on the real window, driven through the page's transport so that it does not depend
// on the page's elements: check, install, the installer runs, the program ends with 0, and a
// preference set just before survives into the next start.
//
// env (besides those of run.sh): UPDATE_WORK, the folder where the test installer records its
// argument ("installed") and the wrapper of the automation build its exit codes ("exit-codes").
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createDriver, equal, waitFor } from './driver.mjs';

const work = process.env.UPDATE_WORK;
const d = createDriver({ url: process.env.WEBDRIVER_URL, binary: process.env.MORVANE_BIN });
const read = (name) => (existsSync(join(work, name)) ? readFileSync(join(work, name), 'utf8') : null);
const ACCENT = '#2a7f62';

const checks = [];
const check = (name, fn) => checks.push({ name, fn });

check('the check finds the signed release on the local endpoint', async () => {
  const [ok, status] = JSON.parse(await d.command('check_for_update'));
  equal(ok, true, 'answered');
  equal(
    JSON.stringify(status),
    JSON.stringify({
      available: true,
      currentVersion: '0.4.0',
      version: '0.5.0',
      notes: 'Signed test release.',
      pubDate: '2026-03-01 9:05:03.0 +00:00:00',
      error: null,
    }),
    'status',
  );
});

check('install runs the verified installer and the program ends with 0', async () => {
  // A preference changed just before the update.
  await d.exec(`const key = 'morvane.preferences';
    const stored = JSON.parse(localStorage.getItem(key) || '{}');
    localStorage.setItem(key, JSON.stringify({ ...stored, accent: arguments[0] }));`, ACCENT);
  await d.exec(`window.__MORVANE_IPC__.post('{"cmd":"install_update","args":{}}')
    .then((answer) => { window.__installAnswer = answer; });`);
  const installed = await waitFor('the installer', () => read('installed'), 30_000);
  equal(installed, '--install-mode=basicUi 1', 'installer argument');
  const codes = await waitFor('the end of the program', () => read('exit-codes'), 30_000);
  equal(codes.trim(), '0', 'exit code');
});

check('the preference set before the update is there at the next start', async () => {
  await d.stop().catch(() => {});
  await d.start();
  const stored = await d.exec(`return localStorage.getItem('morvane.preferences')`);
  equal(JSON.parse(stored ?? '{}').accent, ACCENT, 'accent');
});

let passed = 0;
let failed = 0;
try {
  await d.start();
} catch (error) {
  console.log(`FAIL start the automation build: ${error.message}`);
  failed = checks.length;
}
if (failed === 0) {
  for (const { name, fn } of checks) {
    try {
      await fn();
      passed += 1;
      console.log(`ok   ${name}`);
    } catch (error) {
      failed += 1;
      console.log(`FAIL ${name}\n     ${error.message}`);
    }
  }
  await d.stop().catch(() => {});
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
