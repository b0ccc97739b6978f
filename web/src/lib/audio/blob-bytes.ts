// A recording's bytes, read once: the hash of the caches, the store for the
// back end and the transcription request all need them, and every read of a
// blob is a trip to the engine's blob storage.
const read = new WeakMap<Blob, Promise<Uint8Array>>();

export function blobBytes(blob: Blob): Promise<Uint8Array> {
  let bytes = read.get(blob);
  if (!bytes) {
    bytes = blob.arrayBuffer().then((buffer) => new Uint8Array(buffer));
    read.set(blob, bytes);
    // A failed read is tried again by the next caller.
    bytes.catch(() => read.delete(blob));
  }
  return bytes;
}
