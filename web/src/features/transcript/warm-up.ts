// The clean-up's patterns cost most on their first runs, not when they are
// made: the engine compiles a pattern when it first runs it, and again, to
// machine code, on its second run. These steps run every table of both
// stages and the grammar check twice over sample text ahead of the first
// transcript, English first, one language to a step so that each fits one of
// the page's quiet moments; they log nothing and change no state.
import { applyGeneralCorrections, applyLanguageSpecificCorrections, formatSentences } from './correction/text-corrector';
import { createTranscriptionEnhancer } from './enhancer/enhancer';
import { runGrammarRules } from './enhancer/grammar-corrector';

const SAMPLES: Record<string, string> = {
  en: 'we will meet at the office tomorrow morning and then i think its fine, dont you',
  nl: 'ik heb het boek gelezen en dat is goed, maar het is nog niet klaar',
};
const sample = (language: string) => SAMPLES[language] ?? SAMPLES.en;
const RUNS = 2;

function repeat(run: () => void): () => void {
  return () => {
    for (let i = 0; i < RUNS; i++) run();
  };
}

export function transcriptWarmUpSteps(): Array<() => void> {
  const enhancer = createTranscriptionEnhancer(() => {});
  const correct = (language: string) =>
    repeat(() => {
      formatSentences(applyGeneralCorrections(applyLanguageSpecificCorrections(sample(language), language)));
    });
  const enhance = (language: string) => repeat(() => enhancer.enhanceTranscription(sample(language), language));
  // Every language with tables of its own; the enhancer has paths for
  // English, Dutch and any other language ("de" takes that one).
  return [
    correct('en'),
    enhance('en'),
    repeat(() => runGrammarRules(sample('en'))),
    correct('nl'),
    enhance('nl'),
    correct('de'),
    enhance('de'),
    correct('fr'),
    correct('es'),
  ];
}
