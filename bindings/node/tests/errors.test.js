'use strict';
// Every family of result codes throws its error with the library's code, the
// C function's name and the library's message, decoded.
const assert = require('node:assert');
const os = require('node:os');
const {test} = require('node:test');
const {mozelabel, serve, closedPort} = require('./helpers');
const {ResultCode} = mozelabel;

const FAMILIES = [
  ['destroyed printer', mozelabel.HandleError, ResultCode.INVALID_HANDLE, 'KVAD_Text',
    'The handle value specified is incorrect.', () => {
      const p = new mozelabel.Printer('ML-310');
      p.destroy();
      p.text(0, 0, 'x');
    }],
  ['argument out of range', mozelabel.ArgumentError, ResultCode.PARAMETER, 'KVAD_Setup',
    'Parameter is error. Please check the parameter is corrected.', (setting) => {
      const p = new mozelabel.Printer('ML-310', {setting});
      try {
        p.setup(60, 40, {speed: 9});
      } finally {
        p.destroy();
      }
    }],
  ['port not open', mozelabel.PortNotOpenError, ResultCode.NOT_OPEN, 'KVAD_BarCode',
    'IO port not open.\nPlease open the IO port.', () => new mozelabel.Printer('ML-310').barcode(0, 0, '1234')],
  ['read timeout', mozelabel.PortTimeoutError, ResultCode.READ_TIMEOUT, 'moze_io_read',
    'IO port read timeout.\nPlease read again.', async (setting) => {
      const port = new mozelabel.Port(setting);
      try {
        port.timeouts = {readInterval: 10, readConstant: 100, open: 1000, writeConstant: 1000};
        port.open();
        await port.readAsync(1);
      } finally {
        port.destroy();
      }
    }],
  ['connection refused', mozelabel.ConnectionFailedError, os.constants.errno.ECONNREFUSED, 'PortOpen',
    'Connection refused', async () => new mozelabel.Printer('ML-310').openAsync(`NET,127.0.0.1,${await closedPort()}`)],
  ['unknown model', mozelabel.MozeError, ResultCode.UNKNOWN_MODEL, 'PrinterCreator',
    'Unable to identify the printer model.', () => new mozelabel.Printer('ML-9999')],
  ['label command on a receipt printer', mozelabel.MozeError, ResultCode.MODEL_TYPE, 'KVAD_Text',
    'Printer model type is error.', (setting) => new mozelabel.Printer('MR-58', {setting}).text(0, 0, 'x')],
];

test('each family throws its error', async (t) => {
  const vp = await serve(t);
  for (const [name, Cls, code, fn, text, cause] of FAMILIES) {
    await t.test(name, async () => {
      await assert.rejects(async () => cause(vp.setting), (e) => {
        assert.strictEqual(e.constructor, Cls);
        assert.ok(e instanceof mozelabel.MozeError && e instanceof Error);
        assert.deepStrictEqual([e.code, e.function], [code, fn]);
        assert.ok(e.text.startsWith(text), e.text);
        assert.strictEqual(e.text, mozelabel.errorMessage(code));
        assert.ok(e.message.startsWith(`${fn} returned ${code}: `));
        assert.ok(!e.message.includes('\n'));
        return true;
      });
    });
  }
});

test('a timeout carries what was read', async (t) => {
  const vp = await serve(t);
  const port = new mozelabel.Port(vp.setting);
  t.after(() => port.destroy());
  port.timeouts = {readInterval: 50, readConstant: 300, open: 1000, writeConstant: 1000};
  port.open();
  port.write(Buffer.from('ZZZGETSN\r\n'));
  assert.throws(() => port.read(100), (e) => e instanceof mozelabel.PortTimeoutError &&
    e.data.equals(Buffer.from('\x02VP00000001\x00', 'latin1')));
});

test('messages in either language', () => {
  const cases = [
    [-309, mozelabel.Language.CHINESE, 'IO错误：端口未打开。\n请先打开端口！'],
    [-100, mozelabel.Language.CHINESE, 'MOZE 打印错误！'],
    [-1104, mozelabel.Language.ENGLISH, 'LIBUSB：No IO Device. Please confirm the deviced has connected.'],
    [os.constants.errno.ENOENT, mozelabel.Language.ENGLISH, 'No such file or directory'],
  ];
  for (const [code, language, text] of cases) assert.strictEqual(mozelabel.errorMessage(code, language), text);
  mozelabel.setMessageLanguage(mozelabel.Language.CHINESE);
  try {
    assert.throws(() => new mozelabel.Printer('ML-310').clear(), (e) => e.text === 'IO错误：端口未打开。\n请先打开端口！');
  } finally {
    mozelabel.setMessageLanguage(mozelabel.Language.ENGLISH);
  }
});

test('a refused setting names its field; a failed open says what it tried', async () => {
  const cases = [
    [() => new mozelabel.Printer('ML-310').open('NET,127.0.0.1,99999'), ResultCode.IO_SETTING,
      "port (field 3) '99999' refused, a port is a decimal number from 1 to 65535"],
    [() => new mozelabel.Port('COM1,9601'), ResultCode.BAUD_RATE,
      "baud rate (field 2) '9601' refused, a baud rate is one of 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200"],
    [async () => new mozelabel.Printer('ML-310').openAsync(`NET,127.0.0.1,${await closedPort()}`),
      os.constants.errno.ECONNREFUSED, /^address 127\.0\.0\.1, port \d+$/],
  ];
  for (const [cause, code, detail] of cases) {
    await assert.rejects(async () => cause(), (e) => {
      assert.strictEqual(e.code, code);
      if (typeof detail === 'string') assert.strictEqual(e.detail, detail);
      else assert.match(e.detail, detail);
      assert.ok(e.message.endsWith(` (${e.detail})`), e.message);
      return true;
    });
  }
  assert.deepStrictEqual(mozelabel.settingReason('FILE,out.prn'), {code: 0, reason: 'file out.prn'});
  assert.strictEqual(mozelabel.settingReason('NET,127.0.0.1,9100,x').reason,
    "address 127.0.0.1, port 9100; field 4 'x' is not used, a network setting reads fields 1 to 3");
});
