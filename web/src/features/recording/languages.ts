// One entry of the capture client's language choice; only `enabled` changes.
export interface LanguagePreference {
  code: string;
  name: string;
  enabled: boolean;
}
