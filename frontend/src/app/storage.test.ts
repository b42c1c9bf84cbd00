import { describe, expect, it } from 'vitest';
import {
  DEFAULT_PREFERENCES,
  HISTORY_KEY,
  PREFERENCES_KEY,
  loadHistory,
  loadPreferences,
  withEntry,
  type HistoryEntry,
} from './storage';

const entry = (n: number): HistoryEntry => ({
  at: n,
  tool: 'pot',
  input: `/art/${n}.png`,
  output: `/results/${n}.png`,
  name: `${n}.png`,
});

describe('stored preferences', () => {
  it.each([
    ['nothing stored', null],
    ['text that is not JSON', '{"accent":'],
    ['a number', '42'],
    ['null', 'null'],
    ['an array', '[1,2]'],
  ])('%s reads as the defaults', (_name, text) => {
    if (text !== null) localStorage.setItem(PREFERENCES_KEY, text);
    expect(loadPreferences()).toEqual(DEFAULT_PREFERENCES);
  });

  it('overlays the stored keys on the defaults and keeps a default for a key of the wrong type',
     () => {
    localStorage.setItem(
      PREFERENCES_KEY,
      JSON.stringify({ accent: '#112233', names: 'yes', sidebarWidth: 400, defaults: 'x' }),
    );
    expect(loadPreferences()).toEqual({ ...DEFAULT_PREFERENCES, accent: '#112233',
                                          sidebarWidth: 400 });
  });
});

describe('stored history', () => {
  it.each([
    ['nothing stored', null, []],
    ['text that is not JSON', 'nope', []],
    ['an object, not an array', '{"0":{}}', []],
  ])('%s reads as empty', (_name, text, expected) => {
    if (text !== null) localStorage.setItem(HISTORY_KEY, text);
    expect(loadHistory()).toEqual(expected);
  });

  it('drops entries that are null or lack a text input or output', () => {
    const kept = entry(1);
    localStorage.setItem(
      HISTORY_KEY,
      JSON.stringify([null, kept, { ...entry(2), input: 5 }, { ...entry(3), output: undefined }]),
    );
    expect(loadHistory()).toEqual([kept]);
  });

  it('mends the fields of a damaged entry and keeps the newest 100 of a longer list', () => {
    const damaged = { at: 'x', tool: 7, input: '/art/a.png', output: '/r/out.png', name: {} };
    const long = [damaged, ...Array.from({ length: 150 }, (_, i) => entry(i))];
    localStorage.setItem(HISTORY_KEY, JSON.stringify(long));
    const loaded = loadHistory();
    expect(loaded).toHaveLength(100);
    expect(loaded[0]).toEqual({ at: 0, tool: '', input: '/art/a.png', output: '/r/out.png',
                                name: 'out.png' });
    expect(loaded[99].at).toBe(98);
  });

  it('puts a new entry first and keeps at most 100', () => {
    const full = Array.from({ length: 100 }, (_, i) => entry(100 - i));
    const next = withEntry(full, entry(101));
    expect(next).toHaveLength(100);
    expect(next[0].at).toBe(101);
    expect(next[99].at).toBe(2);
  });
});
