// One set-up of the 3D view: renderer, camera, orbit controls, lights and either a lit primitive
// carrying the colour and normal textures or a fitted mesh from the back end. Frames are drawn on
// request only, and tearing down frees everything the set-up made, including what arrives late.
import {
  BoxGeometry,
  BufferGeometry,
  DirectionalLight,
  DoubleSide,
  HemisphereLight,
  Mesh,
  MeshStandardMaterial,
  NoColorSpace,
  PerspectiveCamera,
  PlaneGeometry,
  RepeatWrapping,
  SRGBColorSpace,
  Scene,
  SphereGeometry,
  type Camera,
  type Object3D,
  type Texture,
} from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { decodeBase64 } from '../base64';
import { disposeObject } from './disposeObject';
import { glbPreviewCheck } from './glbPreviewCheck';
import { fitMesh } from './meshFit';
import { RenderScheduler, type FrameClock } from './renderScheduler';

export const SHAPES = ['Sphere', 'Plane', 'Cube'] as const;
export type Shape = (typeof SHAPES)[number];

export const TEXTURE_FAILURE = 'Could not load the 3D material texture.';

export interface PreviewInputs {
  meshPath?: string;
  albedo?: string;
  normal?: string;
  shape: Shape;
}

export interface PreviewRenderer {
  readonly domElement: HTMLCanvasElement;
  setSize(width: number, height: number, updateStyle?: boolean): void;
  render(scene: Scene, camera: Camera): void;
  dispose(): void;
  forceContextLoss(): void;
}

export interface LoadedMesh {
  scene: Object3D;
  scenes: Object3D[];
}

// What a set-up needs from the page: the real ones live in previewServices.ts.
export interface PreviewServices {
  createRenderer(): PreviewRenderer;
  loadTexture(url: string): Promise<Texture>;
  meshPreview(path: string): Promise<string>;
  parseGlb(glb: ArrayBuffer): Promise<LoadedMesh>;
  clock: FrameClock;
  // Each answers a function that stops observing; the visibility one answers null where the
  // page cannot observe it (the view then counts as visible).
  observeSize(target: Element, onSize: (width: number, height: number) => void): () => void;
  observeVisibility(target: Element, onChange: (visible: boolean) => void): (() => void) | null;
}

export interface PreviewSetUp {
  setShape(shape: Shape): void;
  tearDown(): void;
}

// Errors are shown in their text form: a raised error reads "Error: " and its message.
function failureText(error: unknown): string {
  return String(error);
}

function primitiveGeometry(shape: Shape): BufferGeometry {
  switch (shape) {
    case 'Plane':
      return new PlaneGeometry(2.2, 2.2);
    case 'Cube':
      return new BoxGeometry(1.5, 1.5, 1.5);
    default:
      return new SphereGeometry(1, 64, 32);
  }
}

// Each step of showing a mesh leaves a user-timing measure "3D preview: <step>" in the page's
// performance timeline (the benchmarks read them); the previous ones are cleared.
function stepTimer() {
  const timeline = typeof performance.measure === 'function' ? performance : null;
  const start = performance.now();
  let last = start;
  const measure = (name: string, from: number, to: number) => {
    const label = `3D preview: ${name}`;
    try {
      timeline?.clearMeasures(label);
      timeline?.measure(label, { start: from, end: to });
    } catch {
      // A timeline without measures between two times only loses the figures.
    }
  };
  return {
    // From the previous step to now.
    step(name: string) {
      const now = performance.now();
      measure(name, last, now);
      last = now;
    },
    // From the set-up to now.
    since(name: string) {
      measure(name, start, performance.now());
    },
  };
}

function freeMesh(loaded: LoadedMesh): void {
  for (const root of new Set([loaded.scene, ...loaded.scenes])) {
    if (root) disposeObject(root);
  }
}

export function setUpPreview(
  host: HTMLElement,
  inputs: PreviewInputs,
  report: (text: string) => void,
  services: PreviewServices,
): PreviewSetUp {
  let renderer: PreviewRenderer;
  try {
    renderer = services.createRenderer();
  } catch (error) {
    report(failureText(error));
    return { setShape() {}, tearDown() {} };
  }
  report('');
  let gone = false;
  const canvas = renderer.domElement;
  host.appendChild(canvas);

  const width = host.clientWidth;
  const height = host.clientHeight;
  if (width > 0 && height > 0) renderer.setSize(width, height, false);
  const camera = new PerspectiveCamera(40, width > 0 && height > 0 ? width / height : 1, 0.01, 100);
  camera.position.set(0, 0.3, 3.6);
  const controls = new OrbitControls(camera, canvas);
  controls.enableDamping = true;

  const scene = new Scene();
  scene.add(new HemisphereLight(0xffffff, 0x333340, 2));
  const sun = new DirectionalLight(0xffffff, 3);
  sun.position.set(2, 3, 4);
  scene.add(sun);

  // Set when a mesh arrives; the frame that first draws it closes the "shown" measure.
  let meshDrawn: (() => void) | null = null;
  const scheduler = new RenderScheduler({
    update: () => controls.update(),
    draw: () => {
      renderer.render(scene, camera);
      meshDrawn?.();
      meshDrawn = null;
    },
    documentHidden: () => document.hidden,
    clock: services.clock,
  });
  const requestRender = () => scheduler.request();
  const onDocumentVisibility = () => scheduler.documentVisibilityChanged();
  controls.addEventListener('change', requestRender);
  document.addEventListener('visibilitychange', onDocumentVisibility);
  const stopSize = services.observeSize(host, (w, h) => {
    if (w <= 0 || h <= 0) return;
    renderer.setSize(w, h, false);
    camera.aspect = w / h;
    camera.updateProjectionMatrix();
    scheduler.request();
  });
  const stopVisibility = services.observeVisibility(host, (visible) => {
    scheduler.setVisible(visible);
  });
  // Until the observer's first answer the view counts as out of sight.
  if (stopVisibility) scheduler.setVisible(false);

  let primitive: Mesh<BufferGeometry, MeshStandardMaterial> | null = null;
  let shown = inputs.shape;
  const textures: Texture[] = [];
  let loaded: LoadedMesh | null = null;
  const showFailure = (text: string) => {
    if (!gone) report(text);
  };

  if (!inputs.meshPath) {
    const material = new MeshStandardMaterial({
      color: 0xffffff,
      roughness: 0.6,
      metalness: 0,
      side: DoubleSide,
    });
    const mesh = new Mesh(primitiveGeometry(inputs.shape), material);
    primitive = mesh;
    scene.add(mesh);
    const applyTexture = (url: string | undefined, apply: (texture: Texture) => void) => {
      if (!url) return;
      services.loadTexture(url).then(
        (texture) => {
          if (gone) {
            texture.dispose();
            return;
          }
          texture.wrapS = RepeatWrapping;
          texture.wrapT = RepeatWrapping;
          apply(texture);
          textures.push(texture);
          material.needsUpdate = true;
          scheduler.request();
        },
        () => showFailure(TEXTURE_FAILURE),
      );
    };
    applyTexture(inputs.albedo, (texture) => {
      texture.colorSpace = SRGBColorSpace;
      material.map = texture;
    });
    applyTexture(inputs.normal, (texture) => {
      texture.colorSpace = NoColorSpace;
      material.normalMap = texture;
    });
  } else {
    const path = inputs.meshPath;
    const timing = stepTimer();
    (async () => {
      const text = await services.meshPreview(path);
      timing.step('mesh_preview');
      if (gone) return;
      const bytes = decodeBase64(text);
      timing.step('base64 decode');
      const refused = glbPreviewCheck(bytes);
      timing.step('check');
      if (refused !== null) {
        showFailure(refused);
        return;
      }
      const mesh = await services.parseGlb(bytes.buffer);
      timing.step('loader');
      if (gone) {
        freeMesh(mesh);
        return;
      }
      fitMesh(mesh.scene);
      scene.add(mesh.scene);
      loaded = mesh;
      meshDrawn = () => timing.since('shown');
      scheduler.request();
    })().catch((error: unknown) => showFailure(failureText(error)));
  }

  scheduler.request();

  return {
    setShape(shape) {
      if (gone || !primitive || shape === shown) return;
      shown = shape;
      const old = primitive.geometry;
      primitive.geometry = primitiveGeometry(shape);
      old.dispose();
      scheduler.request();
    },
    tearDown() {
      if (gone) return;
      gone = true;
      scheduler.stop();
      stopSize();
      stopVisibility?.();
      controls.removeEventListener('change', requestRender);
      document.removeEventListener('visibilitychange', onDocumentVisibility);
      controls.dispose();
      if (primitive) {
        primitive.geometry.dispose();
        primitive.material.dispose();
      }
      for (const texture of textures) texture.dispose();
      if (loaded) freeMesh(loaded);
      scene.clear();
      renderer.dispose();
      // The page keeps a lost context's drawing buffer until it collects the context, so the
      // buffer shrinks to one pixel before the context is given up.
      renderer.setSize(1, 1, false);
      renderer.forceContextLoss();
      canvas.remove();
    },
  };
}
