// What both text-chain benchmarks feed the chain: 50 trigger snippets, 50
// trained names and unpunctuated transcripts, as the bundled recogniser writes
// them, with trigger phrases and trained names among the words.

export const SNIPPETS = Array.from({ length: 50 }, (_, i) => `snippet${i}`);
export const snippetText = (i: number) => `Stored text number ${i}, with a line\nand more.`;
export const NAMES = Array.from({ length: 50 }, (_, i) => `Name${String.fromCharCode(97 + (i % 26))}${i}`);

const FILLER = (
  'so i think we should meet on monday in london and however the plan is good and that was nice ' +
  'i dont know if its fine but lets see what happens when we go to the office with the team '
).split(' ');

export function transcriptOf(count: number): string {
  const words: string[] = [];
  for (let i = 0; words.length < count; i++) {
    if (i % 25 === 5) words.push('trigger', SNIPPETS[i % 50]);
    else if (i % 30 === 7) words.push(NAMES[i % 50].toLowerCase());
    else words.push(FILLER[i % FILLER.length] || 'um');
  }
  return words.slice(0, count).join(' ');
}

export const median = (times: readonly number[]) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];
