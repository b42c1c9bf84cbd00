// What the window benchmarks report of their runs (the processes' figures come from e2e/proc.mjs).

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
