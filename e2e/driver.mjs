// Plain WebDriver over node's fetch, for the end-to-end checks of the real window: one session at
// a time (each session starts the automation build anew), page scripts, elements, real clicks and
// screenshots.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function equal(actual, expected, what) {
  if (actual !== expected) {
    throw new Error(`${what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`);
  }
}

export async function waitFor(what, probe, timeoutMs = 20_000, pollMs = 100) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await probe();
    if (last) return last;
    await sleep(pollMs);
  }
  throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
}

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

// XPath of an element of `tag` whose whole text (blanks normalised) is `text`.
export function withText(tag, text) {
  return `//${tag}[normalize-space(.)=${JSON.stringify(text)}]`;
}

// One WebDriver call: `wd(method, path, body)` answers the reply's value or throws its error.
export function webDriverCall(url, timeoutMs = 60_000) {
  return async function wd(method, path, body) {
    const response = await fetch(url + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    const json = await response.json();
    if (!response.ok) {
      throw new Error(`${method} ${path}: ${json.value?.error}: ${json.value?.message}`);
    }
    return json.value;
  };
}

// Waits until the driver at `url` answers its status; false when it has not after ten seconds.
export async function driverListening(url) {
  for (let i = 0; i < 200; i += 1) {
    try {
      if ((await fetch(url + '/status')).ok) return true;
    } catch {}
    await sleep(50);
  }
  return false;
}

export function createDriver({ url, binary, screensDir }) {
  let session;
  const wd = webDriverCall(url);
  const s = (path) => `/session/${session}${path}`;

  const d = {
    wd,
    get session() {
      return session;
    },
    // Starts the automation build and waits for its page.
    async start() {
      const created = await wd('POST', '/session', {
        capabilities: {
          alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } },
        },
      });
      session = created.sessionId;
      await waitFor('the page', () => d.exec('return document.readyState === "complete"'));
    },
    async stop() {
      if (!session) return;
      const ending = session;
      session = undefined;
      await wd('DELETE', `/session/${ending}`);
    },
    exec: (script, ...args) => wd('POST', s('/execute/sync'), { script, args }),
    execAsync: (script, ...args) => wd('POST', s('/execute/async'), { script, args }),
    // Posts raw message text through the injected transport; answers its answer text, or
    // "rejected: <reason>".
    post: (text) =>
      d.execAsync(
        `const done = arguments[arguments.length - 1];
         window.__MORVANE_IPC__.post(arguments[0]).then(done, (e) => done('rejected: ' + String(e)));`,
        text,
      ),
    command: (cmd, args = {}) => d.post(JSON.stringify({ cmd, args })),
    // The element matching an XPath (starting with "/" or "(") or else a CSS selector, waited for.
    async find(selector, timeoutMs = 10_000) {
      const using = /^[/(]/.test(selector) ? 'xpath' : 'css selector';
      const found = await waitFor(`element ${selector}`, async () => {
        try {
          return await wd('POST', s('/element'), { using, value: selector });
        } catch {
          return null;
        }
      }, timeoutMs);
      return found[ELEMENT];
    },
    async count(selector) {
      const using = /^[/(]/.test(selector) ? 'xpath' : 'css selector';
      return (await wd('POST', s('/elements'), { using, value: selector })).length;
    },
    async click(selector) {
      const id = await d.find(selector);
      await waitFor(`${selector} enabled`, () => wd('GET', s(`/element/${id}/enabled`)));
      await wd('POST', s(`/element/${id}/click`), {});
    },
    async text(selector) {
      return wd('GET', s(`/element/${await d.find(selector)}/text`));
    },
    async attribute(selector, name) {
      return wd('GET', s(`/element/${await d.find(selector)}/attribute/${name}`));
    },
    async enabled(selector) {
      return wd('GET', s(`/element/${await d.find(selector)}/enabled`));
    },
    // A real pointer click at (x, y) pixels from the element's top-left corner.
    async clickAt(selector, x, y) {
      const id = await d.find(selector);
      const rect = await d.exec(`const r = arguments[0].getBoundingClientRect();
        return { x: r.left, y: r.top };`, { [ELEMENT]: id });
      await wd('POST', s('/actions'), {
        actions: [{
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [
            { type: 'pointerMove', duration: 0, origin: 'viewport',
              x: Math.round(rect.x + x), y: Math.round(rect.y + y) },
            { type: 'pointerDown', button: 0 },
            { type: 'pointerUp', button: 0 },
          ],
        }],
      });
      await wd('DELETE', s('/actions'));
    },
    async rect(selector) {
      return wd('GET', s(`/element/${await d.find(selector)}/rect`));
    },
    // Saves a screenshot of the window as <screensDir>/<name>.png.
    async screenshot(name) {
      // Two frames and a moment for the compositor, so the picture shows the page as it is now.
      await d.execAsync(`const done = arguments[arguments.length - 1];
        requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 150)));`);
      const png = await wd('GET', s('/screenshot'));
      mkdirSync(screensDir, { recursive: true });
      writeFileSync(join(screensDir, `${name}.png`), Buffer.from(png, 'base64'));
    },
  };
  return d;
}
