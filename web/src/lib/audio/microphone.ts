// The microphone as the page's views open it, behind a small interface so
// that tests can hand in their own streams, analysers and recorders.

// Every stream the page opens asks for this: one channel of 16-bit speech at
// 16 kHz with the engine's voice clean-ups on, from the chosen device only.
export function microphoneConstraints(deviceId?: string | null): MediaStreamConstraints {
  return {
    audio: {
      echoCancellation: true,
      noiseSuppression: true,
      autoGainControl: true,
      channelCount: 1,
      sampleRate: 16000,
      sampleSize: 16,
      ...(deviceId ? { deviceId: { exact: deviceId } } : {}),
    },
  };
}

export const RECORDER_TYPES = ['audio/webm;codecs=opus', 'audio/webm', 'audio/mp4', 'audio/ogg'] as const;
export const RECORDER_BITS_PER_SECOND = 128000;

export interface Analyser {
  // Fills the array with the current frequency magnitudes (0-255).
  getByteFrequencyData(into: Uint8Array): void;
  readonly frequencyBinCount: number;
}

export interface RecorderLike {
  readonly state: 'inactive' | 'recording' | 'paused';
  readonly mimeType: string;
  ondataavailable: ((event: { data: Blob }) => void) | null;
  onstop: (() => void) | null;
  start(): void;
  stop(): void;
}

export interface MediaPlatform {
  getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStream>;
  // An analyser on the stream (transform size 256) and a way to close it.
  analyse(stream: MediaStream): { analyser: Analyser; close(): void };
  isTypeSupported(type: string): boolean;
  createRecorder(stream: MediaStream, options: { mimeType: string; audioBitsPerSecond: number }): RecorderLike;
}

export function browserMediaPlatform(): MediaPlatform {
  return {
    getUserMedia: (constraints) => {
      if (!navigator.mediaDevices?.getUserMedia) return Promise.reject(new Error('No microphone access in this window'));
      return navigator.mediaDevices.getUserMedia(constraints);
    },
    analyse(stream) {
      const context = new AudioContext();
      const analyser = context.createAnalyser();
      analyser.fftSize = 256;
      context.createMediaStreamSource(stream).connect(analyser);
      return { analyser, close: () => { void context.close().catch(() => {}); } };
    },
    isTypeSupported: (type) => typeof MediaRecorder !== 'undefined' && MediaRecorder.isTypeSupported(type),
    createRecorder: (stream, options) => new MediaRecorder(stream, options) as unknown as RecorderLike,
  };
}

export function stopTracks(stream: MediaStream | undefined): void {
  for (const track of stream?.getTracks() ?? []) track.stop();
}
