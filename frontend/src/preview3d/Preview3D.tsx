// The 3D view of the image stage: the mesh tool's mesh, or a lit primitive carrying the colour and
// normal textures. Loaded on first use as a script of its own.
import { useEffect, useRef, useState } from 'react';
import { previewServices } from './previewServices';
import { SHAPES, setUpPreview, type PreviewSetUp, type Shape } from './previewScene';
import './preview3d.css';

interface Preview3DProps {
  meshPath?: string;
  albedo?: string;
  normal?: string;
}

export default function Preview3D({ meshPath, albedo, normal }: Preview3DProps) {
  const [shape, setShape] = useState<Shape>('Sphere');
  const [error, setError] = useState('');
  const host = useRef<HTMLDivElement>(null);
  const setUp = useRef<PreviewSetUp | null>(null);
  // The set-up starts with the shape of the moment; later changes go to the live set-up. This
  // effect runs before the set-up's, so a new set-up sees the shape of its own render.
  const shapeNow = useRef(shape);
  useEffect(() => {
    shapeNow.current = shape;
    setUp.current?.setShape(shape);
  }, [shape]);

  useEffect(() => {
    const current = setUpPreview(
      host.current!,
      { meshPath, albedo, normal, shape: shapeNow.current },
      setError,
      previewServices,
    );
    setUp.current = current;
    return () => {
      current.tearDown();
      if (setUp.current === current) setUp.current = null;
    };
  }, [meshPath, albedo, normal]);

  return (
    <div className="preview-3d">
      <div className="preview-3d-canvas" aria-label="3D preview" ref={host} />
      {!meshPath && (
        <label className="preview-3d-shape">
          Preview mesh
          <select value={shape} onChange={(event) => setShape(event.target.value as Shape)}>
            {SHAPES.map((name) => (
              <option key={name} value={name}>
                {name}
              </option>
            ))}
          </select>
        </label>
      )}
      {error && (
        <p className="preview-3d-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
