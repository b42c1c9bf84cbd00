// The studio's state and the actions that change it. `App` holds one `StudioState`; every screen
// area reads it and calls `StudioActions`, never the bridge directly.
import type { RunReply } from '../commands';
import type { ToolId, ToolOptionValues } from '../tools/catalogue';
import type { StudioToolId } from '../tools/studioTools';
import type { HistoryEntry, Preferences } from './storage';

// One file in the workspace (not persisted).
export interface LoadedFile {
  input: string;
  name: string;
  original?: string; // data URL of the input image; none for meshes
  preview?: string; // data URL of what the Result view shows
  output?: string; // result path, after a run
  result?: RunReply; // the last reply record
}

export type CompareMode = 'Original' | 'Result' | 'Split';
export type QuadPoint = [number, number];
export type ModalKind = 'settings' | 'history';

export interface StudioState {
  dashboard: boolean;
  tool: StudioToolId;
  editedOptions: Partial<Record<ToolId, ToolOptionValues>>;
  records: LoadedFile[];
  activeIndex: number;
  imageRecordStash: LoadedFile[];
  meshRecordStash: LoadedFile[];
  running: boolean;
  pending: boolean;
  status: string;
  compareMode: CompareMode;
  pinned: LoadedFile | null;
  quadPoints: QuadPoint[];
  selectingCorners: boolean;
  mapTab: string;
  view3d: boolean;
  normalTexture: string | null;
  linear: boolean;
  resetToken: number;
  modal: ModalKind | null;
  historyError: string; // the last failure of a restore or download in the history dialog
  editCount: number;
  preferences: Preferences;
  history: HistoryEntry[];
}

export interface RunKind {
  preview: boolean;
  materialMaps?: boolean;
}

export interface StudioActions {
  selectTool(id: StudioToolId): void;
  showDashboard(): void; // the sidebar's DASHBOARD button (files stay)
  leaveDashboard(): void; // "Go to studio", keeping the selected tool
  updateOption(key: string, value: unknown): void;
  runTool(kind: RunKind): Promise<void>;
  loadFiles(paths: string[]): Promise<void>;
  openFiles(): Promise<void>;
  undoAll(): void;
  saveResult(output: string | undefined, input: string): Promise<void>;
  restoreEntry(entry: HistoryEntry): Promise<void>;
  downloadEntry(entry: HistoryEntry): Promise<void>; // the history dialog's "↓"
  selectMapOutput(path: string, key: string): Promise<void>;
  addHistoryEntry(): void;
  removeHistoryEntry(entry: HistoryEntry): void;
  setActiveIndex(index: number): void;
  setCompareMode(mode: CompareMode): void;
  togglePin(): void;
  setLinear(linear: boolean): void;
  startCornerSelection(): void;
  addCorner(point: QuadPoint): void;
  setView3d(on: boolean): void;
  openModal(kind: ModalKind): void;
  closeModal(): void;
  updatePreferences(patch: Partial<Preferences>): void;
  saveToolDefaults(tool: ToolId, values: ToolOptionValues): void;
}
