// The demonstration of the main job: the program hears a spoken sentence on
// its (fake) microphone while the hotkey is held, and the words arrive in a
// text window of another program. Without an X display it starts its own
// (Xvfb). Usage: node scripts/lib/demo.mjs [SCREENSHOT.png] [SENTENCE...]
import { resolve } from 'node:path';
import { startXvfb, run } from '../../tests/e2e/lib/xserver.mjs';
import { makeHome } from '../../tests/e2e/lib/app.mjs';
import { dictate, startDictationSetup } from '../../tests/e2e/lib/dictation.mjs';

const [shotArg, ...words] = process.argv.slice(2);
const screenshot = resolve(shotArg || 'dorvalint-demo.png');
const sentence = words.length > 0 ? words.join(' ') : 'please call me back tomorrow';

const own = !process.env.DISPLAY;
const x = own ? await startXvfb({ width: 1920, height: 1080 }) : { display: process.env.DISPLAY, stop: async () => {} };
console.log(own ? `Started a virtual X display ${x.display}` : `Using the X display ${x.display}`);
const home = makeHome();
let setup;
let status = 0;
try {
  console.log('Starting Dorvalint with a spoken sentence on its microphone...');
  setup = await startDictationSetup(x, home);
  console.log(`Holding Ctrl+Alt+V while it hears: "${sentence}"`);
  const result = await dictate(setup, x, sentence);
  await run('import', ['-window', 'root', screenshot], x.display);
  console.log(`Arrived in the text window (${Math.round(result.arrivedMs)} ms after the release): "${result.text}"`);
  console.log(`Recording indicator shown while recording: ${result.popupsWhileRecording > 0 ? 'yes' : 'no'}; `
    + `left after: ${result.popupsAfter > 0 ? 'yes' : 'no'}; operation closed: ${result.closed ? 'yes' : 'no'}`);
  console.log(`Screenshot: ${screenshot}`);
  if (!result.text.trim()) status = 1;
} catch (failure) {
  console.error(`The demonstration failed: ${failure?.message ?? failure}`);
  if (setup) console.error(setup.app.output().split('\n').slice(-30).join('\n'));
  status = 1;
} finally {
  await setup?.app.stop();
  setup?.editor.stop();
  home.remove();
  await x.stop();
}
process.exit(status);
