// End-to-end checks of the studio's layout on the real window: controls of scrolling lists answer
// across their whole box (the web view's overlay scrollbar takes the pointer over a strip at the
// right of a scrolling box), and the workspace's bars never cover one another, whatever the
// window size, the tool names and the options column's width.
import { join } from 'node:path';
import { equal, sleep, waitFor, withText } from './driver.mjs';
import { brickPixel, writePng } from './fixtures.mjs';

const APPLIED = 'Applied — full resolution result ready.';
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

// In the page: every element matching `selector` that is shown must lie inside the box of `frame`
// and be the element found at nine points spread over its box (its centre, its corners and the
// middles of its sides, 4 px in, clear of rounded corners). Answers the faults as text.
const HIT_TEST = `
  const [selector, frameSelector, onlyInside] = arguments;
  const name = (e) => e ? (e.tagName.toLowerCase() + (e.className ? '.' + String(e.className)
    .trim().split(/\\s+/).join('.') : '') + ' "' + (e.getAttribute('aria-label') ||
    e.textContent.trim().slice(0, 24)) + '"') : 'nothing';
  const frame = document.querySelector(frameSelector).getBoundingClientRect();
  const faults = [];
  let tested = 0;
  for (const el of document.querySelectorAll(selector)) {
    if (el.getClientRects().length === 0 || getComputedStyle(el).visibility === 'hidden') continue;
    const r = el.getBoundingClientRect();
    const inside = r.left >= frame.left - 0.5 && r.right <= frame.right + 0.5 &&
      r.top >= frame.top - 0.5 && r.bottom <= frame.bottom + 0.5 &&
      r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
    if (!inside) {
      if (!onlyInside) faults.push(name(el) + ' reaches outside ' + frameSelector);
      continue;
    }
    tested += 1;
    for (const fx of [0, 0.5, 1]) {
      for (const fy of [0, 0.5, 1]) {
        const x = Math.min(r.left + 4 + fx * (r.width - 8), r.right - 1);
        const y = Math.min(r.top + 4 + fy * (r.height - 8), r.bottom - 1);
        const hit = document.elementFromPoint(x, y);
        if (hit !== el && !el.contains(hit)) {
          faults.push(name(el) + ' at (' + Math.round(x) + ', ' + Math.round(y) + ') is ' +
                      name(hit));
          break;
        }
      }
    }
  }
  return { tested, faults };`;

export function layoutChecks({ check, d, dropDir }) {
  const file = (name) => join(dropDir, name);
  const rootClass = () => d.exec('return document.querySelector("#root > div")?.className');
  const statusLine = () =>
    d.exec('return document.querySelector(".options-panel [role=status]")?.textContent ?? null');
  const frames = () => d.execAsync(`const done = arguments[arguments.length - 1];
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 50)));`);
  const resize = async (width, height) => {
    await d.wd('POST', `/session/${d.session}/window/rect`, { width, height });
    await sleep(150);
    await frames();
    const inner = await d.exec('return innerWidth + "x" + innerHeight');
    equal(inner, `${width}x${height}`, 'page size');
  };
  const hitTest = async (selector, frame, onlyInside = false) => {
    const { tested, faults } = await d.exec(HIT_TEST, selector, frame, onlyInside);
    if (faults.length > 0) throw new Error(faults.join('; '));
    return tested;
  };
  const typeInto = async (selector, text) => {
    const id = await d.find(selector);
    await d.wd('POST', `/session/${d.session}/element/${id}/clear`, {});
    await d.wd('POST', `/session/${d.session}/element/${id}/value`, { text });
  };
  const toolButton = (label) =>
    `//nav[@aria-label='Tools']//button[normalize-space(.)=${JSON.stringify(label)} or ` +
    `@aria-label=${JSON.stringify(label)}]`;
  const selectTool = async (label) => {
    await d.click(toolButton(label));
    await waitFor('the studio', async () => (await rootClass())?.startsWith('app studio'));
  };
  const drop = async (paths, shown) => {
    const uris = paths.map((p) => `file://${p}`);
    equal(await d.command('automation:drop', { uris }), '[true,null]', 'drop');
    await waitFor(`${shown} in the workspace`, () =>
      d.exec(`const n = document.querySelector('.canvas-toolbar .file-name');
              return n && n.textContent === arguments[0] &&
                !document.querySelector('.processing-overlay');`, shown));
  };
  // A fresh page whose local storage holds `preferences` and `history`.
  const restartWith = async (preferences, history) => {
    await d.exec(`localStorage.setItem('morvane.preferences', arguments[0]);
                  localStorage.setItem('morvane.history.v2', arguments[1]);`,
                 JSON.stringify(preferences), JSON.stringify(history));
    await d.stop();
    await d.start();
    await waitFor('the dashboard', async () => (await rootClass()) === 'app dashboard');
  };

  const brick = writePng(file('layout brick.png'), 64, 64, brickPixel);

  check('history: with fourteen entries the list scrolls and every row\'s buttons answer across '
        + 'their whole box; the 12th row\'s "×" clicked at its centre removes it', async () => {
    await resize(1440, 900);
    const history = Array.from({ length: 14 }, (_, i) => ({
      at: Date.UTC(2026, 0, 1, 12, 0) - i * 60_000,
      tool: 'pot',
      input: brick,
      output: brick,
      name: `entry-${i + 1}.png`,
    }));
    await restartWith({}, history);
    await d.click("//button[@aria-label='History']");
    await d.find("//div[@role='dialog' and @aria-label='History']");
    equal(await d.exec(`const l = document.querySelector('.history-list');
                        return l.scrollHeight > l.clientHeight;`), true, 'the list scrolls');
    // Row by row, scrolled into view.
    for (let row = 1; row <= history.length; row += 1) {
      await d.exec(`document.querySelectorAll('.history-row')[arguments[0] - 1]
                      .scrollIntoView({ block: 'nearest' });`, row);
      equal(await hitTest(`.history-row:nth-child(${row}) button`, '.history-list'), 3,
            `buttons tested in row ${row}`);
    }
    await d.exec(`document.querySelectorAll('.history-row')[11]
                    .scrollIntoView({ block: 'nearest' });`);
    await d.screenshot('history-scrolling');
    const remove = "//button[@aria-label='Remove entry-12.png']";
    const box = await d.exec(`const r = arguments[0].getBoundingClientRect();
      return { width: r.width, height: r.height };`, { [ELEMENT]: await d.find(remove) });
    await d.clickAt(remove, box.width / 2, box.height / 2);
    await waitFor('the 12th entry removed', async () => (await d.count(remove)) === 0);
    equal(await d.count("//div[@role='dialog']//button[starts-with(@aria-label,'Remove ')]"),
          history.length - 1, 'rows after the removal');
    equal(await d.exec(`return JSON.parse(localStorage.getItem('morvane.history.v2'))
                          .map((e) => e.name).includes('entry-12.png')`), false, 'stored history');
    await d.click("//div[@role='dialog']//button[@aria-label='Close']");
  });

  check('a scrolling settings page and the scrolling options column keep their controls clear '
        + 'of the scrollbar', async () => {
    await resize(1000, 680);
    // A dialog left open by an earlier check goes first.
    if ((await d.count("//div[@role='dialog']")) > 0) {
      await d.click("//div[@role='dialog']//button[@aria-label='Close']");
    }
    await selectTool('COLOR ADJUST');
    // Every disclosure of the colour panel open: the column scrolls at this height.
    await d.exec(`for (const b of document.querySelectorAll('.options-panel button.disclosure')) {
                    if (b.getAttribute('aria-expanded') !== 'true') b.click();
                  }`);
    const scrollers = [
      ['.options-panel', null],
      ['.settings-content', 'Seamless Texture'],
    ];
    for (const [scroller, page] of scrollers) {
      if (page) {
        await d.click("//button[@title='Settings' or normalize-space(.)='SETTINGS']");
        await d.click(`//*[@aria-label='Settings categories']//button[normalize-space(.)=${
          JSON.stringify(page)}]`);
      }
      equal(await d.exec(`const s = document.querySelector(arguments[0]);
                          return s.scrollHeight > s.clientHeight;`, scroller), true,
            `${scroller} scrolls`);
      // Top and bottom of the scrolled content, each control that is wholly in view.
      let tested = 0;
      for (const end of ['0', 's.scrollHeight']) {
        await d.exec(`const s = document.querySelector(arguments[0]); s.scrollTop = ${end};`,
                     scroller);
        tested += await hitTest(`${scroller} :is(button, select, input)`, scroller, true);
      }
      if (tested < 10) throw new Error(`${scroller}: only ${tested} controls in view`);
      await d.screenshot(`scrolling-${scroller.slice(1)}`);
      if (page) await d.click("//div[@role='dialog']//button[@aria-label='Close']");
    }
  });

  // The controls of the workspace's bars, and the texts the toolbar shows.
  const BARS = ['.canvas-toolbar :is(button, .file-name, .size-text)', '.canvas-tabs button',
                '.pin-image', '.processing-actions :is(button, .pending-label)',
                '.canvas-bottom :is(button, select)', '.sidebar-toggle'].join(', ');

  // Shows tool names and sets the options column's width in the settings, as a user does.
  const setLayout = async (names, width) => {
    await d.click("//button[@title='Settings' or normalize-space(.)='SETTINGS']");
    await d.click("//*[@aria-label='Settings categories']//button[normalize-space(.)='Interface']");
    const input = "//label[normalize-space(.)='Sidebar width']/following-sibling::input";
    await typeInto(input, `${width}\uE007`);
    const toggle = "//label[contains(normalize-space(.), 'Show tool names')]//input";
    const shown = await d.exec('return arguments[0].checked', { [ELEMENT]: await d.find(toggle) });
    if (shown !== names) await d.click(toggle);
    await d.click("//div[@role='dialog']//button[@aria-label='Close']");
    await waitFor('the layout', async () => (await d.exec(`const root =
      document.querySelector('#root > div');
      return root.style.getPropertyValue('--options-width') === arguments[0] &&
        root.classList.contains(arguments[1]);`, `${width}px`, names ? 'expanded' : 'collapsed')));
  };

  check('with tool names and a wide options column, or at the smallest window, every bar\'s '
        + 'control is whole and on top', async () => {
    await restartWith({}, []);
    const maps = async () => {
      await selectTool('NORMAL MAP');
      await drop([brick], 'layout brick.png');
      await d.exec(`document.querySelector('.secondary-options')?.setAttribute('open', '')`);
      await d.click(withText('button', 'GENERATE MATERIAL MAPS'));
      await waitFor('the material maps', async () => (await statusLine()) === APPLIED, 60_000);
      equal(await d.count('.map-tabs button'), 7, 'map tabs');
    };
    const three = async () => {
      await selectTool('COMPRESSOR');
      const paths = ['layout-a.png', 'layout-b.png', 'layout-c.png']
        .map((n) => writePng(file(n), 32, 32, brickPixel));
      await drop(paths, 'layout-a.png');
    };
    // window, tool names, options width, the workspace set up, the picture's name
    const cases = [
      [[1440, 900], true, 620, maps, 'layout-1440-names-620'],
      [[1000, 680], true, 340, maps, 'layout-1000-names-maps'],
      [[1101, 680], true, 620, three, 'layout-1101-names-620-three-files'],
      [[1000, 680], false, 340, three, 'layout-1000-three-files'],
    ];
    for (const [[width, height], names, options, setUp, picture] of cases) {
      await resize(width, height);
      await setUp();
      await setLayout(names, options);
      await frames();
      const workspace = await d.exec(`return document.querySelector('.canvas')
        .getBoundingClientRect().width`);
      if (workspace < 520) throw new Error(`${picture}: the workspace is ${workspace} px wide`);
      const tested = await hitTest(BARS, '.canvas');
      if (tested < 14) throw new Error(`${picture}: only ${tested} controls shown`);
      await d.screenshot(picture);
    }
  });

  check('the default layout keeps its measures at the window widths where its rules change',
        async () => {
    await restartWith({}, []);
    await selectTool('NORMAL MAP');
    await drop([brick], 'layout brick.png');
    await d.exec(`document.querySelector('.secondary-options')?.setAttribute('open', '')`);
    await d.click(withText('button', 'GENERATE MATERIAL MAPS'));
    await waitFor('the material maps', async () => (await statusLine()) === APPLIED, 60_000);
    // window width, toolbar inset (% of the workspace), size text shown, file name shown
    const cases = [
      [1440, 10, true, true],
      [1201, 10, true, true],
      [1200, 4, false, true],
      [1101, 4, false, true],
      [1100, 4, false, false],
      [1000, 4, false, false],
    ];
    for (const [width, inset, sizeShown, nameShown] of cases) {
      await resize(width, 680);
      const m = await d.exec(`
        const box = (s) => { const e = document.querySelector(s);
          if (!e || e.getClientRects().length === 0) return null;
          const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
        const [cl, ct, cr, cb] = box('.canvas');
        const [tl, tt, tr, tbottom] = box('.canvas-toolbar');
        const tabs = box('.canvas-tabs'), pin = box('.pin-image');
        const actions = box('.processing-actions'), bar = box('.canvas-bottom');
        const stage = box('.image-stage');
        const round = (v) => Math.round(v * 10) / 10;
        return { workspace: cr - cl, left: round(tl - cl), right: round(cr - tr), top: tt - ct,
          rows: tbottom - tt, tabs: [round(tabs[0] - cl), tabs[1] - ct],
          pin: [pin[0] - cl, pin[1] - ct], actions: [round((actions[0] + actions[2]) / 2 - cl),
          cb - actions[3]], bar: [bar[0] - cl, cb - bar[3]],
          stage: [round(stage[0] - cl), stage[1] - ct, cb - stage[3]],
          size: box('.size-text') !== null, name: box('.canvas-toolbar .file-name') !== null };`);
      const side = Math.round(m.workspace * inset / 10) / 10;
      const expected = { workspace: m.workspace, left: side, right: side, top: 12, rows: 54,
        tabs: [side, 68], pin: [16, 100], actions: [m.workspace / 2, 12], bar: [16, 10],
        stage: [Math.round(m.workspace * 8 / 10) / 10, 80, 80],
        size: sizeShown, name: nameShown };
      const text = (o) =>
        Object.keys(expected).map((k) => `${k} ${JSON.stringify(o[k])}`).join(', ');
      equal(text(m), text(expected), `layout at ${width} px`);
    }
    await resize(1440, 900);
  });
}
