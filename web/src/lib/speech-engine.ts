// Which recogniser the speech runtime runs, as its health check reports it:
// the bundled offline engine (English only) or Whisper, when faster-whisper
// is installed into the runtime. Unknown until the check has answered.
export type SpeechEngine = 'bundled-english' | 'whisper' | 'unknown';

export function engineOfHealthReport(report: unknown): SpeechEngine {
  try {
    const parsed: unknown = JSON.parse(String(report));
    const engine = parsed as { status?: unknown; engine?: unknown } | null;
    if (engine?.status !== 'healthy') return 'unknown';
    return engine.engine === 'bundled-english' || engine.engine === 'whisper' ? engine.engine : 'unknown';
  } catch {
    return 'unknown';
  }
}

export const ENGINE_NAMES: Record<SpeechEngine, string> = {
  'bundled-english': 'Bundled offline English engine (pocketsphinx)',
  whisper: 'Whisper (faster-whisper, offline)',
  unknown: 'Not known (the speech runtime has not answered)',
};
