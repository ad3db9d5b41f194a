'use strict';
// Picture paths and queue names: on Windows to the W export when the library
// has it, elsewhere (and with an older DLL) to the 8-bit one.
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const {test} = require('node:test');
const {nameCall} = require('../lib/names');
const {filePrinter, oneBitBmp, tempDir} = require('./helpers');

const nul = (text) => Buffer.from(`${text}\0`, 'utf8');

test('names go to the W export on Windows only', () => {
  const cases = [
    // platform, exports of the library, export asked, name -> [export called, argument] or the error
    ['win32', ['KVAD_BitMapW'], 'KVAD_BitMap', '标签 مرحبا.bmp', ['KVAD_BitMapW', '标签 مرحبا.bmp']],
    ['win32', ['DriverPortOpenW'], 'DriverPortOpen', 'Étiquettes 3F', ['DriverPortOpenW', 'Étiquettes 3F']],
    ['win32', ['DriverPortOpenW'], 'KVAD_BitMap', 'label.bmp', ['KVAD_BitMap', nul('label.bmp')]],
    // A DLL older than the W exports: ASCII only, as before.
    ['win32', [], 'KVAD_BitMap', 'C:\\labels\\label.bmp', ['KVAD_BitMap', nul('C:\\labels\\label.bmp')]],
    ['win32', [], 'KVAD_BitMap', '标签.bmp', /path "标签.bmp": only ASCII names can be passed on Windows/],
    ['win32', [], 'DriverPortOpen', 'Étiquettes', /name "Étiquettes": only ASCII names/],
    ['linux', ['KVAD_BitMapW'], 'KVAD_BitMap', '标签.bmp', ['KVAD_BitMap', nul('标签.bmp')]],
    ['linux', [], 'DriverPortOpen', 'Étiquettes', ['DriverPortOpen', nul('Étiquettes')]],
    // A NUL would end the name early, so no export gets it.
    ['win32', ['KVAD_BitMapW'], 'KVAD_BitMap', 'a.bmp\0.png', /path holds a NUL/],
    ['win32', [], 'KVAD_BitMap', 'a.bmp\0.png', /path holds a NUL/],
    ['linux', [], 'DriverPortOpen', 'queue\0', /name holds a NUL/],
  ];
  for (const [platform, exports, narrow, name, expected] of cases) {
    const library = Object.fromEntries(exports.map((e) => [e, () => 0]));
    const what = narrow === 'KVAD_BitMap' ? 'path' : 'name';
    const call = () => nameCall(narrow, name, what, {platform, library});
    const label = `${platform} ${exports} ${narrow} ${JSON.stringify(name)}`;
    if (expected instanceof RegExp) {
      assert.throws(call, (e) => e instanceof RangeError && expected.test(e.message), label);
    } else {
      assert.deepStrictEqual(call(), expected, label);
    }
  }
});

test('a picture whose name is not ASCII prints, and a NUL in a path is refused before any call', (t) => {
  const file = path.join(tempDir(t), '标签 مرحبا.bmp');
  fs.writeFileSync(file, oneBitBmp());
  const raster = Buffer.concat([Buffer.from('BITMAP 5,6,2,2,0\r\n'), Buffer.from([0x00, 0x3f, 0x7f, 0xff])]);
  const p = filePrinter(t);
  p.bitmap(5, 6, file);
  assert.deepStrictEqual(p.sent(), raster);
  assert.throws(() => p.bitmap(0, 0, `${file}\0.png`), RangeError);
  assert.throws(() => p.openQueue('queue\0'), RangeError);
  assert.deepStrictEqual(p.sent(), raster);   // nothing more went out, and the port is still open
  p.box(0, 0, 1, 1);
  assert.ok(p.sent().length > raster.length);
});
