// A recording's bytes as the back-end commands take them (`audioData`: a list
// of numbers 0-255 in file order). A recording is stored and then transcribed,
// so its list is made once.
import { blobBytes } from '../../../lib/audio/blob-bytes';
import type { ByteList } from '../../../lib/bridge';

const lists = new WeakMap<Blob, Promise<ByteList>>();

export function audioDataOf(recording: Blob): Promise<ByteList> {
  let list = lists.get(recording);
  if (!list) {
    list = blobBytes(recording).then((bytes) => Array.from(bytes));
    lists.set(recording, list);
  }
  return list;
}
