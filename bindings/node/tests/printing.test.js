'use strict';
// Labels printed to the virtual printer and read back from its PNG files;
// the queries and raw bytes, synchronous and asynchronous.
const assert = require('node:assert');
const {test} = require('node:test');
const {mozelabel, serve, labelsOf, zbar, oneBitBmp} = require('./helpers');
const {BarcodeType, QrLevel} = mozelabel;

test('a label with every kind of content is read back', async (t) => {
  const vp = await serve(t);
  const p = new mozelabel.Printer('ML-310', {encoding: 'utf8'});
  try {
    await p.openAsync(vp.setting);
    p.setup(70, 60, {speed: 3, density: 9});
    p.setCodePage(65001);
    p.clear();
    p.text(20, 20, 'Grüße');
    p.block(20, 60, 300, 60, 'a block of text that wraps', {font: 2, alignment: 2});
    p.barcode(20, 140, 'NODE-128', {height: 80});
    p.barcode(20, 260, '590123412345', {type: BarcodeType.EAN13, height: 60});
    p.qrcode(360, 140, 'https://example.org/node', {level: QrLevel.Q});
    p.pdf417(20, 360, 300, 80, 'PDF417 from Node');
    p.box(4, 4, 550, 470, {thickness: 3});
    p.bitmap(400, 360, oneBitBmp());
    await p.printAsync();
  } finally {
    p.destroy();
  }
  const labels = await labelsOf(vp);
  assert.strictEqual(labels.length, 1);
  assert.deepStrictEqual(zbar(labels[0]),
    ['CODE-128:NODE-128', 'EAN-13:5901234123457', 'QR-Code:https://example.org/node']);
  assert.match(vp.log(), /arrived: BARCODE x2, BITMAP, BLOCK, BOX, CLS, CODEPAGE, DENSITY, GAP, PDF417, PRINT, QRCODE, SIZE, SPEED, TEXT\n/);
});

test('status and serial number, both ways', async (t) => {
  const vp = await serve(t, '--status', '0x44', '--serial', 'SN-NODE-7');
  const p = new mozelabel.Printer('ML-310', {setting: vp.setting});
  t.after(() => p.destroy());
  assert.strictEqual(p.status(), 0x44);
  assert.strictEqual(await p.statusAsync(), 0x44);
  assert.strictEqual(p.serialNumber(), 'SN-NODE-7');
  assert.strictEqual(await p.serialNumberAsync(), 'SN-NODE-7');
  assert.strictEqual(mozelabel.Printer.version(), 1210);
  assert.strictEqual(mozelabel.version(), 1210);
});

test('raw bytes both ways', async (t) => {
  const vp = await serve(t);
  const p = new mozelabel.Printer('ML-310', {setting: vp.setting});
  t.after(() => p.destroy());
  assert.strictEqual(p.write(Buffer.from('\x1b!?', 'latin1')), 3);
  assert.deepStrictEqual(p.read(1), Buffer.from([0]));
  assert.strictEqual(await p.writeAsync(Buffer.from('\x1b!?', 'latin1')), 3);
  assert.deepStrictEqual(await p.readAsync(1), Buffer.from([0]));
  assert.deepStrictEqual(p.transact(Buffer.from('\x1b!?', 'latin1'), 1), Buffer.from([0]));
  assert.deepStrictEqual(await p.transactAsync(Buffer.from('\x1b!?', 'latin1'), 1), Buffer.from([0]));
  p.write(Buffer.from('ZZZGETSN\r\n'));
  assert.deepStrictEqual(p.readReply(0), Buffer.from('\x02VP00000001\x00', 'latin1'));
  p.write(Buffer.from('ZZZGETSN\r\n'));
  assert.deepStrictEqual(await p.readReplyAsync(0, {start: 2}), Buffer.from('VP00000001\x00', 'latin1'));
});

test('the port object talks to the printer', async (t) => {
  const vp = await serve(t, '--status', '7');
  const port = new mozelabel.Port(vp.setting);
  t.after(() => port.destroy());
  assert.strictEqual(port.type, mozelabel.PortType.NET);
  assert.strictEqual(port.uri, `moze:/dev/bus/NET/DEVICE?ip=127.0.0.1+port=${vp.port}`);
  await port.openAsync();
  assert.strictEqual(await port.writeAsync(Buffer.from('\x1b!?', 'latin1')), 3);
  assert.deepStrictEqual(await port.readAsync(1), Buffer.from([7]));
  port.write(Buffer.from('ZZZGETSN\r\n'));
  await new Promise((r) => setTimeout(r, 200));
  assert.deepStrictEqual(await port.readAvailableAsync(), Buffer.from('\x02VP00000001\x00', 'latin1'));
});

test('ports of each kind, their timeouts and URI', () => {
  for (const [setting, type] of [['FILE,x.prn', mozelabel.PortType.FILE], ['LPT1', mozelabel.PortType.LPT],
    ['USB', mozelabel.PortType.USB], ['COM1,9600', mozelabel.PortType.SERIAL]]) {
    const port = new mozelabel.Port(setting);
    assert.strictEqual(port.type, type, setting);
    port.destroy();
  }
  const port = new mozelabel.Port({type: mozelabel.PortType.NET});
  const wanted = {readInterval: 1, readMultiplier: 2, readConstant: 3, writeMultiplier: 4, writeConstant: 5, open: 6};
  port.timeouts = wanted;
  assert.deepStrictEqual(port.timeouts, wanted);
  port.timeouts = {readConstant: 30};
  assert.deepStrictEqual(port.timeouts, {...wanted, readConstant: 30});
  assert.strictEqual(port.uri, '');
  port.uri = 'moze:/dev/bus/NET/DEVICE?ip=127.0.0.1+port=9';
  assert.strictEqual(port.uri, 'moze:/dev/bus/NET/DEVICE?ip=127.0.0.1+port=9');
  port.destroy();
  port.destroy();   // again: nothing
  assert.throws(() => port.open(), mozelabel.HandleError);
});

test('waiting for the printer, and its status in words', async (t) => {
  const {PrinterStatus, ResultCode} = mozelabel;
  const faulty = await serve(t, '--status', 'paused,out-of-ribbon');
  const p = new mozelabel.Printer('ML-310', {setting: faulty.setting});
  t.after(() => p.destroy());
  assert.throws(() => p.waitPrinted(1000), (e) => e.code === ResultCode.PRINTER_FAULT &&
    e.function === 'KVAD_WaitPrinted' && e.status === (PrinterStatus.PAUSED | PrinterStatus.OUT_OF_RIBBON));
  assert.strictEqual(mozelabel.statusText(p.status()), 'out of ribbon, paused');
  assert.strictEqual(mozelabel.statusText(0, mozelabel.Language.CHINESE), '就绪');
  assert.throws(() => mozelabel.statusText(256), mozelabel.ArgumentError);

  const slow = await serve(t, '--print-time', '400');
  const q = new mozelabel.Printer('ML-310', {setting: slow.setting});
  t.after(() => q.destroy());
  q.setup(20, 10);
  q.clear();
  q.box(2, 2, 40, 40);
  await q.printAsync();
  const started = Date.now();
  await assert.rejects(q.waitPrintedAsync(0), (e) => e.code === ResultCode.WAIT_TIMEOUT &&
    e.status === PrinterStatus.PRINTING);
  assert.strictEqual(await q.waitPrintedAsync(5000), 0);
  assert.ok(Date.now() - started >= 350);
});
