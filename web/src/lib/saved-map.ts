// A change to a store's map that is kept only when the store could save it:
// on a failed save the map is put back as it was, so what the page uses is
// always what the next start will load. Records are replaced, never edited in
// place, so the shallow copy is enough to undo.
export function changeAndSave<K, V>(map: Map<K, V>, change: () => void, save: () => boolean): boolean {
  const before = [...map];
  change();
  if (save()) return true;
  map.clear();
  for (const [key, value] of before) map.set(key, value);
  return false;
}
