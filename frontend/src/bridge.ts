// The page's one road to the desktop shell: commands, events, the file-drop event and the system
// file dialogs. The shell injects a small transport, `window.__MORVANE_IPC__`, before any page
// script runs; every message crosses it as JSON text and every answer comes back as JSON text
// `[ok, value]`, so only JSON values travel and key order is kept. The back end's own commands
// and events are typed in commands.ts.
import { errorText } from './errorText';

export interface Transport {
  // Sends one message (JSON text) and resolves with the answer's JSON text.
  post(message: string): Promise<string>;
  // Names the function that receives every event the shell delivers: (event name, payload text).
  setEventReceiver(receiver: (event: string, payload: string) => void): void;
}

interface EventMessage<T> {
  event: string;
  id: number;
  payload: T;
}

type EventCallback<T> = (message: EventMessage<T>) => void;
export type UnlistenFn = () => Promise<void>;

interface DialogFilter {
  name: string;
  extensions: string[];
}

interface OpenDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
}

interface SaveDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
}

interface DragDropPayload {
  type: 'drop';
  paths: string[];
  position: { x: number; y: number };
}

export const DRAG_DROP_EVENT = 'morvane://drag-drop';
export const BRIDGE_UNAVAILABLE = 'The desktop bridge is not available.';

declare global {
  interface Window {
    __MORVANE_IPC__?: Transport;
  }
}

interface Listener {
  event: string;
  callback: EventCallback<unknown>;
}

export class Bridge {
  private readonly listeners = new Map<number, Listener>();
  private receiverInstalled = false;

  constructor(private readonly transport: () => Transport | undefined) {}

  // Invokes a command with named arguments. Resolves with the answer, rejects with the failure
  // value (a command's failure is its message text).
  async invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    const transport = this.transport();
    if (!transport) throw BRIDGE_UNAVAILABLE;
    let message: string;
    try {
      message = JSON.stringify({ cmd: command, args });
    } catch (error) {
      throw `Arguments of ${command} cannot be sent: ${errorText(error)}`;
    }
    const started = performance.now();
    let parsed: unknown;
    try {
      parsed = parseAnswer(await transport.post(message));
    } finally {
      measure(command, started);
    }
    if (!Array.isArray(parsed) || parsed.length !== 2 || typeof parsed[0] !== 'boolean') {
      throw `Malformed answer to ${command}`;
    }
    if (parsed[0]) return parsed[1] as T;
    throw parsed[1];
  }

  // Subscribes to a named event; the returned function drops the subscription.
  async listen<T>(event: string, callback: EventCallback<T>): Promise<UnlistenFn> {
    this.installReceiver();
    const id = await this.invoke<number>('plugin:event|listen', { event, target: 'main' });
    this.listeners.set(id, { event, callback: callback as EventCallback<unknown> });
    return async () => {
      if (!this.listeners.delete(id)) return;
      await this.invoke<null>('plugin:event|unlisten', { event, eventId: id });
    };
  }

  // Subscribes to files dropped on the window; the callback receives their paths.
  onFileDrop(callback: (paths: string[]) => void): Promise<UnlistenFn> {
    return this.listen<DragDropPayload>(DRAG_DROP_EVENT, ({ payload }) => {
      if (payload && payload.type === 'drop' && Array.isArray(payload.paths)) {
        callback(payload.paths.filter((p): p is string => typeof p === 'string'));
      }
    });
  }

  // The system open dialog: null when cancelled, a path, or a list with `multiple`.
  openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
    return this.invoke<string | string[] | null>('plugin:dialog|open', { options });
  }

  // The system save dialog: null when cancelled, else the chosen path.
  saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
    return this.invoke<string | null>('plugin:dialog|save', { options });
  }

  // Delivers one event to the subscriptions of its name. Payloads arrive as JSON text.
  deliver(event: string, payloadText: string): void {
    let payload: unknown;
    try {
      payload = JSON.parse(payloadText);
    } catch {
      return;
    }
    for (const [id, listener] of [...this.listeners]) {
      if (listener.event !== event) continue;
      try {
        listener.callback({ event, id, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  private installReceiver(): void {
    if (this.receiverInstalled) return;
    const transport = this.transport();
    if (!transport) return;
    transport.setEventReceiver((event, payload) => this.deliver(event, payload));
    this.receiverInstalled = true;
  }
}

// An answer's JSON text. A long answer that is one plain string (a preview: no quote or backslash
// inside) is taken as a slice of the text, which shares its characters, instead of parsing
// tens of megabytes into a copy.
const LONG_ANSWER = 1 << 20;
const STRING_ANSWER = '[true,"';

export function parseAnswer(text: string): unknown {
  if (
    text.length > LONG_ANSWER &&
    text.startsWith(STRING_ANSWER) &&
    text.endsWith('"]') &&
    text.indexOf('"', STRING_ANSWER.length) === text.length - 2 &&
    !text.includes('\\')
  ) {
    return [true, text.slice(STRING_ANSWER.length, -2)];
  }
  return JSON.parse(text);
}

// Leaves a user-timing measure "bridge: <command>" from the call to its parsed answer, for the
// benchmarks.
function measure(command: string, start: number): void {
  try {
    performance.measure(`bridge: ${command}`, { start });
  } catch {
    // No user timing here; nothing depends on it.
  }
}

export const bridge = new Bridge(() =>
  typeof window === 'undefined' ? undefined : window.__MORVANE_IPC__,
);

export const invoke = bridge.invoke.bind(bridge);
export const listen = bridge.listen.bind(bridge);
export const onFileDrop = bridge.onFileDrop.bind(bridge);
export const openDialog = bridge.openDialog.bind(bridge);
export const saveDialog = bridge.saveDialog.bind(bridge);
