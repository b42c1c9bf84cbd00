import { describe, expect, it } from 'vitest';
import { RenderScheduler } from './renderScheduler';
import { manualClock } from './testClock';

function harness(moves: boolean[] = []) {
  const frames = manualClock();
  const state = { hidden: false, draws: 0, updates: 0 };
  const scheduler = new RenderScheduler({
    update: () => {
      state.updates += 1;
      return moves.shift() ?? false;
    },
    draw: () => {
      state.draws += 1;
    },
    documentHidden: () => state.hidden,
    clock: frames.clock,
  });
  return { frames, state, scheduler };
}

describe('RenderScheduler', () => {
  it('draws once for many requests and then stays idle', () => {
    const { frames, state, scheduler } = harness();
    scheduler.request();
    scheduler.request();
    scheduler.request();
    expect(frames.pending).toBe(1);
    frames.tick();
    expect(state.draws).toBe(1);
    expect(frames.pending).toBe(0);
    frames.tick();
    expect(state.updates).toBe(1);
  });

  it('keeps drawing while damping moves the controls, then stops', () => {
    const { frames, state, scheduler } = harness([true, true, true, false]);
    scheduler.request();
    for (let i = 0; i < 6; i += 1) frames.tick();
    expect(state.updates).toBe(4);
    expect(state.draws).toBe(3);
    expect(frames.pending).toBe(0);
  });

  it('draws nothing out of the viewport and catches up on coming back', () => {
    const { frames, state, scheduler } = harness();
    scheduler.request();
    scheduler.setVisible(false);
    expect(frames.pending).toBe(0);
    scheduler.request();
    frames.tick();
    expect(state.draws).toBe(0);
    scheduler.setVisible(true);
    frames.tick();
    expect(state.draws).toBe(1);
  });

  it('draws nothing while the document is hidden', () => {
    const { frames, state, scheduler } = harness();
    scheduler.request();
    state.hidden = true;
    scheduler.documentVisibilityChanged();
    expect(frames.pending).toBe(0);
    scheduler.request();
    expect(frames.pending).toBe(0);
    state.hidden = false;
    scheduler.documentVisibilityChanged();
    frames.tick();
    expect(state.draws).toBe(1);
  });

  it('schedules nothing once stopped', () => {
    const { frames, state, scheduler } = harness();
    scheduler.request();
    scheduler.stop();
    expect(frames.pending).toBe(0);
    scheduler.request();
    scheduler.setVisible(false);
    scheduler.setVisible(true);
    frames.tick();
    expect(state.draws).toBe(0);
  });
});
