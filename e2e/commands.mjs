// The page's typed command map against the real back end: each command's answer, as the engine
// and the back end send it through the bridge, must have the shape that frontend/src/commands.ts
// declares. The declarations are read from that file with the TypeScript parser, so a reply key
// that the engine adds, drops or retypes, or a type that drifts from the engine, fails here.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { equal } from './driver.mjs';
import { brickPixel, writeObj, writePng } from './fixtures.mjs';

const COMMANDS_FILE = fileURLToPath(new URL('../frontend/src/commands.ts', import.meta.url));
const ts = createRequire(import.meta.url)('../frontend/node_modules/typescript');

// The interfaces of commands.ts by name, and each command's declared answer type.
function declarations() {
  const source = ts.createSourceFile(
    COMMANDS_FILE, readFileSync(COMMANDS_FILE, 'utf8'), ts.ScriptTarget.Latest, true);
  const interfaces = new Map();
  for (const statement of source.statements) {
    if (ts.isInterfaceDeclaration(statement)) interfaces.set(statement.name.text, statement);
  }
  const answers = new Map();
  for (const member of interfaces.get('CommandMap').members) {
    const answer = member.type.members.find((m) => m.name.text === 'answer');
    answers.set(member.name.text, answer.type);
  }
  return { interfaces, answers };
}

// The faults of `value` against the declared type `node`; none when it conforms.
function faults(value, node, interfaces, where) {
  const K = ts.SyntaxKind;
  switch (node.kind) {
    case K.StringKeyword:
      return typeof value === 'string' ? [] : [`${where}: not text`];
    case K.NumberKeyword:
      return typeof value === 'number' ? [] : [`${where}: not a number`];
    case K.BooleanKeyword:
      return typeof value === 'boolean' ? [] : [`${where}: not a boolean`];
    case K.UnknownKeyword:
      return [];
    case K.LiteralType:
      if (node.literal.kind === K.NullKeyword) return value === null ? [] : [`${where}: not null`];
      break;
    case K.UnionType: {
      const each = node.types.map((type) => faults(value, type, interfaces, where));
      return each.some((list) => list.length === 0) ? [] : each.flat();
    }
    case K.ArrayType:
      if (!Array.isArray(value)) return [`${where}: not an array`];
      return value.flatMap((item, i) =>
        faults(item, node.elementType, interfaces, `${where}[${i}]`));
    case K.TypeReference: {
      const declared = interfaces.get(node.typeName.getText());
      if (declared) return recordFaults(value, declared, interfaces, where);
      break;
    }
    default:
      break;
  }
  throw new Error(`${where}: commands.ts declares a type this check cannot read: ` +
                  node.getText());
}

function recordFaults(value, declared, interfaces, where) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    return [`${where}: not an object`];
  }
  const found = [];
  let open = false; // an index signature lets other keys through
  const known = new Set();
  for (const member of declared.members) {
    if (ts.isIndexSignatureDeclaration(member)) {
      open = true;
      continue;
    }
    const key = member.name.text;
    known.add(key);
    if (!(key in value)) {
      if (!member.questionToken) found.push(`${where}.${key}: missing`);
      continue;
    }
    found.push(...faults(value[key], member.type, interfaces, `${where}.${key}`));
  }
  if (!open) {
    for (const key of Object.keys(value)) {
      if (!known.has(key)) found.push(`${where}.${key}: not declared in ${declared.name.text}`);
    }
  }
  return found;
}

export function commandChecks({ check, d, dropDir }) {
  const { interfaces, answers } = declarations();
  // Sends a command and checks its answer against the command map; answers the answer.
  const answered = async (cmd, args, label = cmd) => {
    const [ok, value] = JSON.parse(await d.command(cmd, args));
    if (ok !== true) throw new Error(`${label} failed: ${JSON.stringify(value)}`);
    const found = faults(value, answers.get(cmd), interfaces, label);
    if (found.length > 0) {
      const answer = JSON.stringify(value);
      throw new Error(`${label} answers another shape than commands.ts declares:\n     ` +
                      `${found.join('\n     ')}\n     answer: ${answer.slice(0, 400)}` +
                      (answer.length > 400 ? '…' : ''));
    }
    return value;
  };

  check('the command map declares the shapes the back end answers', async () => {
    const brick = writePng(join(dropDir, 'shape brick.png'), 32, 32, brickPixel);
    const mesh = writeObj(join(dropDir, 'shape mesh.obj'));
    const missing = join(dropDir, 'shape gone.png');

    await answered('backend_status', {});
    const run = (tool, input, label) =>
      answered('run_morvane', { request: { tool, input, options: {} } }, label);
    const image = await run('pot', brick, 'run_morvane pot');
    const maps = await run('material-maps', brick, 'run_morvane material-maps');
    equal(maps.outputs.length, 7, 'material maps');
    await run('mesh-optimize', mesh, 'run_morvane mesh-optimize');
    equal((await run('pot', missing, 'run_morvane error')).ok, false, 'error reply');
    await answered('image_preview', { path: image.output });
    await answered('mesh_preview', { path: mesh });
    const copy = join(dropDir, 'shape copy.png');
    await answered('export_output', { source: image.output, destination: copy, input: brick });
    // No release is reachable here: the answer carries the updater's error instead.
    await answered('check_for_update', {});
  });
}
