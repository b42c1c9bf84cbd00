// The studio's state as one pure reducer over an action union. Bridge calls live in actions.ts;
// this file only says how each event changes the state.
import {
  removalPresetValues,
  toolDefaults,
  type ToolId,
  type ToolOptionValues,
} from '../tools/catalogue';
import { isStudioTool, studioTool, type StudioToolId } from '../tools/studioTools';
import { withEntry, type HistoryEntry, type Preferences } from './storage';
import type { CompareMode, LoadedFile, ModalKind, QuadPoint, StudioState } from './types';

export function initialState(preferences: Preferences, history: HistoryEntry[]): StudioState {
  return {
    dashboard: true,
    tool: 'pot',
    editedOptions: {},
    records: [],
    activeIndex: 0,
    imageRecordStash: [],
    meshRecordStash: [],
    running: false,
    pending: false,
    status: '',
    compareMode: 'Result',
    pinned: null,
    quadPoints: [],
    selectingCorners: false,
    mapTab: 'normal',
    view3d: false,
    normalTexture: null,
    linear: false,
    resetToken: 0,
    modal: null,
    historyError: '',
    editCount: 0,
    preferences,
    history,
  };
}

function savedDefaults(preferences: Preferences, tool: ToolId): ToolOptionValues {
  const saved = preferences.defaults?.[tool];
  return saved && typeof saved === 'object' && !Array.isArray(saved) ? saved : {};
}

// The options a run of `tool` sends: its edited values when it has been edited since the page
// started, else the catalogue defaults overlaid by the saved defaults.
export function effectiveOptions(state: StudioState, tool: ToolId = state.tool): ToolOptionValues {
  const edited = state.editedOptions[tool];
  if (edited) return edited;
  return { ...toolDefaults(tool), ...savedDefaults(state.preferences, tool) };
}

export function activeFile(state: StudioState): LoadedFile | undefined {
  return state.records[state.activeIndex];
}

// Every image URL the state holds: the files' sources and results (the other mode's files
// included), the pinned file's and the 3D view's normal texture.
export function imagesHeld(state: StudioState): Set<string> {
  const held = new Set<string>();
  const add = (url: string | null | undefined) => {
    if (url) held.add(url);
  };
  const files = [...state.records, ...state.imageRecordStash, ...state.meshRecordStash];
  if (state.pinned) files.push(state.pinned);
  for (const file of files) {
    add(file.original);
    add(file.preview);
  }
  add(state.normalTexture);
  return held;
}

// A file's state without any result: what it was when it was loaded.
function withoutResult(file: LoadedFile): LoadedFile {
  return { input: file.input, name: file.name, original: file.original, preview: file.original };
}

export type Action =
  | { type: 'selectTool'; tool: StudioToolId }
  | { type: 'showDashboard' }
  | { type: 'leaveDashboard' }
  | { type: 'updateOption'; key: string; value: unknown }
  | { type: 'runStarted'; status: string }
  | { type: 'runFinished'; records: LoadedFile[]; pending: boolean; status: string;
      normalTexture?: string }
  | { type: 'loadStarted' }
  | { type: 'filesLoaded'; records: LoadedFile[] }
  | { type: 'failed'; status: string }
  | { type: 'historyAttempt' }
  | { type: 'historyFailed'; status: string }
  | { type: 'setStatus'; status: string }
  | { type: 'undoAll' }
  | { type: 'restored'; tool: ToolId; file: LoadedFile }
  | { type: 'mapOutput'; path: string; preview: string; key: string }
  | { type: 'historyAdd'; entry: HistoryEntry }
  | { type: 'historyRemove'; entry: HistoryEntry }
  | { type: 'setActive'; index: number }
  | { type: 'setCompare'; mode: CompareMode }
  | { type: 'togglePin' }
  | { type: 'setLinear'; linear: boolean }
  | { type: 'startCorners' }
  | { type: 'addCorner'; point: QuadPoint }
  | { type: 'setView3d'; on: boolean }
  | { type: 'openModal'; modal: ModalKind }
  | { type: 'closeModal' }
  | { type: 'escape' }
  | { type: 'preferences'; patch: Partial<Preferences> }
  | { type: 'toolDefaults'; tool: ToolId; values: ToolOptionValues };

const CORNER_PROMPT = 'Select four corners clockwise on the source image.';

export function reducer(state: StudioState, action: Action): StudioState {
  switch (action.type) {
    case 'selectTool': {
      if (state.running) return state;
      const next: StudioState = {
        ...state,
        tool: action.tool,
        dashboard: false,
        status: '',
        pending: true,
        compareMode: 'Original',
        quadPoints: [],
        selectingCorners: false,
        mapTab: 'normal',
        view3d: false,
        normalTexture: null,
      };
      // Image files and meshes are kept apart: each kind's files wait while the other's show.
      const from = studioTool(state.tool).input;
      const to = studioTool(action.tool).input;
      if (from === to) return { ...next, records: state.records.map(withoutResult) };
      return to === 'mesh'
        ? { ...next, imageRecordStash: state.records, records: state.meshRecordStash,
            activeIndex: 0 }
        : { ...next, meshRecordStash: state.records, records: state.imageRecordStash,
            activeIndex: 0 };
    }
    case 'showDashboard':
      return state.running ? state : { ...state, dashboard: true };
    case 'leaveDashboard':
      return { ...state, dashboard: false };
    case 'updateOption': {
      const tool = state.tool;
      const base = {
        ...toolDefaults(tool),
        ...savedDefaults(state.preferences, tool),
        ...(state.editedOptions[tool] ?? {}),
      };
      let entry: ToolOptionValues = { ...base, [action.key]: action.value };
      if (action.key === 'removal_preset') entry = { ...entry, ...removalPresetValues(action.value) };
      return {
        ...state,
        editCount: state.editCount + 1,
        editedOptions: { ...state.editedOptions, [tool]: entry },
        pending: true,
      };
    }
    case 'runStarted':
      return { ...state, running: true, status: action.status };
    case 'runFinished':
      return {
        ...state,
        running: false,
        records: action.records,
        compareMode: 'Result',
        selectingCorners: false,
        pending: action.pending,
        status: action.status,
        normalTexture: action.normalTexture ?? state.normalTexture,
      };
    case 'loadStarted':
      return { ...state, running: true, status: '' };
    case 'filesLoaded':
      return {
        ...state,
        running: false,
        records: action.records,
        activeIndex: 0,
        pending: true,
        compareMode: 'Original',
        quadPoints: [],
        dashboard: false,
        resetToken: state.resetToken + 1,
      };
    case 'failed':
      return { ...state, running: false, status: action.status };
    // A restore or download started from the history dialog: its failure shows in the dialog,
    // where the user is (the dashboard has no status line), as well as in the status line.
    case 'historyAttempt':
      return { ...state, historyError: '' };
    case 'historyFailed':
      return { ...state, status: action.status, historyError: action.status };
    case 'setStatus':
      return { ...state, status: action.status };
    case 'undoAll': {
      const file = activeFile(state);
      if (!file || state.running) return state;
      const records = state.records.slice();
      records[state.activeIndex] = withoutResult(file);
      return { ...state, records, pending: true, compareMode: 'Original',
               status: 'Original restored.' };
    }
    case 'restored':
      return {
        ...state,
        running: false,
        // An entry naming no studio tool (a damaged record) restores into the tool shown.
        tool: isStudioTool(action.tool) ? action.tool : state.tool,
        records: [action.file],
        activeIndex: 0,
        compareMode: 'Result',
        dashboard: false,
        modal: null,
        historyError: '',
        pending: false,
      };
    case 'mapOutput': {
      const file = activeFile(state);
      if (!file) return state;
      const records = state.records.slice();
      records[state.activeIndex] = { ...file, preview: action.preview, output: action.path };
      return { ...state, records, mapTab: action.key };
    }
    case 'historyAdd':
      return { ...state, history: withEntry(state.history, action.entry) };
    case 'historyRemove':
      return { ...state, history: state.history.filter((entry) => entry !== action.entry) };
    case 'setActive':
      return action.index >= 0 && action.index < state.records.length
        ? { ...state, activeIndex: action.index }
        : state;
    case 'setCompare':
      return { ...state, compareMode: action.mode };
    case 'togglePin': {
      const file = activeFile(state);
      return { ...state, pinned: state.pinned || !file ? null : { ...file } };
    }
    case 'setLinear':
      return { ...state, linear: action.linear };
    case 'startCorners':
      return { ...state, quadPoints: [], selectingCorners: true, status: CORNER_PROMPT };
    case 'addCorner':
      if (!state.selectingCorners || state.quadPoints.length >= 4) return state;
      return { ...state, quadPoints: [...state.quadPoints, action.point] };
    case 'setView3d':
      return { ...state, view3d: action.on };
    case 'openModal':
      return { ...state, modal: action.modal, historyError: '' };
    case 'closeModal':
      return { ...state, modal: null, historyError: '' };
    case 'escape':
      return { ...state, modal: null, historyError: '', selectingCorners: false };
    case 'preferences':
      return { ...state, preferences: { ...state.preferences, ...action.patch } };
    case 'toolDefaults': {
      const defaults = { ...state.preferences.defaults, [action.tool]: action.values };
      return { ...state, preferences: { ...state.preferences, defaults } };
    }
  }
}
