import { describe, expect, it } from 'vitest';
import { BRIDGE_UNAVAILABLE, Bridge, DRAG_DROP_EVENT, Transport, parseAnswer } from './bridge';

// A shell stand-in: records every message and answers from a table of command handlers.
function fakeShell(handlers: Record<string, (args: any) => [boolean, unknown] | string>) {
  const sent: { cmd: string; args: any }[] = [];
  let receiver: ((event: string, payload: string) => void) | undefined;
  let nextId = 1;
  const transport: Transport = {
    async post(text) {
      const message = JSON.parse(text);
      sent.push(message);
      if (message.cmd === 'plugin:event|listen') return JSON.stringify([true, nextId++]);
      if (message.cmd === 'plugin:event|unlisten') return '[true,null]';
      const handler = handlers[message.cmd];
      if (!handler) return JSON.stringify([false, `Command ${message.cmd} not found`]);
      const answer = handler(message.args);
      return typeof answer === 'string' ? answer : JSON.stringify(answer);
    },
    setEventReceiver(r) {
      receiver = r;
    },
  };
  return {
    bridge: new Bridge(() => transport),
    sent,
    emit: (event: string, payload: string) => receiver?.(event, payload),
  };
}

describe('invoke', () => {
  it.each([
    ['a success answers its value', [true, { a: 1 }], { ok: { a: 1 } }],
    ['a failure rejects with its message', [false, 'Missing tool'], { err: 'Missing tool' }],
    ['a null success', [true, null], { ok: null }],
  ])('%s', async (_name, answer, expected) => {
    const { bridge } = fakeShell({ cmd: () => answer as [boolean, unknown] });
    const call = bridge.invoke('cmd');
    if ('ok' in expected) await expect(call).resolves.toEqual(expected.ok);
    else await expect(call).rejects.toBe(expected.err);
  });

  it('keeps the key order of a record', async () => {
    const text = '[true,{"available":true,"mode":"native","path":null,"message":"Ready"}]';
    const { bridge } = fakeShell({ backend_status: () => text });
    const status = await bridge.invoke<object>('backend_status');
    expect(Object.keys(status)).toEqual(['available', 'mode', 'path', 'message']);
  });

  it('sends only JSON values', async () => {
    const { bridge, sent } = fakeShell({ cmd: () => [true, null] });
    await bridge.invoke('cmd', { keep: 1, fn: () => 1, sym: Symbol('s') });
    expect(sent[0]).toEqual({ cmd: 'cmd', args: { keep: 1 } });
  });

  it.each([
    ['a BigInt', { n: 10n }],
    ['a cycle', (() => { const o: any = {}; o.self = o; return { o }; })()],
  ])('rejects arguments holding %s without sending', async (_name, args) => {
    const { bridge, sent } = fakeShell({});
    await expect(bridge.invoke('cmd', args)).rejects.toMatch(/^Arguments of cmd cannot be sent/);
    expect(sent).toHaveLength(0);
  });

  it.each(['{"ok":true}', '[1,2]', '[true]'])('refuses the malformed answer %s', async (text) => {
    const { bridge } = fakeShell({ cmd: () => text });
    await expect(bridge.invoke('cmd')).rejects.toBe('Malformed answer to cmd');
  });

  it('rejects when the page runs outside the shell', async () => {
    await expect(new Bridge(() => undefined).invoke('backend_status')).rejects.toBe(
      BRIDGE_UNAVAILABLE,
    );
  });
});

describe('events', () => {
  it('delivers to the listeners of the event until they unlisten', async () => {
    const { bridge, sent, emit } = fakeShell({});
    const seen: unknown[] = [];
    const unlisten = await bridge.listen('update-progress', (m) => seen.push(m.payload));
    await bridge.listen('other', () => seen.push('wrong'));
    emit('update-progress', '{"downloaded":10,"total":null}');
    emit('update-progress', 'not json');
    await unlisten();
    emit('update-progress', '{"downloaded":20,"total":null}');
    expect(seen).toEqual([{ downloaded: 10, total: null }]);
    expect(sent.map((m) => m.cmd)).toEqual([
      'plugin:event|listen',
      'plugin:event|listen',
      'plugin:event|unlisten',
    ]);
    expect(sent[2].args).toEqual({ event: 'update-progress', eventId: 1 });
    await unlisten();
    expect(sent).toHaveLength(3);
  });

  it('a throwing listener does not stop the others', async () => {
    const { bridge, emit } = fakeShell({});
    const seen: number[] = [];
    await bridge.listen('e', () => {
      throw new Error('boom');
    });
    await bridge.listen('e', () => seen.push(1));
    const original = console.error;
    console.error = () => {};
    emit('e', '1');
    console.error = original;
    expect(seen).toEqual([1]);
  });

  it('reports dropped paths, ignoring anything that is not a drop of texts', async () => {
    const { bridge, emit } = fakeShell({});
    const drops: string[][] = [];
    await bridge.onFileDrop((paths) => drops.push(paths));
    emit(DRAG_DROP_EVENT, '{"type":"drop","paths":["/a b.png",3,"/c.png"],"position":{"x":1,"y":2}}');
    emit(DRAG_DROP_EVENT, '{"type":"enter","paths":["/x.png"]}');
    emit(DRAG_DROP_EVENT, 'null');
    expect(drops).toEqual([['/a b.png', '/c.png']]);
  });
});

describe('dialogs', () => {
  it('send their options and pass the answer on', async () => {
    const { bridge, sent } = fakeShell({
      'plugin:dialog|open': () => [true, ['/a.png', '/b.png']],
      'plugin:dialog|save': () => [true, null],
    });
    const filters = [{ name: 'Images', extensions: ['png', 'jpg'] }];
    await expect(bridge.openDialog({ multiple: true, filters })).resolves.toEqual([
      '/a.png',
      '/b.png',
    ]);
    await expect(bridge.saveDialog({ defaultPath: 'result.png' })).resolves.toBeNull();
    expect(sent).toEqual([
      { cmd: 'plugin:dialog|open', args: { options: { multiple: true, filters } } },
      { cmd: 'plugin:dialog|save', args: { options: { defaultPath: 'result.png' } } },
    ]);
  });
});

describe('parseAnswer', () => {
  // Long answers, as the back end writes them: a plain string is read without a parse.
  const long = 'A'.repeat(1 << 20);
  it.each([
    ['a long plain string', `[true,"data:image/png;base64,${long}"]`],
    ['a long string with an escaped quote', `[true,"${long}\\"x"]`],
    ['a long string with an escape', `[true,"${long}\\u00e9"]`],
    ['a long failure', `[false,"${long}"]`],
    ['a long record', `[true,{"a":"${long}"}]`],
    ['a short string', '[true,"data:image/png;base64,AAEC"]'],
  ])('%s reads as JSON.parse reads it', (_name, text) => {
    expect(parseAnswer(text)).toEqual(JSON.parse(text));
  });

  it('a malformed long answer still fails', () => {
    expect(() => parseAnswer(`[true,"${long}"`)).toThrow();
  });
});
