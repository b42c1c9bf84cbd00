import { describe, expect, it } from 'vitest';
import { BAR_CLEARANCE, overlayVars, type OverlayBoxes } from './overlayLayout';

// A 660 × 680 workspace whose actions (344 px wide, 50 px high) sit centred 12 px from the bottom.
const base: OverlayBoxes = {
  height: 680,
  toolbarBottom: 66,
  tabsHeight: 22,
  actions: { left: 158, top: 618 },
  barRight: 138,
};

describe('overlayVars', () => {
  it('passes the toolbar bottom and the tabs height on as pixels', () => {
    expect(overlayVars({ ...base, toolbarBottom: 108, tabsHeight: 48 })).toEqual({
      '--toolbar-bottom': '108px',
      '--tabs-height': '48px',
    });
  });

  it.each([
    ['well clear of the actions', 138, undefined],
    ['exactly the clearance away', 158 - BAR_CLEARANCE, undefined],
    ['one pixel closer', 158 - BAR_CLEARANCE + 1, `${680 - 618 + BAR_CLEARANCE}px`],
    ['reaching under the actions', 272, '70px'],
  ])('a bottom bar %s: raised to %s', (_, barRight, raised) => {
    expect(overlayVars({ ...base, barRight })['--bar-bottom']).toBe(raised);
  });

  it('without actions or a bottom bar nothing is raised', () => {
    expect(overlayVars({ ...base, actions: null, barRight: 600 })['--bar-bottom']).toBeUndefined();
    expect(overlayVars({ ...base, barRight: null })['--bar-bottom']).toBeUndefined();
  });
});
