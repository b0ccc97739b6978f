// Ids of hotkey operations and of result listeners.
export function randomBase36(length: number, random: () => number = Math.random): string {
  return random()
    .toString(36)
    .slice(2, 2 + length);
}

export const operationId = (now: number, random?: () => number) => `op_${now}_${randomBase36(9, random)}`;
export const callbackId = (source: string, now: number, random?: () => number) => `cb_${source}_${now}_${randomBase36(6, random)}`;
