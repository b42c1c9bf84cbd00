import { useCallback, useEffect, useState } from 'react';
import { activeFile, MESH_TOOL } from '../app/state';
import type { StudioActions, StudioState } from '../app/types';
import { Icon } from '../shell/Icon';
import type { ToolOptionValues } from '../tools/catalogue';
import { CanvasBottomBar } from './CanvasBottomBar';
import { CanvasToolbar } from './CanvasToolbar';
import { ImageStage, type ViewState } from './ImageStage';
import { MapTabs } from './MapTabs';
import { ProcessingActions } from './ProcessingActions';
import { useOverlayLayout } from './useOverlayLayout';
import type { Size } from './view';

interface Props {
  state: StudioState;
  actions: StudioActions;
  options: ToolOptionValues; // the selected tool's effective options
  canProcess: boolean;
}

const HOME_VIEW: ViewState = { zoom: 1, pan: { x: 0, y: 0 } };

function uploadHeading(tool: string): string {
  if (tool === MESH_TOOL) return 'UPLOAD A MESH TO START';
  if (tool === 'compress') return 'UPLOAD IMAGES TO START';
  return 'UPLOAD IMAGE TO START';
}

// The tile preview's grid: the option when it is a number, else 3.
function tileGrid(tool: string, options: ToolOptionValues): number {
  if (tool !== 'seamless') return 0;
  const grid = Number(options.preview_grid ?? 3);
  return Number.isFinite(grid) ? grid : 3;
}

export function Workspace({ state, actions, options, canProcess }: Props) {
  const file = activeFile(state);
  const names = state.preferences.names;
  const multiple = state.tool === 'compress';
  const [view, setView] = useState<ViewState>(HOME_VIEW);
  const [image, setImage] = useState<Size>({ width: 0, height: 0 });
  const [stage, setStage] = useState<Size>({ width: 0, height: 0 });
  const [stageElement, setStageElement] = useState<HTMLDivElement | null>(null);

  useEffect(() => setView(HOME_VIEW), [state.resetToken]);
  // A file without an image (a mesh) shows no image size.
  const hasImage = Boolean(file?.preview);
  useEffect(() => {
    if (!hasImage) setImage({ width: 0, height: 0 });
  }, [hasImage]);

  // The stage's size, observed for as long as the stage exists.
  useEffect(() => {
    if (!stageElement) return;
    const measure = () =>
      setStage({ width: stageElement.clientWidth, height: stageElement.clientHeight });
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(stageElement);
    return () => observer.disconnect();
  }, [stageElement]);
  const stageRef = useCallback((element: HTMLDivElement | null) => setStageElement(element), []);
  const [workspaceRef, overlayStyle] = useOverlayLayout();

  const show3d = state.tool === MESH_TOOL || (state.tool === 'normal-map' && state.view3d);
  const hasResult = Boolean(file?.output);

  return (
    <section
      className={file ? 'canvas has-source' : 'canvas'}
      aria-label="Image workspace"
      ref={workspaceRef}
      style={overlayStyle}
    >
      <button
        type="button"
        className="sidebar-toggle"
        aria-label={names ? 'Hide tool names' : 'Show tool names'}
        title={names ? 'Hide tool names' : 'Show tool names'}
        onClick={() => actions.updatePreferences({ names: !names })}
      >
        <Icon name={names ? 'sidebar_collapse' : 'sidebar_expand'} size={16} />
      </button>
      {!file ? (
        <div className="upload-card">
          <h2>{uploadHeading(state.tool)}</h2>
          <button type="button" className="primary" disabled={state.running}
                  onClick={() => void actions.openFiles()}>
            {multiple ? 'SELECT FILES' : 'SELECT FILE'}
          </button>
        </div>
      ) : (
        <>
          <CanvasToolbar
            file={file}
            image={image}
            compareMode={state.compareMode}
            linear={state.linear}
            running={state.running}
            multiple={multiple}
            onUndoAll={actions.undoAll}
            onOpenFiles={() => void actions.openFiles()}
            onCompareMode={actions.setCompareMode}
            onLinear={actions.setLinear}
          />
          <button
            type="button"
            className="pin-image"
            title={state.pinned ? 'Unpin image' : 'Pin image'}
            onClick={actions.togglePin}
          >
            <Icon name="pin" size={16} />
            {state.pinned ? 'UNPIN' : 'PIN'}
          </button>
          {state.tool === 'normal-map' && (
            <MapTabs
              outputs={file.result?.outputs}
              mapTab={state.mapTab}
              view3d={state.view3d}
              onMap={(path, key) => void actions.selectMapOutput(path, key)}
              onView3d={actions.setView3d}
            />
          )}
          <ImageStage
            file={file}
            pinned={state.pinned}
            compareMode={state.compareMode}
            linear={state.linear}
            selectingCorners={state.selectingCorners}
            quadPoints={state.quadPoints}
            tileGrid={tileGrid(state.tool, options)}
            show3d={show3d}
            meshPath={state.tool === MESH_TOOL ? (file.output ?? file.input) : undefined}
            normalTexture={state.normalTexture ?? undefined}
            stage={stage}
            image={image}
            view={view}
            onView={setView}
            onImageSize={setImage}
            onCorner={actions.addCorner}
            stageRef={stageRef}
          />
          <ProcessingActions
            hasResult={hasResult}
            canProcess={canProcess}
            running={state.running}
            pending={state.pending}
            onSave={() => void actions.saveResult(file.output, file.input)}
            onPreview={() => void actions.runTool({ preview: true })}
            onApply={() => void actions.runTool({ preview: false })}
          />
          <CanvasBottomBar
            files={state.records}
            activeIndex={state.activeIndex}
            onActive={actions.setActiveIndex}
            onFit={() => setView(HOME_VIEW)}
            onHistory={() => actions.openModal('history')}
          />
        </>
      )}
      {state.running && (
        <div className="processing-overlay" role="status">
          <span className="spinner" aria-hidden="true" />
          <span>{state.status || 'Loading…'}</span>
        </div>
      )}
    </section>
  );
}
