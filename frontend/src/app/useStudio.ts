// The studio's actions: each reads the latest state through a ref, guards against a second run
// with a flag set before any await, calls the back end and dispatches what happened.
import { useEffect, useLayoutEffect, useMemo, useReducer, useRef } from 'react';
import { onFileDrop, openDialog, saveDialog } from '../bridge';
import { invoke, type BackendStatus, type RunReply } from '../commands';
import { errorText } from '../errorText';
import {
  INPUT_EXTENSIONS,
  isStudioTool,
  requestOptions,
  studioTool,
} from '../tools/studioTools';
import {
  HISTORY_KEY,
  PREFERENCES_KEY,
  loadHistory,
  loadPreferences,
  writeStored,
  type HistoryEntry,
} from './storage';
import { decodeSoon, previewImage, releaseImage, releaseImagesNotIn } from './previewImages';
import {
  activeFile,
  effectiveOptions,
  imagesHeld,
  initialState,
  reducer,
  type Action,
} from './state';
import type { LoadedFile, RunKind, StudioActions, StudioState } from './types';

export const STATUS = {
  preparing: 'Preparing preview…',
  processing: 'Processing full resolution…',
  previewReady: 'Preview ready — Apply to keep the full result.',
  applied: 'Applied — full resolution result ready.',
  failed: 'Processing failed.',
} as const;

// The text after the last slash or backslash.
function baseName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

// The file a reply points at: its `output`, else the first `outputs` entry named like a normal map.
function resultPath(reply: RunReply): string | undefined {
  if (typeof reply.output === 'string') return reply.output;
  const entry = reply.outputs?.find(
    (output) => typeof output?.name === 'string' && output.name.includes('normal'),
  );
  return typeof entry?.path === 'string' ? entry.path : undefined;
}

// Both images, or the first failure with neither kept.
async function bothOrNeither(a: Promise<string>, b: Promise<string>): Promise<[string, string]> {
  const [first, second] = await Promise.allSettled([a, b]);
  if (first.status === 'fulfilled' && second.status === 'fulfilled') {
    return [first.value, second.value];
  }
  for (const settled of [first, second]) {
    if (settled.status === 'fulfilled') releaseImage(settled.value);
  }
  throw first.status === 'rejected' ? first.reason : (second as PromiseRejectedResult).reason;
}

export function useStudio(backend: BackendStatus): [StudioState, StudioActions] {
  const [state, dispatch] = useReducer(reducer, undefined, () =>
    initialState(loadPreferences(), loadHistory()),
  );
  // The state and back end of the last commit, for the actions, which outlive a render. They are
  // set as the render commits, before any event can reach an action.
  const stateRef = useRef(state);
  const backendRef = useRef(backend);
  useLayoutEffect(() => {
    stateRef.current = state;
    backendRef.current = backend;
  });
  const busy = useRef(false);

  // The preview images the state no longer holds are released once the render without them has
  // committed.
  const held = useRef<Set<string>>(new Set());
  useEffect(() => {
    const now = imagesHeld(state);
    releaseImagesNotIn(held.current, now);
    held.current = now;
  }, [state]);

  useEffect(() => writeStored(PREFERENCES_KEY, state.preferences), [state.preferences]);
  useEffect(() => writeStored(HISTORY_KEY, state.history), [state.history]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') dispatch({ type: 'escape' });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const actions = useMemo<StudioActions>(() => {
    const send = (action: Action) => dispatch(action);
    const fail = (error: unknown) => send({ type: 'failed', status: errorText(error) });
    // The guard is read and set synchronously, before any await.
    const claim = () => {
      if (busy.current || stateRef.current.running) return false;
      busy.current = true;
      return true;
    };
    const release = () => {
      busy.current = false;
    };

    async function runTool(kind: RunKind): Promise<void> {
      const start = stateRef.current;
      const file = activeFile(start);
      if (busy.current || start.running || !file) return;
      if (!backendRef.current.available) {
        send({ type: 'setStatus', status: backendRef.current.message });
        return;
      }
      claim();
      const materialMaps = kind.materialMaps === true;
      const preview = kind.preview && !materialMaps;
      send({ type: 'runStarted', status: preview ? STATUS.preparing : STATUS.processing });
      const editCount = start.editCount;
      const tool = start.tool;
      const { input, multiple, normalView } = studioTool(tool);
      const indices = multiple ? start.records.map((_, i) => i) : [start.activeIndex];
      const records = start.records.slice();
      const made: string[] = []; // the images of this run, released when it fails
      let normalTexture: string | undefined;
      try {
        for (const index of indices) {
          const current = records[index];
          // Material maps are made from the Normal Map panel, with its options as the normal ones.
          const options = materialMaps
            ? { normal: effectiveOptions(start, tool) }
            : requestOptions(tool, effectiveOptions(start, tool), { quadPoints: start.quadPoints });
          const reply = await invoke('run_morvane', {
            request: { tool: materialMaps ? 'material-maps' : tool, input: current.input, options },
          });
          if (!reply || reply.ok !== true) {
            throw typeof reply?.error === 'string' ? reply.error : STATUS.failed;
          }
          const path = resultPath(reply);
          let shown = current.preview;
          if (path !== undefined && input !== 'mesh') made.push((shown = await previewImage(path)));
          if (index === start.activeIndex) decodeSoon(shown);
          records[index] = { ...current, output: path, result: reply, preview: shown };
          if (normalView && shown !== undefined) normalTexture = shown;
          if (!preview && path !== undefined) {
            send({
              type: 'historyAdd',
              entry: { at: Date.now(), tool, input: current.input, output: path,
                       name: current.name },
            });
          }
        }
        send({
          type: 'runFinished',
          records,
          pending: preview || stateRef.current.editCount !== editCount,
          status: preview ? STATUS.previewReady : STATUS.applied,
          normalTexture,
        });
      } catch (error) {
        made.forEach(releaseImage);
        fail(error);
      } finally {
        release();
      }
    }

    async function loadFiles(paths: string[]): Promise<void> {
      if (paths.length === 0 || !claim()) return;
      send({ type: 'loadStarted' });
      const mesh = studioTool(stateRef.current.tool).input === 'mesh';
      const loaded: LoadedFile[] = [];
      try {
        for (const input of paths) {
          const image = mesh ? undefined : await previewImage(input);
          if (loaded.length === 0) decodeSoon(image);
          loaded.push({ input, name: baseName(input), original: image, preview: image });
        }
        send({ type: 'filesLoaded', records: loaded });
      } catch (error) {
        loaded.forEach((file) => releaseImage(file.original));
        fail(error);
      } finally {
        release();
      }
    }

    async function openFiles(): Promise<void> {
      const { input, multiple } = studioTool(stateRef.current.tool);
      try {
        const chosen = await openDialog({
          multiple,
          filters: [{ name: 'Supported files', extensions: INPUT_EXTENSIONS[input] }],
        });
        if (chosen === null || chosen === undefined) return;
        await loadFiles(Array.isArray(chosen) ? chosen : [chosen]);
      } catch (error) {
        send({ type: 'setStatus', status: errorText(error) });
      }
    }

    async function exportResult(
      output: string | undefined,
      input: string,
      failed: (status: string) => Action,
    ): Promise<void> {
      if (!output) return;
      try {
        const destination = await saveDialog({ defaultPath: baseName(output) });
        if (destination === null || destination === undefined) return;
        await invoke('export_output', { source: output, destination, input });
        send({ type: 'setStatus', status: `Saved: ${destination}` });
      } catch (error) {
        send(failed(errorText(error)));
      }
    }

    const saveResult = (output: string | undefined, input: string) =>
      exportResult(output, input, (status) => ({ type: 'setStatus', status }));

    const downloadEntry = (entry: HistoryEntry) => {
      send({ type: 'historyAttempt' });
      const failed = (status: string): Action => ({ type: 'historyFailed', status });
      return exportResult(entry.output, entry.input, failed);
    };

    async function restoreEntry(entry: HistoryEntry): Promise<void> {
      if (!claim()) return;
      send({ type: 'historyAttempt' });
      try {
        // An entry of the mesh tool shows the 3D view of its output, and no images.
        const mesh = isStudioTool(entry.tool) && studioTool(entry.tool).input === 'mesh';
        const [preview, original] = mesh
          ? [undefined, undefined]
          : await bothOrNeither(previewImage(entry.output), previewImage(entry.input));
        decodeSoon(preview);
        send({
          type: 'restored',
          tool: entry.tool,
          file: { input: entry.input, output: entry.output, name: entry.name, preview, original },
        });
      } catch (error) {
        send({ type: 'historyFailed', status: errorText(error) });
      } finally {
        release();
      }
    }

    async function selectMapOutput(path: string, key: string): Promise<void> {
      try {
        const preview = await previewImage(path);
        decodeSoon(preview);
        send({ type: 'mapOutput', path, preview, key });
      } catch (error) {
        send({ type: 'setStatus', status: errorText(error) });
      }
    }

    return {
      selectTool: (tool) => send({ type: 'selectTool', tool }),
      showDashboard: () => send({ type: 'showDashboard' }),
      leaveDashboard: () => send({ type: 'leaveDashboard' }),
      updateOption: (key, value) => send({ type: 'updateOption', key, value }),
      runTool,
      loadFiles,
      openFiles,
      undoAll: () => send({ type: 'undoAll' }),
      saveResult,
      restoreEntry,
      downloadEntry,
      selectMapOutput,
      addHistoryEntry: () => {
        const current = stateRef.current;
        const file = activeFile(current);
        if (!file?.output) return;
        send({
          type: 'historyAdd',
          entry: { at: Date.now(), tool: current.tool, input: file.input, output: file.output,
                   name: file.name },
        });
      },
      removeHistoryEntry: (entry) => send({ type: 'historyRemove', entry }),
      setActiveIndex: (index) => send({ type: 'setActive', index }),
      setCompareMode: (mode) => send({ type: 'setCompare', mode }),
      togglePin: () => send({ type: 'togglePin' }),
      setLinear: (linear) => send({ type: 'setLinear', linear }),
      startCornerSelection: () => send({ type: 'startCorners' }),
      addCorner: (point) => send({ type: 'addCorner', point }),
      setView3d: (on) => send({ type: 'setView3d', on }),
      openModal: (modal) => send({ type: 'openModal', modal }),
      closeModal: () => send({ type: 'closeModal' }),
      updatePreferences: (patch) => send({ type: 'preferences', patch }),
      saveToolDefaults: (tool, values) => send({ type: 'toolDefaults', tool, values }),
    };
  }, []);

  // Files dropped on the window load into the studio; the dashboard ignores them.
  useEffect(() => {
    let live = true;
    let unlisten: (() => Promise<void>) | undefined;
    onFileDrop((paths) => {
      if (!stateRef.current.dashboard) void actions.loadFiles(paths);
    }).then(
      (stop) => {
        if (live) unlisten = stop;
        else void stop();
      },
      (error) => {
        if (live) dispatch({ type: 'setStatus', status: errorText(error) });
      },
    );
    return () => {
      live = false;
      void unlisten?.();
    };
  }, [actions]);

  return [state, actions];
}

