import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// Vitest's error report uses Map.groupBy, which Node.js 20 lacks.
const maps = Map as unknown as { groupBy?: unknown };
maps.groupBy ??= <K, V>(items: Iterable<V>, key: (item: V, index: number) => K) => {
  const groups = new Map<K, V[]>();
  let index = 0;
  for (const item of items) {
    const k = key(item, index++);
    groups.set(k, [...(groups.get(k) ?? []), item]);
  }
  return groups;
};

// The build lands in dist/ui (or where MORVANE_UI_OUT_DIR says, for a build folder of its own);
// the desktop build compresses every file of it into the executable.
export default defineConfig({
  plugins: [react()],
  base: '/',
  build: {
    outDir: process.env.MORVANE_UI_OUT_DIR ?? '../dist/ui',
    emptyOutDir: true,
    // The page's own module scripts only: no inline bootstrap, so the policy needs no hashes.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    // One stylesheet for the page, the 3D view's rules included.
    cssCodeSplit: false,
    target: 'safari16',
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['./src/test-setup.ts'],
  },
});
