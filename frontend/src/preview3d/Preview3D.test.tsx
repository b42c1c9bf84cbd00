import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import Preview3D from './Preview3D';

const made = vi.hoisted(() => ({ renderers: [] as { dispose: () => void; disposed: boolean }[] }));

vi.mock('./previewServices', async (importOriginal) => {
  const { previewServices } = await importOriginal<typeof import('./previewServices')>();
  return {
    previewServices: {
      ...previewServices,
      createRenderer: () => {
        const renderer = {
          domElement: document.createElement('canvas'),
          setSize() {},
          render() {},
          disposed: false,
          dispose() {
            renderer.disposed = true;
          },
          forceContextLoss() {},
        };
        made.renderers.push(renderer);
        return renderer;
      },
      meshPreview: () => Promise.reject('Mesh preview conversion failed'),
    },
  };
});

afterEach(() => {
  made.renderers.length = 0;
});

describe('Preview3D', () => {
  it('offers the primitives without a mesh and switches them without a new set-up', async () => {
    const { unmount } = render(<Preview3D albedo="data:image/png;base64,AAAA" />);
    const canvasArea = screen.getByLabelText('3D preview');
    expect(canvasArea.querySelector('canvas')).not.toBeNull();
    const shapes = screen.getByLabelText('Preview mesh') as HTMLSelectElement;
    expect([...shapes.options].map((o) => o.textContent)).toEqual(['Sphere', 'Plane', 'Cube']);
    expect(shapes.value).toBe('Sphere');
    const before = made.renderers.length;
    await userEvent.selectOptions(shapes, 'Cube');
    expect(shapes.value).toBe('Cube');
    expect(made.renderers.length).toBe(before);
    expect(made.renderers.some((r) => !r.disposed)).toBe(true);
    unmount();
    expect(made.renderers.every((r) => r.disposed)).toBe(true);
  });

  it('shows a mesh without the drop-down and its failure in the alert', async () => {
    const { rerender } = render(<Preview3D meshPath="/meshes/a.obj" />);
    expect(screen.queryByLabelText('Preview mesh')).toBeNull();
    expect(await screen.findByRole('alert')).toHaveProperty(
      'textContent',
      'Mesh preview conversion failed',
    );
    // New inputs tear the old set-up down, build a new one and clear the error.
    await act(async () => rerender(<Preview3D />));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByLabelText('Preview mesh')).not.toBeNull();
    expect(made.renderers.filter((r) => !r.disposed)).toHaveLength(1);
    expect(document.querySelectorAll('canvas')).toHaveLength(1);
  });
});
