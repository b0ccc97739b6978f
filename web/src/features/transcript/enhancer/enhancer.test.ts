import { describe, expect, it } from 'vitest';
import { createTranscriptionEnhancer } from './enhancer';

const { enhanceTranscription } = createTranscriptionEnhancer(() => {});

describe('enhanceTranscription, English and other languages', () => {
  it.each([
    ['In fact we did it', 'In fact, we did it.'],
    ['However we left', 'However, we left.'],
    ['we stayed. however we left', 'We stayed. However, we left.'],
    ['i think this is good and that was nice', 'I think this is good, and that was nice.'],
    ['we went to London and they went to Paris', 'We went to London and they went to Paris.'],
    ['e.g. this', 'E.g. this.'],
    ['we like Paris and London a lot', 'We like Paris and London a lot.'],
    ["i'm in new york on monday", "I'm in New York on Monday."],
    ['um i will march in august', 'I will march in August.'],
    ['it is in an hour', 'It is in an hour.'],
    ['add an apple in the natural way', 'Add an apple in the natural way.'],
    ['he lets me go', 'He lets me go.'],
    ['lets see if i cant do it', "Let's see if I can't do it."],
    ['the 4th transcription tool works', 'The voice transcription tool works.'],
    ['hello , world !! ok..', 'Hello, world! Ok.'],
    ['wait,what', 'Wait, what.'],
  ])('%j gives %j', (input, expected) => {
    expect(enhanceTranscription(input, 'en')).toBe(expected);
  });

  it('uses the tables for other languages for German, French and Spanish', () => {
    expect(enhanceTranscription('ich bin in paris', 'de')).toBe('Ich bin in Paris.');
    expect(enhanceTranscription('je suis à paris', 'fr')).toBe('Je suis à Paris.');
  });

  it.each([[''], ['   '], ['\n\t']])('returns the empty or blank text %j unchanged', (input) => {
    expect(enhanceTranscription(input, 'en')).toBe(input);
  });

  it('logs each step that changed the text and the result', () => {
    const lines: string[] = [];
    createTranscriptionEnhancer((line) => lines.push(line)).enhanceTranscription('um hello', 'en');
    expect(lines).toEqual([
      '🔧 Enhancing transcription: "um hello"',
      '  📝 After word corrections: "hello"',
      '  📝 After capitalization: "Hello"',
      '  📝 After periods: "Hello."',
      '✅ Enhanced result: "Hello."',
    ]);
  });
});

describe('enhanceTranscription, Dutch', () => {
  it.each([
    ['ik ga naar Amsterdam, Rotterdam en Utrecht', 'Ik ga naar Amsterdam, Rotterdam en Utrecht.'],
    ['we gaan op tijd naar de weg', 'We gaan op tijd naar de weg.'],
    ['een test', 'Een test.'],
    ['25.000 euro', 'Vijfentwintigduizend euro.'],
    ['Ik heb een iPhone', 'Ik heb een iphone.'],
    ['Ik heb Het boek. De man Is Hier', 'Ik heb het boek. De man is Hier.'],
    ['wij gaan naar het trein station in den haag', 'Wij gaan naar het treinstation in Den Haag.'],
    ['we zien, Dat is goed', 'We zien, dat is goed.'],
    ['op Maandag in Mei', 'Op maandag in mei.'],
    ['doe de deur toe, ik word moe', 'Doe de deur toe, ik word moe.'],
    ['ah, de tol is erkend', 'Ah, de tol is erkend.'],
    ['dank je wel voor de de hulp', 'Dankjewel voor de hulp.'],
  ])('%j gives %j', (input, expected) => {
    expect(enhanceTranscription(input, 'nl')).toBe(expected);
  });
});
