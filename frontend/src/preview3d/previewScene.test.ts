import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  Box3,
  BoxGeometry,
  Mesh,
  MeshStandardMaterial,
  NoColorSpace,
  PlaneGeometry,
  RepeatWrapping,
  SRGBColorSpace,
  SphereGeometry,
  Texture,
  Vector3,
  type Camera,
  type Object3D,
  type Scene,
} from 'three';
import { previewServices } from './previewServices';
import {
  TEXTURE_FAILURE,
  setUpPreview,
  type LoadedMesh,
  type PreviewInputs,
  type PreviewServices,
} from './previewScene';
import { boxGlb, encodeBase64 } from './testGlb';
import { manualClock } from './testClock';

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

// Counts 'dispose' events of three objects.
function watchDisposal(...things: { addEventListener(type: 'dispose', fn: () => void): void }[]) {
  const seen = things.map(() => false);
  things.forEach((thing, i) => thing.addEventListener('dispose', () => (seen[i] = true)));
  return () => seen;
}

function fixture(overrides: Partial<PreviewServices> = {}) {
  const frames = manualClock();
  const textures = new Map<string, ReturnType<typeof deferred<Texture>>>();
  const drawn: { scene: Scene; camera: Camera }[] = [];
  let sizeListener: ((w: number, h: number) => void) | null = null;
  let visibilityListener: ((v: boolean) => void) | null = null;
  const renderer = {
    domElement: document.createElement('canvas'),
    setSize: vi.fn(),
    render: vi.fn((scene: Scene, camera: Camera) => drawn.push({ scene, camera })),
    dispose: vi.fn(),
    forceContextLoss: vi.fn(),
  };
  const stopSize = vi.fn();
  const stopVisibility = vi.fn();
  const services: PreviewServices = {
    createRenderer: () => renderer,
    loadTexture: (url) => {
      const pending = deferred<Texture>();
      textures.set(url, pending);
      return pending.promise;
    },
    meshPreview: () => Promise.reject('no mesh in this test'),
    parseGlb: previewServices.parseGlb,
    clock: frames.clock,
    observeSize: (_target, listener) => {
      sizeListener = listener;
      return stopSize;
    },
    observeVisibility: (_target, listener) => {
      visibilityListener = listener;
      return stopVisibility;
    },
    ...overrides,
  };
  const host = document.createElement('div');
  document.body.appendChild(host);
  const reports: string[] = [];
  const start = (inputs: Partial<PreviewInputs>) => {
    const report = (text: string) => reports.push(text);
    const setUp = setUpPreview(host, { shape: 'Sphere', ...inputs }, report, services);
    visibilityListener?.(true);
    return setUp;
  };
  const lastScene = () => drawn[drawn.length - 1]?.scene;
  const meshes = () => {
    const found: Mesh[] = [];
    lastScene()?.traverse((node) => {
      if ((node as Mesh).isMesh) found.push(node as Mesh);
    });
    return found;
  };
  return {
    frames,
    textures,
    drawn,
    renderer,
    host,
    reports,
    start,
    meshes,
    stopSize,
    stopVisibility,
    resize: (w: number, h: number) => sizeListener?.(w, h),
    visible: (v: boolean) => visibilityListener?.(v),
  };
}

afterEach(() => {
  document.body.innerHTML = '';
});

describe('setUpPreview with a primitive', () => {
  it('builds the scene, applies both textures and swaps only the geometry for a shape', async () => {
    const f = fixture();
    const setUp = f.start({ albedo: 'data:colour', normal: 'data:normal' });
    expect(f.host.querySelector('canvas')).toBe(f.renderer.domElement);
    expect(f.reports).toEqual(['']);
    f.frames.tick();
    expect(f.drawn).toHaveLength(1);
    const camera = f.drawn[0].camera as Camera & { fov: number; near: number; far: number };
    expect([camera.fov, camera.near, camera.far]).toEqual([40, 0.01, 100]);

    const [sphere] = f.meshes();
    expect(sphere.geometry).toBeInstanceOf(SphereGeometry);
    const material = sphere.material as MeshStandardMaterial;
    expect([material.roughness, material.metalness, material.side]).toEqual([0.6, 0, 2]);

    const colour = new Texture();
    const normal = new Texture();
    f.textures.get('data:colour')!.resolve(colour);
    f.textures.get('data:normal')!.resolve(normal);
    await settle();
    expect(material.map).toBe(colour);
    expect(material.normalMap).toBe(normal);
    expect([colour.colorSpace, normal.colorSpace]).toEqual([SRGBColorSpace, NoColorSpace]);
    for (const t of [colour, normal]) {
      expect([t.wrapS, t.wrapT]).toEqual([RepeatWrapping, RepeatWrapping]);
    }
    expect(f.frames.pending).toBe(1);
    f.frames.tick();

    const disposed = watchDisposal(sphere.geometry, material, colour, normal);
    setUp.setShape('Cube');
    f.frames.tick();
    const [cube] = f.meshes();
    expect(cube).toBe(sphere);
    expect(cube.geometry).toBeInstanceOf(BoxGeometry);
    expect(cube.material).toBe(material);
    expect(material.map).toBe(colour);
    expect(disposed()).toEqual([true, false, false, false]);
    setUp.setShape('Plane');
    expect(cube.geometry).toBeInstanceOf(PlaneGeometry);
  });

  it('shows the texture failure', async () => {
    const f = fixture();
    f.start({ normal: 'data:image/png;base64,broken' });
    f.textures.get('data:image/png;base64,broken')!.reject(new Error('decode'));
    await settle();
    expect(f.reports).toEqual(['', TEXTURE_FAILURE]);
  });

  it('tears down everything and frees a texture arriving afterwards', async () => {
    const f = fixture();
    const setUp = f.start({ albedo: 'data:a', normal: 'data:n' });
    const colour = new Texture();
    f.textures.get('data:a')!.resolve(colour);
    await settle();
    f.frames.tick();
    const [sphere] = f.meshes();
    const material = sphere.material as MeshStandardMaterial;
    const disposed = watchDisposal(sphere.geometry, material, colour);
    f.resize(300, 200); // a frame is waiting
    setUp.tearDown();
    expect(disposed()).toEqual([true, true, true]);
    expect(f.renderer.dispose).toHaveBeenCalledOnce();
    expect(f.renderer.forceContextLoss).toHaveBeenCalledOnce();
    // The lost context's drawing buffer shrinks first: the page frees it only on collection.
    expect(f.renderer.setSize).toHaveBeenLastCalledWith(1, 1, false);
    expect(f.stopSize).toHaveBeenCalledOnce();
    expect(f.stopVisibility).toHaveBeenCalledOnce();
    expect(f.host.querySelector('canvas')).toBeNull();
    expect(f.frames.pending).toBe(0);

    const late = new Texture();
    const lateDisposed = watchDisposal(late);
    f.textures.get('data:n')!.resolve(late);
    f.textures.get('data:a')!.reject(new Error('late failure'));
    await settle();
    expect(lateDisposed()).toEqual([true]);
    expect(material.normalMap).toBeNull();
    expect(f.reports).toEqual(['']);
    document.dispatchEvent(new Event('visibilitychange'));
    f.renderer.domElement.dispatchEvent(new WheelEvent('wheel', { deltaY: 100 }));
    expect(f.frames.pending).toBe(0);
  });

  it('draws nothing until visible and follows the container size', () => {
    const f = fixture();
    const setUp = setUpPreview(f.host, { shape: 'Sphere' }, () => {}, {
      ...previewServices,
      createRenderer: () => f.renderer,
      clock: f.frames.clock,
      observeVisibility: () => () => {},
      observeSize: (_t, listener) => {
        listener(800, 400);
        return () => {};
      },
    });
    expect(f.frames.pending).toBe(0);
    expect(f.renderer.setSize).toHaveBeenCalledWith(800, 400, false);
    setUp.tearDown();
  });

  it('reports a renderer that cannot be made and builds nothing', () => {
    const f = fixture({
      createRenderer: () => {
        throw new Error('Error creating WebGL context.');
      },
    });
    const setUp = f.start({});
    expect(f.reports).toEqual(['Error: Error creating WebGL context.']);
    expect(f.host.childElementCount).toBe(0);
    setUp.tearDown();
  });
});

describe('setUpPreview with a mesh', () => {
  const base64 = encodeBase64;

  it('shows a checked, loaded and fitted mesh with no primitive', async () => {
    const f = fixture({ meshPreview: async () => base64(boxGlb([10, 100, 20], [5, 0, -40])) });
    f.start({ meshPath: '/meshes/tower.obj', albedo: 'data:a' });
    await vi.waitFor(() => {
      f.frames.tick();
      expect(f.meshes()).toHaveLength(1);
    });
    const shown = f.meshes();
    expect(f.reports).toEqual(['']);
    expect(shown[0].geometry).not.toBeInstanceOf(SphereGeometry);
    const box = new Box3().setFromObject(f.drawn[f.drawn.length - 1].scene);
    const size = box.getSize(new Vector3());
    expect(size.y).toBeCloseTo(2, 5);
    expect(size.x).toBeCloseTo(0.2, 5);
    expect(box.getCenter(new Vector3()).length()).toBeCloseTo(0, 5);
    expect(f.textures.size).toBe(0);
  });

  const load = previewServices.parseGlb;
  it.each<[string, () => Promise<string>, (glb: ArrayBuffer) => Promise<LoadedMesh>, string]>([
    [
      'a failing command',
      () => Promise.reject('Preview source exceeds 256 MiB'),
      load,
      'Preview source exceeds 256 MiB',
    ],
    ['a refused GLB', async () => base64(new Uint8Array(19)), load, 'Invalid GLB: file is too small.'],
    ['text that is not base64', async () => '@@@@', load, 'InvalidCharacterError'],
    [
      'a failing loader',
      async () => base64(boxGlb([1, 1, 1])),
      () => Promise.reject(new Error('THREE.GLTFLoader: broken')),
      'Error: THREE.GLTFLoader: broken',
    ],
  ])('shows %s in the error text', async (_name, meshPreview, parseGlb, expected) => {
    const f = fixture({ meshPreview, parseGlb });
    f.start({ meshPath: '/m.glb' });
    await vi.waitFor(() => expect(f.reports).toHaveLength(2));
    expect(f.reports[1]).toContain(expected);
  });

  it('frees a mesh that arrives after the tear-down', async () => {
    const loading = deferred<LoadedMesh>();
    const f = fixture({
      meshPreview: async () => base64(boxGlb([1, 1, 1])),
      parseGlb: () => loading.promise,
    });
    const setUp = f.start({ meshPath: '/m.glb' });
    await settle();
    setUp.tearDown();
    const geometry = new BoxGeometry();
    const texture = new Texture();
    const material = new MeshStandardMaterial({ map: texture });
    const root: Object3D = new Mesh(geometry, material);
    const disposed = watchDisposal(geometry, material, texture);
    loading.resolve({ scene: root, scenes: [root] });
    await settle();
    expect(disposed()).toEqual([true, true, true]);
    expect(root.parent).toBeNull();
  });
});
