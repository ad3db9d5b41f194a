'use strict';
// Where the library is looked for, and what a failed lookup says.
const assert = require('node:assert');
const path = require('node:path');
const {test} = require('node:test');
const {mozelabel, LIBRARY} = require('./helpers');

test('candidates in order', () => {
  const pkg = '/opt/app/node_modules/mozelabel';
  const cases = [
    [['/x/lib.so', {env: {MOZELABEL_LIBRARY: '/y'}}], ['/x/lib.so']],
    [[undefined, {env: {MOZELABEL_LIBRARY: '/y/libmozelabel.so.1'}}], ['/y/libmozelabel.so.1']],
    [[undefined, {env: {}, platform: 'linux', arch: 'x64', packageDir: pkg}],
      [`${pkg}/native/linux-x64/libmozelabel.so.1`, 'libmozelabel.so.1']],
    [[undefined, {env: {}, platform: 'linux', arch: 'arm64', packageDir: pkg}], ['libmozelabel.so.1']],
    [[undefined, {env: {}, platform: 'win32', arch: 'ia32', packageDir: 'C:\\app\\mozelabel'}],
      ['C:\\app\\mozelabel\\native\\win32-ia32\\mozelabel.dll', 'mozelabel.dll']],
    [[undefined, {env: {}, platform: 'win32', arch: 'x64', packageDir: 'C:\\app\\mozelabel'}],
      ['C:\\app\\mozelabel\\native\\win32-x64\\mozelabel.dll', 'mozelabel.dll']],
    // An Electron application's copy, packed in app.asar and unpacked beside it.
    [[undefined, {env: {}, platform: 'win32', arch: 'x64',
      packageDir: 'C:\\Shop\\resources\\app.asar\\node_modules\\mozelabel'}],
    ['C:\\Shop\\resources\\app.asar.unpacked\\node_modules\\mozelabel\\native\\win32-x64\\mozelabel.dll',
      'mozelabel.dll']],
    [[undefined, {env: {}, platform: 'linux', arch: 'x64', packageDir: '/opt/shop/resources/app.asar/node_modules/mozelabel'}],
      ['/opt/shop/resources/app.asar.unpacked/node_modules/mozelabel/native/linux-x64/libmozelabel.so.1',
        'libmozelabel.so.1']],
  ];
  for (const [args, expected] of cases) assert.deepStrictEqual(mozelabel.libraryCandidates(...args), expected);
});

test('a failed lookup lists what it tried and why', () => {
  const missing = path.join(__dirname, 'no-such-library.so');
  assert.throws(() => mozelabel.loadLibrary(missing), (e) => e instanceof mozelabel.LibraryNotFoundError &&
    e.message.includes(`${missing}: no such file`) && e.message.includes('MOZELABEL_LIBRARY') &&
    e.tried.length === 1);
  const notOurs = require('node:child_process').execFileSync('gcc', ['-print-file-name=libm.so.6'],
    {encoding: 'utf8'}).trim();
  assert.throws(() => mozelabel.loadLibrary(notOurs), (e) => e instanceof mozelabel.LibraryNotFoundError &&
    e.tried[0][1].includes('not the mozelabel library'));
  assert.strictEqual(mozelabel.libraryPath(), LIBRARY);   // the loaded one stays
  assert.strictEqual(mozelabel.loadLibrary(), LIBRARY);
});
