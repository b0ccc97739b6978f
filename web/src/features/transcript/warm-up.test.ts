import { afterEach, expect, it, vi } from 'vitest';
import { createTextCorrector, createTranscriptionEnhancer, transcriptWarmUpSteps } from '.';

afterEach(() => vi.restoreAllMocks());

it('runs the clean-up without a line in the console, and a transcript after it comes out as before', () => {
  const cleaned = (text: string, language: string) => {
    const lines: string[] = [];
    const corrector = createTextCorrector((line) => lines.push(line));
    const result = createTranscriptionEnhancer((line) => lines.push(line)).enhanceTranscription(corrector.correctText(text, { language }), language);
    return { result, lines };
  };
  const cases = [
    ['please call the office tomorrow morning at ten', 'en'],
    ['ik heb het boek gelezen en het is goed', 'nl'],
  ];
  const before = cases.map(([text, language]) => cleaned(text, language));
  const consoleLines = vi.fn();
  for (const method of ['log', 'info', 'warn', 'error', 'debug'] as const) vi.spyOn(console, method).mockImplementation(consoleLines);

  const steps = transcriptWarmUpSteps();
  expect(steps.length).toBeGreaterThan(1);
  for (const step of steps) step();

  expect(consoleLines).not.toHaveBeenCalled();
  expect(cases.map(([text, language]) => cleaned(text, language))).toEqual(before);
  // It compiles every table of every language, twice: seconds on a loaded machine.
}, 60000);
