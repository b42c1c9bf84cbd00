import type { FrameClock } from './renderScheduler';

// A frame clock run by hand: `tick` runs the frames scheduled so far.
export function manualClock() {
  let next = 1;
  const pending = new Map<number, () => void>();
  const clock: FrameClock = {
    request(callback) {
      pending.set(next, callback);
      return next++;
    },
    cancel(id) {
      pending.delete(id);
    },
  };
  return {
    clock,
    get pending() {
      return pending.size;
    },
    tick() {
      const due = [...pending.values()];
      pending.clear();
      due.forEach((run) => run());
    },
  };
}
