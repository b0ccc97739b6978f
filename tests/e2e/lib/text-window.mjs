// A text window of another X client (Tk's wish) that takes the keyboard
// focus and reports its whole text on every change, one JSON line each.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const SCRIPT = `
fconfigure stdout -encoding utf-8
wm title . "Dorvalint test editor"
wm geometry . GEOMETRY
text .t -width 80 -height 10 -font {DejaVuSans 12}
pack .t -fill both -expand 1
proc report {} {
  set text [.t get 1.0 end-1c]
  set text [string map {\\\\ \\\\\\\\ \\" \\\\\\" \\n \\\\n \\t \\\\t} $text]
  puts "{\\"text\\":\\"$text\\"}"
  flush stdout
  .t edit modified 0
}
bind .t <<Modified>> report
proc clear {} { .t delete 1.0 end }
fileevent stdin readable {
  if {[gets stdin line] < 0} { exit }
  if {$line eq "clear"} { clear }
  if {$line eq "focus"} { focus -force .t }
}
after 200 { focus -force .t; puts {{"ready":true}}; flush stdout }
`;

export async function startTextWindow(display, { geometry = '700x220+40+40' } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'dorvalint-editor-'));
  const script = join(folder, 'editor.tcl');
  writeFileSync(script, SCRIPT.replace('GEOMETRY', geometry));
  const child = spawn('wish', [script], { env: { ...process.env, DISPLAY: display }, stdio: ['pipe', 'pipe', 'inherit'] });
  child.on('exit', () => rmSync(folder, { recursive: true, force: true }));
  let text = '';
  let changes = 0;
  const waiters = [];
  let rest = '';
  const ready = new Promise((resolve, reject) => {
    child.on('exit', (code) => reject(new Error(`wish exited with ${code}`)));
    child.stdout.on('data', (chunk) => {
      rest += chunk.toString();
      const lines = rest.split('\n');
      rest = lines.pop();
      for (const line of lines) {
        let message;
        try {
          message = JSON.parse(line);
        } catch {
          continue;
        }
        if (message.ready) resolve();
        if (typeof message.text === 'string') {
          text = message.text;
          changes++;
          for (const w of waiters.splice(0)) w();
        }
      }
    });
  });
  await ready;
  return {
    text: () => text,
    changes: () => changes,
    clear() {
      child.stdin.write('clear\n');
    },
    focus() {
      child.stdin.write('focus\n');
    },
    // Resolves once the text holds something (or after `timeoutMs` with what it holds).
    async waitForText(check = (t) => t.trim().length > 0, timeoutMs = 20000) {
      const deadline = Date.now() + timeoutMs;
      while (!check(text) && Date.now() < deadline) {
        await new Promise((resolve) => {
          const timer = setTimeout(resolve, Math.max(0, deadline - Date.now()));
          waiters.push(() => {
            clearTimeout(timer);
            resolve();
          });
        });
      }
      return text;
    },
    stop() {
      child.kill('SIGKILL');
    },
  };
}
