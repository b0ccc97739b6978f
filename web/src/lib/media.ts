// The web engine's microphone and recorder, as the capture client and the
// microphone list use them; a test hands in its own (lib/testing/fake-media).

export interface MediaTrackLike {
  enabled: boolean;
  readonly readyState: string; // "live" or "ended"
  stop(): void;
}

export interface MediaStreamLike {
  readonly active: boolean;
  getTracks(): MediaTrackLike[];
}

export interface RecorderLike {
  readonly state: string; // "inactive", "recording" or "paused"
  readonly mimeType: string;
  readonly stream: MediaStreamLike;
  ondataavailable: ((event: { data: Blob }) => void) | null;
  onstop: (() => void) | null;
  onerror: ((event: unknown) => void) | null;
  start(timeslice?: number): void;
  stop(): void;
}

export interface RecorderOptions {
  mimeType: string;
  audioBitsPerSecond: number;
}

export interface MediaDevice {
  deviceId: string;
  kind: string;
  label: string;
}

export interface MediaPlatform {
  getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStreamLike>;
  isTypeSupported(mimeType: string): boolean;
  createRecorder(stream: MediaStreamLike, options: RecorderOptions): RecorderLike;
  enumerateDevices(): Promise<MediaDevice[]>;
  // Calls the handler whenever the system's media devices change; the returned function stops that.
  onDeviceChange(handler: () => void): () => void;
}

// Every microphone stream the page records from: one channel of 16-bit speech
// at 16 kHz with the engine's voice clean-ups on, from the chosen device only.
export function streamConstraints(deviceId: string | null): MediaStreamConstraints {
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

// The recorder's formats in order of preference, and its bit rate.
export const RECORDER_MIME_TYPES = ['audio/webm;codecs=opus', 'audio/webm', 'audio/mp4', 'audio/ogg'];
export const AUDIO_BITS_PER_SECOND = 128000;

const missing = (what: string) => new Error(`${what} is not available in this window`);

export function browserMedia(): MediaPlatform {
  const devices = () => (typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined);
  const Recorder = () => (typeof MediaRecorder !== 'undefined' ? MediaRecorder : undefined);
  return {
    async getUserMedia(constraints) {
      const media = devices();
      if (!media?.getUserMedia) throw missing('getUserMedia');
      return media.getUserMedia(constraints);
    },
    isTypeSupported: (mimeType) => Recorder()?.isTypeSupported(mimeType) ?? false,
    createRecorder(stream, options) {
      const Ctor = Recorder();
      if (!Ctor) throw missing('MediaRecorder');
      return new Ctor(stream as MediaStream, options) as unknown as RecorderLike;
    },
    async enumerateDevices() {
      const media = devices();
      if (!media?.enumerateDevices) throw missing('enumerateDevices');
      return media.enumerateDevices();
    },
    onDeviceChange(handler) {
      const media = devices();
      if (!media?.addEventListener) return () => {};
      media.addEventListener('devicechange', handler);
      return () => media.removeEventListener('devicechange', handler);
    },
  };
}

export function stopTracks(stream: MediaStreamLike | undefined): void {
  for (const track of stream?.getTracks() ?? []) track.stop();
}

export function setTracksEnabled(stream: MediaStreamLike, enabled: boolean): void {
  for (const track of stream.getTracks()) track.enabled = enabled;
}

// A stream still delivering sound: open, and none of its tracks ended (a
// microphone unplugged or taken away ends them).
export function isLive(stream: MediaStreamLike): boolean {
  const tracks = stream.getTracks();
  return stream.active && tracks.length > 0 && tracks.every((t) => t.readyState === 'live');
}
