// The text a failure shows: a command's failure is its message text already, a raised error
// gives its message, anything else its text form.
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
