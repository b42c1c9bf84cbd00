// Where the workspace's floating bars go so that none covers another. The stylesheet places the
// tabs under the toolbar and the pin under the tabs from two measured variables; the bottom bar
// stays at the bottom left unless the actions, centred at the bottom, leave it no room, and then
// rises just above them.

// Boxes in pixels from the workspace's top-left corner.
export interface OverlayBoxes {
  height: number; // the workspace's
  toolbarBottom: number; // 0 without a toolbar
  tabsHeight: number; // 0 without a tabs row
  actions: { left: number; top: number } | null;
  barRight: number | null; // the bottom bar's right edge
}

// The space kept between the bottom bar and the actions, beside or above them.
export const BAR_CLEARANCE = 8;

export type OverlayVars = Record<'--toolbar-bottom' | '--tabs-height', string> &
  Partial<Record<'--bar-bottom', string>>;

export function overlayVars(boxes: OverlayBoxes): OverlayVars {
  const vars: OverlayVars = {
    '--toolbar-bottom': `${boxes.toolbarBottom}px`,
    '--tabs-height': `${boxes.tabsHeight}px`,
  };
  const { actions, barRight } = boxes;
  if (actions && barRight !== null && barRight + BAR_CLEARANCE > actions.left) {
    vars['--bar-bottom'] = `${boxes.height - actions.top + BAR_CLEARANCE}px`;
  }
  return vars;
}

export function sameVars(a: OverlayVars, b: OverlayVars): boolean {
  return (
    a['--toolbar-bottom'] === b['--toolbar-bottom'] &&
    a['--tabs-height'] === b['--tabs-height'] &&
    a['--bar-bottom'] === b['--bar-bottom']
  );
}
