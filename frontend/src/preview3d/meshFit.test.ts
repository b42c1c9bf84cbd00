import { describe, expect, it } from 'vitest';
import { Box3, BoxGeometry, Group, Mesh, Vector3 } from 'three';
import { fitMesh } from './meshFit';

describe('fitMesh', () => {
  it.each([
    ['a box 100 units tall, off centre', new Vector3(10, 100, 20), new Vector3(5, 60, -7)],
    ['a flat box', new Vector3(4, 0, 1), new Vector3(-3, 0, 0)],
    ['a tiny box', new Vector3(0.001, 0.002, 0.0005), new Vector3(1, 1, 1)],
  ])('%s becomes 2 units at its largest side, centred', (_name, size, centre) => {
    const root = new Group();
    const mesh = new Mesh(new BoxGeometry(size.x, size.y, size.z));
    mesh.position.copy(centre);
    root.add(mesh);
    fitMesh(root);
    const box = new Box3().setFromObject(root);
    const fitted = box.getSize(new Vector3());
    const largest = Math.max(size.x, size.y, size.z);
    expect(fitted.x).toBeCloseTo((2 * size.x) / largest, 6);
    expect(fitted.y).toBeCloseTo((2 * size.y) / largest, 6);
    expect(fitted.z).toBeCloseTo((2 * size.z) / largest, 6);
    const middle = box.getCenter(new Vector3());
    expect(middle.length()).toBeCloseTo(0, 6);
  });

  it('fits a root that is already moved and scaled', () => {
    const root = new Group();
    root.position.set(50, -20, 3);
    root.scale.setScalar(10);
    root.add(new Mesh(new BoxGeometry(1, 10, 1)));
    fitMesh(root);
    const box = new Box3().setFromObject(root);
    expect(box.getSize(new Vector3()).y).toBeCloseTo(2, 6);
    expect(box.getCenter(new Vector3()).length()).toBeCloseTo(0, 6);
  });
});
