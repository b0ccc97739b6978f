// Text triggers: the store (which also holds the personal corrections), the
// spoken phrases and voice commands, and the trigger files and backups.
export { createTriggerStore, type TriggerStore, type TriggerStoreDeps } from './trigger-store';
export { TRIGGER_CATEGORIES, type ScoredTriggerMatch, type Trigger, type TriggerMatch } from './types';
export type { VoiceCommand } from './voice-commands';
export { createTriggerFiles, type TriggerExporter, type TriggerFiles } from './files/trigger-files';
export type { ExportResult, ImportResult, TriggerFileService } from './files/trigger-file-service';
export type { TriggerExportFile } from './files/export-format';
export { TriggersTab, type TriggersTabProps, type TriggerRow } from './components/TriggersTab';
export { TriggerVoiceTraining } from './components/TriggerVoiceTraining';
