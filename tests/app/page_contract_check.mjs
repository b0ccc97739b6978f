// Compares the page's tables of back-end commands (web/src/lib/bridge/commands.ts)
// and events (web/src/lib/bridge/events.ts) with what the back end itself
// holds, both ways. The back end's side comes from the program given as the
// argument, which prints it as JSON.
//   node tests/app/page_contract_check.mjs build/tests/app/page_contract_dump
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import ts from 'typescript';

const ROOT = resolve(new URL('../..', import.meta.url).pathname);
const BRIDGE = resolve(ROOT, 'web/src/lib/bridge');

function parse(file) {
  return ts.createSourceFile(file, readFileSync(file, 'utf8'), ts.ScriptTarget.Latest, true);
}

function interfaceMembers(source, name) {
  let found;
  source.forEachChild((node) => {
    if (ts.isInterfaceDeclaration(node) && node.name.text === name) found = node.members;
  });
  if (!found) throw new Error(`${source.fileName} has no interface ${name}`);
  return found.filter(ts.isPropertySignature);
}

function propertyName(member) {
  return ts.isStringLiteral(member.name) ? member.name.text : member.name.getText();
}

// The keys of a command's argument object: a type literal lists them, the
// alias for none (NoArgs) has none.
function argumentKeys(member) {
  const command = member.type;
  if (!command || !ts.isTypeReferenceNode(command) || command.typeName.getText() !== 'Command') {
    throw new Error(`${propertyName(member)}: its type is not Command<Args, Result>`);
  }
  const args = command.typeArguments[0];
  if (ts.isTypeLiteralNode(args)) return args.members.filter(ts.isPropertySignature).map(propertyName);
  if (ts.isTypeReferenceNode(args) && args.typeName.getText() === 'NoArgs') return [];
  throw new Error(`${propertyName(member)}: its arguments are neither an object type nor NoArgs`);
}

export function pageContract() {
  const commands = {};
  for (const member of interfaceMembers(parse(resolve(BRIDGE, 'commands.ts')), 'BackendCommands')) {
    commands[propertyName(member)] = argumentKeys(member);
  }
  const events = interfaceMembers(parse(resolve(BRIDGE, 'events.ts')), 'BackendEvents').map(propertyName);
  return { commands, events };
}

// Every difference between the two sides, as lines a person can act on.
export function differences(backEnd, page) {
  const lines = [];
  const sorted = (list) => [...list].sort();
  for (const name of Object.keys(backEnd.commands)) {
    if (!(name in page.commands)) {
      lines.push(`command "${name}" is in the back end but not in the page's table`);
    } else if (JSON.stringify(sorted(backEnd.commands[name])) !== JSON.stringify(sorted(page.commands[name]))) {
      lines.push(`command "${name}" takes [${backEnd.commands[name]}] in the back end but [${page.commands[name]}] in the page's table`);
    }
  }
  for (const name of Object.keys(page.commands)) {
    if (!(name in backEnd.commands)) lines.push(`command "${name}" is in the page's table but not in the back end`);
  }
  for (const name of backEnd.events) {
    if (!page.events.includes(name)) lines.push(`event "${name}" is sent by the back end but not in the page's table`);
  }
  for (const name of page.events) {
    if (!backEnd.events.includes(name)) lines.push(`event "${name}" is in the page's table but not sent by the back end`);
  }
  return lines;
}

if (process.argv[1] === new URL(import.meta.url).pathname) {
  const dump = process.argv[2];
  if (!dump) {
    console.error('usage: node page_contract_check.mjs <page_contract_dump program>');
    process.exit(2);
  }
  const backEnd = JSON.parse(execFileSync(dump, { encoding: 'utf8' }));
  const page = pageContract();
  const found = differences(backEnd, page);
  for (const line of found) console.error(`✗ ${line}`);
  const commandCount = Object.keys(backEnd.commands).length;
  if (found.length > 0) {
    console.error(`The page and the back end disagree in ${found.length} place(s).`);
    process.exit(1);
  }
  console.log(`The page and the back end agree on ${commandCount} commands and ${backEnd.events.length} events.`);
}
