import type { Material, Object3D, Texture } from 'three';

function isTexture(value: unknown): value is Texture {
  return typeof value === 'object' && value !== null && (value as Texture).isTexture === true;
}

// Frees a material and every texture it holds.
function disposeMaterial(material: Material): void {
  for (const value of Object.values(material)) {
    if (isTexture(value)) value.dispose();
  }
  material.dispose();
}

// Frees what a loaded object tree holds on the GPU: every geometry, every texture of its
// materials, the materials and the bone textures of skinned meshes. Taking a tree out of the
// scene frees none of it.
export function disposeObject(root: Object3D): void {
  root.traverse((node) => {
    const holder = node as Object3D & {
      geometry?: { dispose(): void };
      material?: Material | Material[];
      skeleton?: { dispose(): void };
    };
    holder.geometry?.dispose();
    const materials = holder.material;
    if (Array.isArray(materials)) materials.forEach(disposeMaterial);
    else if (materials) disposeMaterial(materials);
    holder.skeleton?.dispose();
  });
}
