// What the checks and the window benchmarks read of the running processes, from /proc. A process
// may end between two reads: what it no longer has reads as empty (no parent, '' or 0).
import { readFileSync, readdirSync, readlinkSync } from 'node:fs';

const read = (pid, name) => {
  try {
    return readFileSync(`/proc/${pid}/${name}`, 'latin1');
  } catch {
    return '';
  }
};

// The ids of the processes running now.
export const processIds = () =>
  readdirSync('/proc').filter((entry) => /^\d+$/.test(entry)).map(Number);

// The parent of every process running now, by process id.
export function parents() {
  const parent = new Map();
  for (const pid of processIds()) {
    // The name in the second field may hold blanks and parentheses: the fields after it count
    // from its closing parenthesis.
    const stat = read(pid, 'stat');
    if (stat) parent.set(pid, Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
  }
  return parent;
}

// The ancestors of `pid` in `parent` (from parents()), nearest first, init not included.
export function ancestors(pid, parent) {
  const found = [];
  for (let p = parent.get(pid); p !== undefined && p > 1; p = parent.get(p)) found.push(p);
  return found;
}

// Every process below `root` (its children, theirs and so on), `root` itself not included.
export function processesBelow(root) {
  const parent = parents();
  return [...parent.keys()].filter((pid) => ancestors(pid, parent).includes(root));
}

// A process's arguments, each followed by a NUL, as in /proc/PID/cmdline.
export const commandLine = (pid) => read(pid, 'cmdline');

// A process's name as the kernel keeps it (at most 15 characters).
export const commandName = (pid) => read(pid, 'comm').trim();

export function executable(pid) {
  try {
    return readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return '';
  }
}

// A memory figure of /proc/PID/status in KiB, e.g. statusKiB(pid, 'VmHWM') for the peak resident
// memory.
export function statusKiB(pid, key) {
  const m = new RegExp(`^${key}:\\s+(\\d+)`, 'm').exec(read(pid, 'status'));
  return m ? Number(m[1]) : 0;
}
