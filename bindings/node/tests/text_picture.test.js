'use strict';
// textPicture(): its options reach the C function in their places, the text
// always as UTF-8, and a missing font is an error.
const assert = require('node:assert');
const {test} = require('node:test');
const native = require('../lib/native');
const {mozelabel, filePrinter} = require('./helpers');
const {ResultCode, Rotation, TextStyle} = mozelabel;

const DEJAVU = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';
const c = (text) => Buffer.concat([Buffer.from(text, 'utf8'), Buffer.alloc(1)]);

const CASES = [
  ['Label 42', {font: 'DejaVu Sans', height: 32}, 0, 0],
  ['标签打印机', {font: 'WenQuanYi Micro Hei', height: 40, rotation: Rotation.R90}, 1, 0],
  ['مرحبا بالعالم', {font: DEJAVU, height: 36, style: TextStyle.BOLD | TextStyle.UNDERLINE}, 0, 5],
  ['two\nlines', {font: 'DejaVu Sans', height: 24, rotation: Rotation.R270, style: TextStyle.ITALIC}, 3, 2],
];

test('textPicture sends what the C function sends', async (t) => {
  for (const [text, options, rotation, style] of CASES) {
    await t.test(text, (t) => {
      // ASCII as the printer's encoding: the text must not go through it.
      const wrapped = filePrinter(t, 'ML-310', {encoding: 'ascii'});
      wrapped.textPicture(10, 20, text, options);
      const raw = filePrinter(t);
      assert.strictEqual(native.fn('KVAD_TextPicture')(raw._handle, 10, 20, c(options.font), options.height, rotation,
        style, c(text)), 0);
      assert.deepStrictEqual(wrapped.sent(), raw.sent());
      assert.ok(wrapped.sent().toString('latin1').startsWith('BITMAP 10,20,'));
    });
  }
});

test('a missing font throws its code and sends nothing', (t) => {
  for (const font of ['No Such Family Anywhere', '/nonexistent/folder/font.ttf']) {
    const p = filePrinter(t);
    assert.throws(() => p.textPicture(0, 0, 'x', {font, height: 30}),
      (e) => e instanceof mozelabel.MozeError && e.code === ResultCode.FONT_NOT_FOUND && e.code === -105 &&
        e.function === 'KVAD_TextPicture' && e.detail.includes(JSON.stringify(font)));
    assert.strictEqual(p.sent().length, 0);
  }
});

test('a font and a height are required', (t) => {
  const p = filePrinter(t);
  assert.throws(() => p.textPicture(0, 0, 'x', {height: 30}), TypeError);
  assert.throws(() => p.textPicture(0, 0, 'x', {font: 'DejaVu Sans'}), TypeError);
  assert.throws(() => p.textPicture(0, 0, 'a\0b', {font: 'DejaVu Sans', height: 30}), RangeError);
  assert.strictEqual(p.sent().length, 0);
});
