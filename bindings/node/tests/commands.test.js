'use strict';
// Each method's options reach the right C argument: the exact bytes a FILE
// port receives.
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const {test} = require('node:test');
const {mozelabel, filePrinter, oneBitBmp, tempDir} = require('./helpers');
const {BarcodeType, QrLevel, QrMask, Rotation} = mozelabel;

const CASES = [
  [(p) => p.setup(60, 40), 'SIZE 60mm,40mm\r\nSPEED 4\r\nDENSITY 8\r\nGAP 3mm,0mm\r\n'],
  [(p) => p.setup(50, 30, {speed: 2, density: 10, gap: false, distance: 2, offset: 1}),
    'SIZE 50mm,30mm\r\nSPEED 2\r\nDENSITY 10\r\nBLINE 2mm,1mm\r\n'],
  [(p) => p.clear(), 'CLS\r\n'],
  [(p) => p.print(2, 3), 'PRINT 2,3\r\n'],
  [(p) => p.formFeed(), 'FORMFEED\r\n'],
  [(p) => p.feed(120), 'FEED 120\r\n'],
  [(p) => p.home(), 'HOME\r\n'],
  [(p) => p.offset(-2), 'OFFSET -2mm\r\n'],
  [(p) => p.direction(true), 'DIRECTION 1\r\n'],
  [(p) => p.setTear(false), 'SET TEAR OFF\r\n'],
  [(p) => p.setRibbon(), 'SET RIBBON ON\r\n'],
  [(p) => p.setCodePage(1252), 'CODEPAGE 1252\r\n'],
  [(p) => p.learn(), 'ZZZLEARN\r\n'],
  [(p) => p.selfTest(), 'SELFTEST\r\n'],
  [(p) => p.text(1, 2, 'x', {font: 12, rotation: Rotation.R90, xMultiplier: 2, yMultiplier: 3}),
    'TEXT 1,2,"ROMAN.TTF",90,2,3,"x"\r\n'],
  [(p) => p.block(10, 20, 300, 100, 'wrap me', {font: 2, rotation: Rotation.R180, yMultiplier: 2, spacing: 4,
    alignment: 2}), 'BLOCK 10,20,300,100,"2",180,1,2,4,2,"wrap me"\r\n'],
  [(p) => p.barcode(1, 2, '590123412345', {type: BarcodeType.EAN13, height: 80, readable: false,
    rotation: Rotation.R270, narrow: 3, wide: 5}), 'BARCODE 1,2,"EAN13",80,0,270,3,5,"590123412345"\r\n'],
  [(p) => p.qrcode(300, 80, 'https://example.org'), 'QRCODE 300,80,M,4,A,0,M2,S7,"https://example.org"\r\n'],
  [(p) => p.qrcode(1, 2, 'A0000', {level: QrLevel.H, cellWidth: 6, manual: true, rotation: Rotation.R90,
    model2: false, mask: QrMask.S0, quote: false}), 'QRCODE 1,2,H,6,M,90,M1,S0,A0000\r\n'],
  [(p) => p.pdf417(10, 20, 300, 120, 'PDF', {rotation: Rotation.R90, options: 'E4,W3'}),
    'PDF417 10,20,300,120,90,E4,W3,"PDF"\r\n'],
  [(p) => p.pdf417(10, 20, 300, 120, 'PDF'), 'PDF417 10,20,300,120,0,"PDF"\r\n'],
  [(p) => p.box(1, 2, 30, 40, {thickness: 5}), 'BOX 1,2,30,40,5\r\n'],
  [(p) => p.write(Buffer.from('RAW \x00\xff\r\n', 'latin1')), 'RAW \x00\xff\r\n'],
];

test('each method sends its line', async (t) => {
  for (const [call, expected] of CASES) {
    await t.test(expected.split(/[ \r]/)[0], (t) => {
      const p = filePrinter(t);
      call(p);
      assert.deepStrictEqual(p.sent(), Buffer.from(expected, 'latin1'));
    });
  }
});

test('bitmap takes a path and a Buffer alike, and leaves no temporary file', (t) => {
  const picture = oneBitBmp();
  const file = path.join(tempDir(t), 'pic.bmp');
  fs.writeFileSync(file, picture);
  const raster = Buffer.concat([Buffer.from('BITMAP 5,6,2,2,0\r\n'), Buffer.from([0x00, 0x3f, 0x7f, 0xff])]);
  const sources = [file, picture, new Uint8Array(picture)];
  const printers = sources.map(() => filePrinter(t));
  const failing = filePrinter(t);
  const scratch = tempDir(t);
  const saved = process.env.TMPDIR;
  process.env.TMPDIR = scratch;
  try {
    sources.forEach((source, i) => {
      printers[i].bitmap(5, 6, source);
      assert.deepStrictEqual(printers[i].sent(), raster);
    });
    assert.throws(() => failing.bitmap(0, 0, Buffer.from('not a picture')),
      (e) => e instanceof mozelabel.MozeError && e.code === mozelabel.ResultCode.IMAGE_LOAD);
    assert.throws(() => failing.bitmap(0, 0, 42), TypeError);
  } finally {
    process.env.TMPDIR = saved;
    if (saved === undefined) delete process.env.TMPDIR;
  }
  assert.deepStrictEqual(fs.readdirSync(scratch), []);
});

test('raw pixels and the dither method', (t) => {
  const raster = Buffer.concat([Buffer.from('BITMAP 5,6,2,2,0\r\n'), Buffer.from([0x00, 0x3f, 0x7f, 0xff])]);
  const grey = Buffer.alloc(20, 255);
  grey.fill(0, 0, 10);                     // the top row black
  grey[10] = 0;                            // one black dot below
  const rgba = Buffer.alloc(10 * 2 * 4 + 8, 0xaa);   // rows padded to 44 bytes
  for (let i = 0; i < 20; i++) {
    const at = (i < 10 ? 0 : 44) + (i % 10) * 4;
    rgba.fill(grey[i], at, at + 3);
    rgba[at + 3] = 255;
  }
  const cases = [
    (p) => p.bitmapPixels(5, 6, 10, 2, grey, {format: mozelabel.PixelFormat.GRAY8}),
    (p) => p.bitmapPixels(5, 6, 10, 2, rgba, {stride: 44}),
  ];
  for (const call of cases) {
    const p = filePrinter(t);
    p.setDither(mozelabel.Dither.THRESHOLD);
    call(p);
    assert.deepStrictEqual(p.sent(), raster);
  }
  const p = filePrinter(t);
  assert.throws(() => p.setDither(7), mozelabel.ArgumentError);
  assert.throws(() => p.bitmapPixels(0, 0, 10, 2, grey, {format: mozelabel.PixelFormat.GRAY8, stride: 9}),
    mozelabel.ArgumentError);
});

test('texts are encoded with the printer\'s encoding', async (t) => {
  const cases = [
    ['latin1', 'Grüße', Buffer.from('Gr\xfc\xdfe', 'latin1')],
    ['utf8', 'Grüße €', Buffer.from('Grüße €', 'utf8')],
    [(s) => Buffer.from(s.split('').reverse().join('')), 'abc', Buffer.from('cba')],   // the caller's own encoder
    ['ascii', Buffer.from('Gr\xfc\xdfe', 'latin1'), Buffer.from('Gr\xfc\xdfe', 'latin1')],   // bytes as they are
  ];
  for (const [encoding, content, bytes] of cases) {
    const p = filePrinter(t, 'ML-310', {encoding});
    p.text(0, 0, content);
    assert.deepStrictEqual(p.sent(), Buffer.concat([Buffer.from('TEXT 0,0,"3",0,1,1,"'), bytes, Buffer.from('"\r\n')]));
  }
});

test('a text that cannot be sent as given is refused before anything goes out', (t) => {
  const p = filePrinter(t);
  assert.throws(() => p.text(0, 0, 'é'), RangeError);          // ASCII unless the encoding says otherwise
  assert.throws(() => p.text(0, 0, 'a\0b'), RangeError);       // would end the C string early
  assert.throws(() => p.qrcode(0, 0, 'say "hi"'), RangeError);  // the printer's quotes cannot nest
  assert.throws(() => p.text(0, 0, 12), TypeError);
  assert.throws(() => new mozelabel.Printer('ML-310', {encoding: 'gbk'}), RangeError);
  assert.deepStrictEqual(p.sent(), Buffer.alloc(0));
});

test('bytes a failed command left are counted and sent', (t) => {
  const p = filePrinter(t);
  assert.throws(() => p.setup(60, 40, {speed: 9}), mozelabel.ArgumentError);
  assert.strictEqual(p.pendingBytes, 'SIZE 60mm,40mm\r\n'.length);
  p.sendPending();
  assert.strictEqual(p.pendingBytes, 0);
  assert.deepStrictEqual(p.sent(), Buffer.from('SIZE 60mm,40mm\r\n'));
});
