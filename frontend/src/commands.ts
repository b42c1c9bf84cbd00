// The back end's seven commands and the events it sends, as typed maps: each command's arguments
// and answer, each event's payload. A rejected call carries the back end's message text unchanged.
import { invoke as invokeCommand, listen as listenEvent, type UnlistenFn } from './bridge';
import type { ToolId, ToolOptionValues } from './tools/catalogue';

export type { UnlistenFn };

interface RunRequest {
  tool: ToolId;
  input: string;
  options: ToolOptionValues;
}

// One entry of a material-maps reply's `outputs`, as the engine writes it.
export interface ReplyOutput {
  key: string; // the map: albedo, normal, height, roughness, ao, metallic or orm
  path: string;
  output: string; // the same path
  name: string; // the file name
  width: number;
  height: number;
  bytes: number;
}

// The engine's reply record, as `run_morvane` answers it: the keys the page reads, and the rest
// of the record, which "File details" shows.
export interface RunReply {
  ok: boolean;
  error?: string;
  output?: string;
  outputs?: ReplyOutput[];
  bytes?: number;
  [key: string]: unknown;
}

export interface BackendStatus {
  available: boolean;
  mode: string;
  path?: string | null;
  message: string;
}

// The answer of check_for_update.
export interface UpdateStatus {
  available: boolean;
  currentVersion: string;
  version: string | null;
  notes: string | null;
  pubDate: string | null;
  error: string | null;
}

// The payload of "update-progress".
export interface UpdateProgress {
  downloaded: number;
  total: number | null;
}

// Each command with its arguments (none, or one object of named arguments) and its answer.
interface CommandMap {
  backend_status: { args: []; answer: BackendStatus };
  run_morvane: { args: [{ request: RunRequest }]; answer: RunReply };
  // A data URL: data:image/png;base64,... (or image/jpeg, image/webp).
  image_preview: { args: [{ path: string }]; answer: string };
  // The GLB bytes as base64 text.
  mesh_preview: { args: [{ path: string }]; answer: string };
  export_output: { args: [{ source: string; destination: string; input: string }]; answer: null };
  check_for_update: { args: []; answer: UpdateStatus };
  install_update: { args: []; answer: null }; // on success the program ends
}

type CommandName = keyof CommandMap;
type CommandArgs<C extends CommandName> = CommandMap[C]['args'];
type CommandAnswer<C extends CommandName> = CommandMap[C]['answer'];

interface EventMap {
  'update-progress': UpdateProgress;
  'update-download-finished': null;
}

export function invoke<C extends CommandName>(
  command: C,
  ...args: CommandArgs<C>
): Promise<CommandAnswer<C>> {
  return invokeCommand<CommandAnswer<C>>(command, ...args);
}

// Subscribes to one of the back end's events; the returned function drops the subscription.
export function listen<E extends keyof EventMap>(
  event: E,
  callback: (payload: EventMap[E]) => void,
): Promise<UnlistenFn> {
  return listenEvent<EventMap[E]>(event, ({ payload }) => callback(payload));
}
