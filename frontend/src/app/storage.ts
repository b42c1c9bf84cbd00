// The records the page keeps in the web view's local storage: the preferences and the history.
import type { ToolId, ToolOptionValues } from '../tools/catalogue';

export const PREFERENCES_KEY = 'morvane.preferences';
export const HISTORY_KEY = 'morvane.history.v2';
const HISTORY_LIMIT = 100;

export interface Preferences {
  accent: string;
  sidebarWidth: number;
  names: boolean;
  previewSize: number;
  defaults: Partial<Record<ToolId, ToolOptionValues>>;
}

export interface HistoryEntry {
  at: number;
  tool: ToolId;
  input: string;
  output: string;
  name: string;
}

export const DEFAULT_PREFERENCES: Preferences = {
  accent: '#4e2f88',
  sidebarWidth: 340,
  names: false,
  previewSize: 1024,
  defaults: {},
};

function storage(): Storage | undefined {
  try {
    return typeof window === 'undefined' ? undefined : window.localStorage;
  } catch {
    return undefined;
  }
}

// A key's text parsed as JSON (a missing key as null); anything that is not a non-null object, or
// text that does not parse, yields the fallback.
function readStored<T>(key: string, fallback: T): T {
  let text: string | null | undefined;
  try {
    text = storage()?.getItem(key);
  } catch {
    return fallback;
  }
  if (text == null) return fallback;
  try {
    const value: unknown = JSON.parse(text);
    return value !== null && typeof value === 'object' ? (value as T) : fallback;
  } catch {
    return fallback;
  }
}

// Writes the whole value; a full or unavailable storage loses the write, never the page.
export function writeStored(key: string, value: unknown): void {
  try {
    storage()?.setItem(key, JSON.stringify(value));
  } catch {
    // nothing to do: the page goes on with what it holds
  }
}

// The defaults overlaid key by key with the stored object. A stored value of the wrong type (a
// damaged or hand-edited record) keeps the default for that key, so nothing downstream breaks.
export function loadPreferences(): Preferences {
  const stored = readStored<Record<string, unknown>>(PREFERENCES_KEY, {});
  const merged: Record<string, unknown> = { ...DEFAULT_PREFERENCES };
  if (Array.isArray(stored)) return merged as unknown as Preferences;
  for (const [key, value] of Object.entries(stored)) {
    if (!(key in DEFAULT_PREFERENCES) || fitsDefault(key as keyof Preferences, value)) {
      merged[key] = value;
    }
  }
  return merged as unknown as Preferences;
}

function fitsDefault(key: keyof Preferences, value: unknown): boolean {
  const fallback = DEFAULT_PREFERENCES[key];
  if (typeof fallback === 'number') return typeof value === 'number' && Number.isFinite(value);
  if (typeof fallback === 'object') {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }
  return typeof value === typeof fallback;
}

// A stored value that is not an array counts as empty; entries that are null or lack a text
// input or output are dropped. A damaged entry's other fields are mended so that no row can break
// the page (a name that is not text becomes the output's base name, a time that is not a number
// 0), and a list longer than the limit keeps its newest entries.
export function loadHistory(): HistoryEntry[] {
  const stored = readStored<unknown>(HISTORY_KEY, []);
  if (!Array.isArray(stored)) return [];
  const entries: HistoryEntry[] = [];
  for (const entry of stored) {
    if (entries.length === HISTORY_LIMIT) break;
    if (entry === null || typeof entry !== 'object') continue;
    const { at, tool, input, output, name } = entry as Record<string, unknown>;
    if (typeof input !== 'string' || typeof output !== 'string') continue;
    entries.push({
      ...(entry as object),
      at: typeof at === 'number' && Number.isFinite(at) ? at : 0,
      tool: (typeof tool === 'string' ? tool : '') as ToolId,
      input,
      output,
      name: typeof name === 'string' ? name : output.slice(
        Math.max(output.lastIndexOf('/'), output.lastIndexOf('\\')) + 1),
    });
  }
  return entries;
}

// The new entry first, the list cut to its limit.
export function withEntry(history: HistoryEntry[], entry: HistoryEntry): HistoryEntry[] {
  return [entry, ...history].slice(0, HISTORY_LIMIT);
}
