import { useEffect, useState } from 'react';
import { activeFile } from '../app/state';
import type { StudioActions, StudioState } from '../app/types';
import { Icon } from '../shell/Icon';
import type { ToolOptionValues } from '../tools/catalogue';
import { studioTool, type StudioTool } from '../tools/studioTools';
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

function uploadHeading({ input, multiple }: StudioTool): string {
  if (input === 'mesh') return 'UPLOAD A MESH TO START';
  if (multiple) return 'UPLOAD IMAGES TO START';
  return 'UPLOAD IMAGE TO START';
}

const NO_SIZE: Size = { width: 0, height: 0 };

export function Workspace({ state, actions, options, canProcess }: Props) {
  const file = activeFile(state);
  const names = state.preferences.names;
  const tool = studioTool(state.tool);
  const [view, setView] = useState<ViewState>(HOME_VIEW);
  const [image, setImage] = useState<Size>(NO_SIZE);
  const [stage, setStage] = useState<Size>(NO_SIZE);
  const [stageElement, setStageElement] = useState<HTMLDivElement | null>(null);

  // A new set of files is seen at its home view.
  const [viewToken, setViewToken] = useState(state.resetToken);
  if (viewToken !== state.resetToken) {
    setViewToken(state.resetToken);
    setView(HOME_VIEW);
  }
  // A file without an image (a mesh) shows no image size.
  const hasImage = Boolean(file?.preview);
  const [hadImage, setHadImage] = useState(hasImage);
  if (hadImage !== hasImage) {
    setHadImage(hasImage);
    if (!hasImage) setImage(NO_SIZE);
  }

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
  const [workspaceRef, overlayStyle] = useOverlayLayout();

  const mesh = tool.input === 'mesh';
  const show3d = mesh || (tool.normalView && state.view3d);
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
          <h2>{uploadHeading(tool)}</h2>
          <button type="button" className="primary" disabled={state.running}
                  onClick={() => void actions.openFiles()}>
            {tool.multiple ? 'SELECT FILES' : 'SELECT FILE'}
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
            multiple={tool.multiple}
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
          {tool.normalView && (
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
            tileGrid={tool.tileGrid?.(options) ?? 0}
            show3d={show3d}
            meshPath={mesh ? (file.output ?? file.input) : undefined}
            normalTexture={state.normalTexture ?? undefined}
            stage={stage}
            image={image}
            view={view}
            onView={setView}
            onImageSize={setImage}
            onCorner={actions.addCorner}
            onStageElement={setStageElement}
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
