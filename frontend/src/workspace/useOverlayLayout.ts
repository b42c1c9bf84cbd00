import { useCallback, useEffect, useState, type CSSProperties } from 'react';
import { overlayVars, sameVars, type OverlayBoxes, type OverlayVars } from './overlayLayout';

const NONE: OverlayVars = { '--toolbar-bottom': '0px', '--tabs-height': '0px' };

// The bars' boxes, read from the workspace element's own children.
function measure(workspace: HTMLElement): OverlayBoxes {
  const origin = workspace.getBoundingClientRect();
  const box = (selector: string) =>
    workspace.querySelector(`:scope > ${selector}`)?.getBoundingClientRect() ?? null;
  const toolbar = box('.canvas-toolbar');
  const tabs = box('.canvas-tabs');
  const actions = box('.processing-actions');
  const bar = box('.canvas-bottom');
  return {
    height: origin.height,
    toolbarBottom: toolbar ? Math.ceil(toolbar.bottom - origin.top) : 0,
    tabsHeight: tabs ? Math.ceil(tabs.height) : 0,
    actions: actions ? { left: actions.left - origin.left, top: actions.top - origin.top } : null,
    barRight: bar ? bar.right - origin.left : null,
  };
}

// Watches the workspace and its bars (as they come and go and change size) and answers a ref for
// the workspace element and the CSS variables that place the bars clear of one another.
export function useOverlayLayout(): [(element: HTMLElement | null) => void, CSSProperties] {
  const [workspace, setWorkspace] = useState<HTMLElement | null>(null);
  const [vars, setVars] = useState<OverlayVars>(NONE);

  useEffect(() => {
    if (!workspace || typeof ResizeObserver === 'undefined') return;
    const update = () => {
      const next = overlayVars(measure(workspace));
      setVars((old) => (sameVars(old, next) ? old : next));
    };
    const sizes = new ResizeObserver(update);
    const observeAll = () => {
      sizes.disconnect();
      sizes.observe(workspace);
      for (const child of workspace.children) sizes.observe(child);
      update();
    };
    const children = new MutationObserver(observeAll);
    children.observe(workspace, { childList: true });
    observeAll();
    return () => {
      children.disconnect();
      sizes.disconnect();
    };
  }, [workspace]);

  const ref = useCallback((element: HTMLElement | null) => setWorkspace(element), []);
  return [ref, vars as CSSProperties];
}
