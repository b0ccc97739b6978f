// A microphone and recorder for tests: streams with tracks that can end,
// recorders that deliver what the test has "spoken" when they stop, and a
// device list with change notifications.
import type { MediaDevice, MediaPlatform, MediaStreamLike, MediaTrackLike, RecorderLike, RecorderOptions } from '../media';

export class FakeTrack implements MediaTrackLike {
  enabled = true;
  readyState = 'live';
  stop() {
    this.readyState = 'ended';
  }
}

export class FakeStream implements MediaStreamLike {
  readonly tracks = [new FakeTrack()];
  constructor(
    readonly deviceId: string | undefined,
    readonly openedAt: number,
  ) {}
  get active() {
    return this.tracks.some((t) => t.readyState === 'live');
  }
  getTracks() {
    return this.tracks;
  }
  // The device went away: its tracks end by themselves.
  end() {
    for (const t of this.tracks) t.stop();
  }
}

export class FakeRecorder implements RecorderLike {
  state = 'inactive';
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  onerror: ((event: unknown) => void) | null = null;
  startedWithSlice: number | undefined;
  // What the microphone heard between start and stop, read at stop.
  soundWhileRecording: () => Blob[] = () => [];
  constructor(
    readonly stream: FakeStream,
    readonly options: RecorderOptions,
  ) {}
  get mimeType() {
    return this.options.mimeType;
  }
  start(timeslice?: number) {
    if (this.state !== 'inactive') throw new Error('InvalidStateError: already started');
    this.state = 'recording';
    this.startedWithSlice = timeslice;
  }
  stop() {
    if (this.state === 'inactive') return;
    this.state = 'inactive';
    const blocks = this.soundWhileRecording();
    // A real recorder reports its data and its stop after the call returns.
    queueMicrotask(() => {
      for (const data of blocks) this.ondataavailable?.({ data });
      this.onstop?.();
    });
  }
  // The recorder breaks down while recording.
  fail(message: string) {
    this.state = 'inactive';
    queueMicrotask(() => this.onerror?.({ error: new Error(message) }));
  }
}

export interface FakeMedia {
  platform: MediaPlatform;
  streams: FakeStream[];
  recorders: FakeRecorder[];
  constraints: MediaStreamConstraints[];
  devices: MediaDevice[];
  supported: string[];
  // What every recorder delivers at its stop (one block each); none = no data.
  sound: Blob[];
  // Each take ends with a block of its own number, so no two recordings are
  // the same bytes (as no two spoken ones are).
  uniqueTakes: boolean;
  // The next getUserMedia calls fail with this error while it is set.
  failure: Error | undefined;
  // A microphone slow to open: getUserMedia calls from now on wait until the
  // returned function is called, then open (or fail) in the order asked; given
  // a count, only that many of the oldest open, and the rest keep waiting.
  holdStreams(): (count?: number) => void;
  openStreams(): FakeStream[];
  changeDevices(devices: MediaDevice[]): void;
}

export const speech = (text = 'spoken words', type = 'audio/webm;codecs=opus') => new Blob([text], { type });

export function domError(name: string, message = name): Error {
  const error = new Error(message);
  error.name = name;
  return error;
}

export function fakeMedia(now: () => number = Date.now): FakeMedia {
  const deviceHandlers = new Set<() => void>();
  let takes = 0;
  let held: (() => void)[] | undefined;
  const media: FakeMedia = {
    streams: [],
    recorders: [],
    constraints: [],
    devices: [
      { deviceId: 'default', kind: 'audioinput', label: 'Default' },
      { deviceId: 'usb-1', kind: 'audioinput', label: 'USB Microphone' },
    ],
    supported: ['audio/webm;codecs=opus', 'audio/webm'],
    sound: [speech()],
    uniqueTakes: true,
    failure: undefined,
    openStreams: () => media.streams.filter((s) => s.active),
    holdStreams() {
      const waiting: (() => void)[] = [];
      held = waiting;
      return (count?: number) => {
        if (count === undefined && held === waiting) held = undefined;
        for (const open of waiting.splice(0, count ?? waiting.length)) open();
      };
    },
    changeDevices(devices) {
      media.devices = devices;
      for (const handler of [...deviceHandlers]) handler();
    },
    platform: {
      async getUserMedia(constraints) {
        media.constraints.push(constraints);
        const waiting = held;
        if (waiting) await new Promise<void>((open) => waiting.push(open));
        if (media.failure) throw media.failure;
        const audio = constraints.audio as MediaTrackConstraints;
        const exact = (audio?.deviceId as ConstrainDOMStringParameters | undefined)?.exact as string | undefined;
        const stream = new FakeStream(exact, now());
        media.streams.push(stream);
        return stream;
      },
      isTypeSupported: (type) => media.supported.includes(type),
      createRecorder(stream, options) {
        const recorder = new FakeRecorder(stream as FakeStream, options);
        recorder.soundWhileRecording = () => {
          if (media.sound.length === 0) return [];
          return media.uniqueTakes ? [...media.sound, new Blob([`#${++takes}`])] : [...media.sound];
        };
        media.recorders.push(recorder);
        return recorder;
      },
      async enumerateDevices() {
        if (media.failure) throw media.failure;
        return media.devices.map((d) => ({ ...d }));
      },
      onDeviceChange(handler) {
        deviceHandlers.add(handler);
        return () => deviceHandlers.delete(handler);
      },
    },
  };
  return media;
}
