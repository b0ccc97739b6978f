// Spoken trigger phrases: an activation word, white space and a keyword.
import { escapeRegExp } from '../../lib/text';

export const ACTIVATION_WORDS: readonly string[] = [
  'trigger',
  'plov',
  'activeer',
  'activeren',
  'oproep',
  'wissel',
  'verwissel',
  'auslöser',
  'auslösen',
  'aktivieren',
  'tausch',
  'austausch',
  'déclencher',
  'déclenche',
  'activer',
  'échange',
  'remplace',
  'activar',
  'disparar',
  'cambiar',
  'intercambiar',
  'attivare',
  'scambia',
  'sostituisci',
  'ativar',
  'trocar',
  'substituir',
  'вызвать',
  'トリガー',
  'プロフ',
  '触发',
  '交换',
  '觸發',
  '交換',
];

// One pattern for every activation word, tried in list order at each place.
// The keyword may hold hyphens but does not end in one.
const PHRASE = new RegExp(`(?<![A-Za-z0-9_])(?:${ACTIVATION_WORDS.map(escapeRegExp).join('|')})\\s+([A-Za-z0-9_-]*[A-Za-z0-9_])(?![A-Za-z0-9_])`, 'gi');

export interface SpokenPhrase {
  startIndex: number;
  endIndex: number;
  matchedText: string;
  // Lower-cased, without hyphens and underscores: the form looked up.
  keyword: string;
}

export function findPhrases(text: string): SpokenPhrase[] {
  const phrases: SpokenPhrase[] = [];
  PHRASE.lastIndex = 0;
  for (const match of text.matchAll(PHRASE)) {
    const startIndex = match.index ?? 0;
    phrases.push({
      startIndex,
      endIndex: startIndex + match[0].length,
      matchedText: match[0],
      keyword: match[1].toLowerCase().replace(/[-_]/g, ''),
    });
  }
  return phrases;
}
