'use strict';
// The shipped TypeScript declarations name what the package exports.
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const {test} = require('node:test');
const {mozelabel} = require('./helpers');

const DTS = fs.readFileSync(path.join(__dirname, '..', 'index.d.ts'), 'utf8');

function declaredMembers(cls) {
  const body = new RegExp(`export class ${cls} extends \\w+ \\{([\\s\\S]*?)\\n\\}`).exec(DTS)[1];
  return [...body.matchAll(/^  (?:static |readonly |get |set )?(\w+)[(:?]/gm)].map((m) => m[1])
    .filter((name) => name !== 'constructor');
}

function ownMembers(cls) {
  const names = new Set(Object.getOwnPropertyNames(cls.prototype).filter((n) => n !== 'constructor' &&
    !n.startsWith('_')));
  for (const n of Object.getOwnPropertyNames(cls)) if (!['length', 'name', 'prototype'].includes(n)) names.add(n);
  return names;
}

test('each class declares its public methods', () => {
  for (const [name, cls, fields] of [['Printer', mozelabel.Printer, ['model']], ['Port', mozelabel.Port, []]]) {
    const declared = new Set(declaredMembers(name));
    assert.deepStrictEqual([...declared].sort(), [...ownMembers(cls), ...fields].sort(), name);
  }
});

test('each export is declared', () => {
  const constants = require('../lib/constants');
  const declared = new Set([...DTS.matchAll(/^export (?:class|function) (\w+)/gm)].map((m) => m[1]));
  const exported = Object.keys(mozelabel).filter((n) => !(n in constants));
  assert.deepStrictEqual(exported.filter((n) => !declared.has(n)), []);
  assert.deepStrictEqual([...declared].filter((n) => !(n in mozelabel)), []);
});

test('a TypeScript program compiles against the declarations, and wrong calls do not', () => {
  const tsc = require.resolve('typescript/bin/tsc');
  const result = require('node:child_process').spawnSync(process.execPath, [tsc, '--noEmit', '--strict',
    '--target', 'es2020', '--module', 'commonjs', '--types', 'node', path.join(__dirname, 'typescript', 'consumer.ts')],
  {encoding: 'utf8', cwd: path.join(__dirname, '..')});
  assert.strictEqual(result.status, 0, result.stdout + result.stderr);
});
