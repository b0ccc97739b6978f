// A transcription as the capture client gives it to the page.
export interface ClientTranscription {
  text: string;
  confidence: number;
  language: string;
  task?: string;
}

export interface CacheEntry<V> {
  key: string;
  value: V;
  timestamp: number;
  accessCount: number;
  lastAccessed: number;
}
