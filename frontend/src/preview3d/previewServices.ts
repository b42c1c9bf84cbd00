// The page's own renderer, texture loader, glTF loader, frame clock and observers for the 3D view.
// Everything is read from memory: textures from data URLs, meshes from checked bytes, the buffers
// a mesh carries as data URLs decoded here, and the images inside a mesh through image elements
// on blob URLs, so nothing is ever fetched.
import { TextureLoader, WebGLRenderer } from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { invoke } from '../commands';
import { DataUriBufferLoader } from './dataUri';
import { animationFrames } from './renderScheduler';
import type { PreviewRenderer, PreviewServices } from './previewScene';

const MAX_PIXEL_RATIO = 2;

function createRenderer(): PreviewRenderer {
  const renderer = new WebGLRenderer({ antialias: true, alpha: true });
  renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, MAX_PIXEL_RATIO));
  return renderer;
}

const textureLoader = new TextureLoader();

function createGltfLoader(): GLTFLoader {
  const loader = new GLTFLoader();
  // The loader would fetch embedded images from their blob URLs where image bitmaps exist; the
  // page's policy lets blob URLs into images only, so they go through image elements.
  loader.register((parser) => {
    parser.textureLoader = new TextureLoader(parser.options.manager);
    return { name: 'morvane_image_elements' };
  });
  // Buffers other than the file's own binary chunk would be fetched, which the page's policy
  // refuses: data URLs are decoded in the page instead, and any other address stays refused.
  loader.register((parser) => {
    parser.fileLoader = new DataUriBufferLoader(parser.options.manager);
    return { name: 'morvane_inline_buffers' };
  });
  return loader;
}

export const previewServices: PreviewServices = {
  createRenderer,
  loadTexture: (url) => textureLoader.loadAsync(url),
  meshPreview: (path) => invoke('mesh_preview', { path }),
  parseGlb: (glb) => createGltfLoader().parseAsync(glb, ''),
  clock: animationFrames,
  observeSize(target, onSize) {
    if (typeof ResizeObserver === 'undefined') return () => {};
    const observer = new ResizeObserver((entries) => {
      const box = entries[entries.length - 1]?.contentRect;
      if (box) onSize(box.width, box.height);
    });
    observer.observe(target);
    return () => observer.disconnect();
  },
  observeVisibility(target, onChange) {
    if (typeof IntersectionObserver === 'undefined') return null;
    const observer = new IntersectionObserver((entries) => {
      const last = entries[entries.length - 1];
      if (last) onChange(last.isIntersecting);
    });
    observer.observe(target);
    return () => observer.disconnect();
  },
};
