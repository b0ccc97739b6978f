// A recording's bytes as the back-end commands take them (`audioData`: a list
// of numbers 0-255 in file order). A recording is stored and then transcribed,
// so its list is made once, in one preallocated loop (several times faster
// than Array.from on a recording's length).
import { blobBytes } from '../../../lib/audio/blob-bytes';
import type { ByteList } from '../../../lib/bridge';

const lists = new WeakMap<Blob, Promise<ByteList>>();

function byteListOf(bytes: Uint8Array): ByteList {
  const list = new Array<number>(bytes.length);
  for (let i = 0; i < bytes.length; i++) list[i] = bytes[i];
  return list;
}

export function audioDataOf(recording: Blob): Promise<ByteList> {
  let list = lists.get(recording);
  if (!list) {
    list = blobBytes(recording).then(byteListOf);
    lists.set(recording, list);
  }
  return list;
}
