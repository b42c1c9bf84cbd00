// End-to-end checks of the real window: WebKitWebDriver starts the automation build, and each
// check talks to the page and, through it, to the shell and the back end. No npm packages: plain
// WebDriver over node's fetch (driver.mjs).
//
// env: WEBDRIVER_URL (http://127.0.0.1:PORT), MORVANE_BIN (the automation build), DROP_DIR (a
// temporary folder for dropped files), INPUT_DRIVER (the XTest helper), SCREENS_DIR (where
// screenshots go).

import { spawn } from 'node:child_process';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { commandChecks } from './commands.mjs';
import { createDriver, equal, sleep, waitFor } from './driver.mjs';
import { loadChecks } from './load.mjs';
import { layoutChecks } from './mends_layout.mjs';
import { mendsViewsChecks } from './mends_views.mjs';
import { preview3dChecks } from './preview3d.mjs';
import { studioChecks } from './studio.mjs';

const dropDir = process.env.DROP_DIR;
const inputDriver = process.env.INPUT_DRIVER;
const ORIGIN = 'morvane://morvane.localhost';
const READY = 'Ready — native local processing.';
const STATUS_RECORD = `{"available":true,"mode":"native","path":null,"message":"${READY}"}`;

const d = createDriver({
  url: process.env.WEBDRIVER_URL,
  binary: process.env.MORVANE_BIN,
  screensDir: process.env.SCREENS_DIR ?? join(process.cwd(), 'e2e-screens'),
});
const { wd, exec, execAsync, post, command } = d;

const checks = [];
const check = (name, fn) => checks.push({ name, fn });

check('the page loads from the private origin and reaches the back end', async () => {
  equal(await exec('return location.href'), `${ORIGIN}/index.html`, 'location');
  equal(await wd('GET', `/session/${d.session}/title`), 'Morvane', 'title');
  equal(await exec('return document.documentElement.lang'), 'en', 'language');
  await waitFor('the studio page', () => exec('return document.querySelector("#root > div") !== null'));
  equal(await command('backend_status'), `[true,${STATUS_RECORD}]`, 'back end status');
  // Everything the page refers to comes from its own origin (or is a data URL): the resource
  // timing list stays empty for a custom scheme, so the elements are read instead.
  const foreign = await exec(`return [...document.querySelectorAll('script, link, img')]
    .map((e) => e.src || e.href || '').filter((u) => u !== '')
    .filter((u) => !u.startsWith(arguments[0] + '/assets/') && !u.startsWith('data:'));`, ORIGIN);
  equal(JSON.stringify(foreign), '[]', 'resources from elsewhere');
  equal(await exec(`return document.querySelectorAll('script[type=module][src]').length + ',' +
    document.querySelectorAll('link[rel=stylesheet]').length`), '1,1', 'one script, one stylesheet');
  // With no window manager to maximise it, the window keeps its un-maximised size.
  const rect = await wd('GET', `/session/${d.session}/window/rect`);
  equal(`${rect.width}x${rect.height}`, '1440x900', 'window size');
});

check('the policy refuses an inline script', async () => {
  const outcome = await execAsync(`
    const done = arguments[arguments.length - 1];
    const seen = [];
    document.addEventListener('securitypolicyviolation', (e) => seen.push(e.violatedDirective));
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true;';
    document.body.appendChild(s);
    setTimeout(() => done({ ran: window.__inlineRan === true, seen }), 200);`);
  equal(outcome.ran, false, 'inline script ran');
  if (!outcome.seen.some((d) => d.startsWith('script-src'))) {
    throw new Error(`no script-src violation reported: ${JSON.stringify(outcome.seen)}`);
  }
});

check('a command round trip answers backend_status with its exact record', async () => {
  equal(await command('backend_status'), `[true,${STATUS_RECORD}]`, 'answer');
  const keys = await execAsync(`const done = arguments[arguments.length - 1];
    window.__MORVANE_IPC__.post('{"cmd":"backend_status"}')
      .then((t) => done(Object.keys(JSON.parse(t)[1])));`);
  equal(keys.join(','), 'available,mode,path,message', 'key order');
});

check('unknown and malformed messages answer a clear failure', async () => {
  const cases = [
    [JSON.stringify({ cmd: 'Backend_status' }), '[false,"Command Backend_status not found"]'],
    [JSON.stringify({ cmd: 'backend_statuss' }), '[false,"Command backend_statuss not found"]'],
    ['not json', '[false,"Malformed message: not JSON"]'],
    ['[1,2]', '[false,"Malformed message: not an object"]'],
    ['{"args":{}}', '[false,"Malformed message: no command name"]'],
    ['{"cmd":"backend_status","args":[1]}',
     '[false,"Malformed message: arguments of backend_status are not an object"]'],
    ['['.repeat(100000), '[false,"Message nested too deeply"]'],
  ];
  for (const [text, expected] of cases) equal(await post(text), expected, text.slice(0, 40));
  const huge = await execAsync(`const done = arguments[arguments.length - 1];
    window.__MORVANE_IPC__.post('"' + 'x'.repeat(70 * 1024 * 1024) + '"').then(done, String);`);
  equal(huge, '[false,"Message too large"]', 'huge message');
  // A value that is not text, posted straight to the handler, is refused, not left hanging.
  const raw = await execAsync(`const done = arguments[arguments.length - 1];
    window.webkit.messageHandlers.morvane.postMessage({ cmd: 'backend_status' }).then(done, String);`);
  equal(raw, '[false,"Malformed message: bridge messages are JSON text"]', 'object message');
  equal(await command('backend_status'), `[true,${STATUS_RECORD}]`, 'still answering');
});

check('gltfpack was verified at set-up: a mesh optimisation runs', async () => {
  const input = join(dropDir, 'triangle.obj');
  writeFileSync(input, 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n');
  const answer = JSON.parse(
    await command('run_morvane', { request: { tool: 'mesh-optimize', input, options: {} } }),
  );
  equal(answer[0], true, 'answered');
  if (answer[1]?.ok !== true) throw new Error(`reply: ${JSON.stringify(answer[1])}`);
});

check('only the six granted built-in commands run', async () => {
  equal(await command('plugin:webview|get_all_webviews'),
        '[true,[{"label":"main","windowLabel":"main"}]]', 'get_all_webviews');
  for (const refused of ['plugin:window|close', 'plugin:window|set_size', 'plugin:path|resolve',
                         'plugin:dialog|ask', 'plugin:updater|check', 'plugin:event|emit',
                         'plugin:nothing|here']) {
    equal(await command(refused), `[false,"${refused} not allowed on window \\"main\\""]`, refused);
  }
  equal(await exec('return document.title'), 'Morvane', 'window still open');
});

// Starts a dialog command, then answers the dialog with one key press.
async function dialogWithKey(cmd, args, title, key) {
  await exec(`window.__dialog = undefined;
    window.__MORVANE_IPC__.post(arguments[0]).then((t) => { window.__dialog = t; },
                                                   (e) => { window.__dialog = 'rejected: ' + e; });`,
             JSON.stringify({ cmd, args }));
  const code = await new Promise((resolve) =>
    spawn(inputDriver, ['--key', key, title], { stdio: 'inherit' }).on('exit', resolve));
  equal(code, 0, 'key press');
  await sleep(100);
  return waitFor('the dialog answer', () => exec('return window.__dialog ?? null'));
}

check('the open and save dialogs answer the user\'s choice', async () => {
  if (!inputDriver || !existsSync(inputDriver)) return 'skip';
  const filters = [{ name: 'Images', extensions: ['png', 'jpg'] }];
  equal(await dialogWithKey('plugin:dialog|open', { options: { multiple: true, filters } }, 'Open File', 'Escape'),
        '[true,null]', 'cancelled open dialog');
  const target = join(dropDir, 'saved result.png');
  equal(await dialogWithKey('plugin:dialog|save', { options: { defaultPath: target } }, 'Save File', 'Return'),
        `[true,${JSON.stringify(target)}]`, 'accepted save dialog');
  equal(await dialogWithKey('plugin:dialog|save', { options: { defaultPath: target } }, 'Save File', 'Escape'),
        '[true,null]', 'cancelled save dialog');
});

check('an event reaches the page and stops after unlisten', async () => {
  await exec(`window.__events = [];
    window.__MORVANE_IPC__.setEventReceiver((e, p) => window.__events.push([e, p]));`);
  const listen = JSON.parse(await command('plugin:event|listen', { event: 'e2e-ping', target: 'main' }));
  equal(listen[0], true, 'listen');
  equal(await command('plugin:event|emit_to', { target: 'main', event: 'e2e-ping', payload: { n: 1, a: 'ü' } }),
        '[true,null]', 'emit_to');
  const got = await waitFor('the event', () => exec('return window.__events.length ? window.__events : null'));
  equal(JSON.stringify(got), JSON.stringify([['e2e-ping', '{"a":"ü","n":1}']]), 'event');
  equal(await command('plugin:event|unlisten', { event: 'e2e-ping', eventId: listen[1] }), '[true,null]', 'unlisten');
  await command('plugin:event|emit_to', { target: 'main', event: 'e2e-ping', payload: 2 });
  await sleep(200);
  equal(await exec('return window.__events.length'), 1, 'events after unlisten');
  equal(await command('plugin:event|listen', { event: 'bad name!' }),
        '[false,"invalid args `event` for command `listen`: invalid event name"]', 'bad name');
});

check('a navigation away from the frontend is cancelled', async () => {
  await exec('window.__stay = 42;');
  for (const target of ['https://example.com/', 'http://localhost/', 'file:///etc/hostname',
                        'data:text/html,<p>x</p>', 'about:srcdoc']) {
    await exec('location.href = arguments[0];', target);
    await sleep(300);
    equal(await exec('return location.href'), `${ORIGIN}/index.html`, `after ${target}`);
    equal(await exec('return window.__stay'), 42, `page kept after ${target}`);
  }
  await exec("window.open('https://example.com/', '_blank');");
  await sleep(300);
  equal((await wd('GET', `/session/${d.session}/window/handles`)).length, 1, 'windows');
});

check('the window keeps its minimum size', async () => {
  const rect = await wd('POST', `/session/${d.session}/window/rect`, { width: 600, height: 400 });
  if (rect.width < 1000 || rect.height < 680) {
    throw new Error(`window shrank to ${rect.width} × ${rect.height}`);
  }
  await wd('POST', `/session/${d.session}/window/rect`, { width: 1440, height: 900 });
});

// E2E_ONLY=<file name without .mjs> registers only that file's checks (after this file's own).
const wanted = (file) => !process.env.E2E_ONLY || process.env.E2E_ONLY === file;
if (wanted('commands')) commandChecks({ check, d, dropDir });
if (wanted('studio')) studioChecks({ check, d, dropDir, inputDriver });
if (wanted('preview3d')) preview3dChecks({
  check,
  d,
  dropDir,
  screensDir: process.env.SCREENS_DIR ?? join(process.cwd(), 'e2e-screens'),
  binary: process.env.MORVANE_BIN,
});
if (wanted('mends_views')) mendsViewsChecks({
  check,
  d,
  dropDir,
  screensDir: process.env.SCREENS_DIR ?? join(process.cwd(), 'e2e-screens'),
});
if (wanted('load')) loadChecks({ check, d, dropDir, binary: process.env.MORVANE_BIN });
if (wanted('mends_layout')) layoutChecks({ check, d, dropDir });

let passed = 0;
let failed = 0;
let skipped = 0;
try {
  await d.start();
} catch (error) {
  console.log(`FAIL start the automation build: ${error.message}`);
  failed = checks.length;
}
if (d.session) {
  for (const { name, fn } of checks) {
    try {
      if ((await fn()) === 'skip') {
        skipped += 1;
        console.log(`skip ${name}`);
      } else {
        passed += 1;
        console.log(`ok   ${name}`);
      }
    } catch (error) {
      failed += 1;
      console.log(`FAIL ${name}\n     ${error.message}`);
      await d.screenshot(`failed-${passed + failed + skipped}`).catch(() => {});
    }
  }
  try {
    await d.stop();
  } catch (error) {
    console.log(`note: closing the session: ${error.message}`);
  }
}
console.log(`${passed} passed, ${failed} failed` + (skipped ? `, ${skipped} skipped` : ''));
process.exit(failed === 0 ? 0 : 1);
