import { Icons, type IconName } from './icons';

interface IconProps {
  name: IconName;
  size?: number;
}

// An icon as a square image; decorative, so its alternative text is empty and it cannot be dragged.
export function Icon({ name, size = 20 }: IconProps) {
  return (
    <img className="icon" src={Icons[name]} alt="" draggable={false} width={size} height={size} />
  );
}
