import { Box3, Vector3, type Object3D } from 'three';

// Scales the object uniformly so that the largest side of its bounding box measures 2 and moves
// it so that the box's centre sits at the origin.
export function fitMesh(object: Object3D): void {
  object.updateMatrixWorld(true);
  const box = new Box3().setFromObject(object);
  if (box.isEmpty()) return;
  const size = box.getSize(new Vector3());
  const scale = 2 / Math.max(size.x, size.y, size.z, 0.0001);
  const centre = box.getCenter(new Vector3());
  // A point p of the box goes to scale × (p − centre).
  object.position.sub(centre).multiplyScalar(scale);
  object.scale.multiplyScalar(scale);
  object.updateMatrixWorld(true);
}
