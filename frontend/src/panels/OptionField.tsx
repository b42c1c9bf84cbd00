// One option's control: a checkbox row, a drop-down, or a number box with its slider.
import { useId, useState, type CSSProperties, type KeyboardEvent } from 'react';
import type { FieldDefinition } from '../tools/catalogue';
import './panels.css';

export const INVALID_NUMBER = 'Enter a valid number.';

interface OptionFieldProps {
  field: FieldDefinition;
  value: unknown;
  onChange(value: unknown): void;
}

type NumberRule = Pick<FieldDefinition, 'min' | 'max' | 'step'>;

// Six decimals, away from binary noise such as 0.30000000000000004. Numbers this large carry no
// decimals to round, and scaling them would overflow.
function round6(value: number): number {
  if (Math.abs(value) >= 1e15) return value;
  return Math.round(value * 1e6) / 1e6 + 0; // + 0 turns -0 into 0
}

// The number a typed text commits to, or null when the text is blank or not a finite number.
// The number is clamped to the bounds (a missing bound does not limit) and snapped to the step
// grid that starts at `min` (at 0 without one; step 1 without one). A maximum off the grid is
// never exceeded: the snap then falls to the grid point below it.
export function commitNumber(text: string, rule: NumberRule): number | null {
  if (text.trim() === '') return null;
  const typed = Number(text);
  if (!Number.isFinite(typed)) return null;
  const { min, max } = rule;
  const step = rule.step !== undefined && rule.step > 0 ? rule.step : 1;
  let clamped = typed;
  if (min !== undefined && clamped < min) clamped = min;
  if (max !== undefined && clamped > max) clamped = max;
  const base = min ?? 0;
  const steps = Math.round((clamped - base) / step);
  let snapped = round6(base + steps * step);
  if (max !== undefined && snapped > max) snapped = round6(base + (steps - 1) * step);
  if (min !== undefined && snapped < min) snapped = min;
  return snapped;
}

// How far the slider's filled part reaches, as a CSS percentage.
function sliderFill(value: number, min: number, max: number): string {
  if (!(max > min) || !Number.isFinite(value)) return '0%';
  const share = Math.min(1, Math.max(0, (value - min) / (max - min)));
  return `${round6(share * 100)}%`;
}

function numberText(value: unknown): string {
  const numeric = typeof value === 'number' ? value : Number(value);
  return value === undefined || value === null || !Number.isFinite(numeric) ? '' : String(numeric);
}

function NumberField({ field, value, onChange }: OptionFieldProps) {
  const id = useId();
  const shown = numberText(value);
  const [text, setText] = useState(shown);
  const [invalid, setInvalid] = useState(false);
  // Typed since the last commit: leaving the box after Enter, or without typing, commits nothing.
  const [edited, setEdited] = useState(false);

  // The edit text follows the value whenever the value changes, and that clears any error.
  const [followed, setFollowed] = useState(shown);
  if (followed !== shown) {
    setFollowed(shown);
    setText(shown);
    setInvalid(false);
    setEdited(false);
  }

  const commit = () => {
    if (!edited) return;
    const next = commitNumber(text, field);
    if (next === null) {
      setInvalid(true);
      return;
    }
    setEdited(false);
    setInvalid(false);
    setText(String(next));
    if (next !== value) onChange(next);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      commit();
    }
  };

  const { min, max } = field;
  const hasSlider = min !== undefined && max !== undefined;
  const numeric = Number(value);
  const sliderValue = Number.isFinite(numeric) ? numeric : (min ?? 0);

  return (
    <div className="numeric-field">
      <div className="numeric-head">
        <label htmlFor={id}>{field.label}</label>
        <input
          id={id}
          type="text"
          inputMode="decimal"
          autoComplete="off"
          spellCheck={false}
          value={text}
          aria-invalid={invalid || undefined}
          aria-describedby={invalid ? `${id}-error` : undefined}
          onChange={(event) => {
            setEdited(true);
            setText(event.target.value);
          }}
          onBlur={commit}
          onKeyDown={onKeyDown}
        />
      </div>
      {hasSlider && (
        <input
          type="range"
          className="slider"
          min={min}
          max={max}
          step={field.step ?? 1}
          value={sliderValue}
          aria-label={`${field.label} slider`}
          style={{ '--fill': sliderFill(sliderValue, min, max) } as CSSProperties}
          onChange={(event) => onChange(Number(event.target.value))}
        />
      )}
      {invalid && (
        <p className="field-error" id={`${id}-error`} role="alert">
          {INVALID_NUMBER}
        </p>
      )}
    </div>
  );
}

export default function OptionField({ field, value, onChange }: OptionFieldProps) {
  const id = useId();
  switch (field.kind) {
    case 'boolean':
      return (
        <label className="toggle-row">
          <input
            type="checkbox"
            checked={Boolean(value)}
            onChange={(event) => onChange(event.target.checked)}
          />
          <span>{field.label}</span>
        </label>
      );
    case 'select': {
      const choices = field.choices ?? [];
      return (
        <div className="field">
          <label htmlFor={id}>{field.label}</label>
          <select
            id={id}
            value={value === undefined || value === null ? '' : String(value)}
            onChange={(event) => {
              const text = event.target.value;
              const choice = choices.find((candidate) => String(candidate.value) === text);
              onChange(choice ? choice.value : text);
            }}
          >
            {choices.map((choice) => (
              <option key={String(choice.value)} value={String(choice.value)}>
                {choice.label}
              </option>
            ))}
          </select>
        </div>
      );
    }
    case 'number':
      return <NumberField field={field} value={value} onChange={onChange} />;
    default:
      return (
        <div className="field">
          <label htmlFor={id}>{(field as FieldDefinition).label}</label>
          <input
            id={id}
            type="text"
            value={value === undefined || value === null ? '' : String(value)}
            onChange={(event) => onChange(event.target.value)}
          />
        </div>
      );
  }
}
