'use strict';
// The asynchronous calls run off the event loop, in order, and a kill from
// another call stops a send that the printer does not take.
const assert = require('node:assert');
const net = require('node:net');
const {test} = require('node:test');
const {mozelabel, serve} = require('./helpers');

/** Counts timer ticks until the promise settles. */
async function ticksDuring(promise, every = 20) {
  let ticks = 0;
  const timer = setInterval(() => ticks++, every);
  try {
    return [await promise.then((v) => v, (e) => e), ticks];
  } finally {
    clearInterval(timer);
  }
}

test('an asynchronous read waits while a timer keeps ticking', async (t) => {
  const vp = await serve(t);
  const port = new mozelabel.Port(vp.setting);
  t.after(() => port.destroy());
  port.timeouts = {readInterval: 10, readConstant: 600, open: 1000, writeConstant: 1000};
  port.open();
  const started = Date.now();
  const [outcome, ticks] = await ticksDuring(port.readAsync(1));
  assert.ok(outcome instanceof mozelabel.PortTimeoutError, String(outcome));
  assert.ok(Date.now() - started >= 500);
  assert.ok(ticks >= 10, `only ${ticks} ticks in ${Date.now() - started} ms`);
});

test('asynchronous calls on one printer run in the order made; sync calls wait their turn', async (t) => {
  const vp = await serve(t, '--status', '9');
  const p = new mozelabel.Printer('ML-310', {setting: vp.setting});
  t.after(() => p.destroy());
  const order = [];
  const calls = [p.statusAsync().then((s) => order.push(['status', s])),
    p.writeAsync(Buffer.from('ZZZGETSN\r\n')).then(() => order.push(['write'])),
    p.readReplyAsync(0).then((r) => order.push(['reply', r.toString('latin1')]))];
  assert.throws(() => p.clear(), /asynchronous call is still running/);
  await Promise.all(calls);
  assert.deepStrictEqual(order, [['status', 9], ['write'], ['reply', '\x02VP00000001\x00']]);
  p.clear();
});

test('kill from another call stops a stalled send', async (t) => {
  // A printer that accepts the connection and never reads.
  const sockets = [];
  const server = net.createServer((s) => {
    s.pause();
    sockets.push(s);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  t.after(() => {
    sockets.forEach((s) => s.destroy());
    return new Promise((r) => server.close(r));
  });
  const port = new mozelabel.Port(`NET,127.0.0.1,${server.address().port}`);
  t.after(() => port.destroy());
  port.timeouts = {writeConstant: 20000, open: 1000};
  port.open();
  const data = Buffer.alloc(64 << 20, 0x41);
  const sending = port.writeAsync(data);
  await new Promise((r) => setTimeout(r, 300));
  const started = Date.now();
  port.kill();
  const sent = await sending;
  assert.ok(Date.now() - started < 3000, 'not the write\'s 20 s budget');
  assert.ok(sent > 0 && sent < data.length, `sent ${sent}`);
  assert.strictEqual(port.write(Buffer.from('HOME\r\n')), 0);   // killed for good
});

test('a printer kills its port\'s read while the read runs', async (t) => {
  const vp = await serve(t);
  const p = new mozelabel.Printer('ML-310');
  t.after(() => p.destroy());
  assert.throws(() => p.kill(), mozelabel.PortNotOpenError);
  p.open(vp.setting);
  p.timeouts = {readInterval: 10, readConstant: 20000, open: 1000, writeConstant: 1000};
  assert.strictEqual(p.timeouts.readConstant, 20000);
  const reading = p.readAsync(10);
  await new Promise((r) => setTimeout(r, 200));
  const started = Date.now();
  p.kill();
  assert.deepStrictEqual(await reading, Buffer.alloc(0));
  assert.ok(Date.now() - started < 3000, 'not the read\'s 20 s limit');
});

test('destroy while a transfer runs releases the port once it has returned', async (t) => {
  const vp = await serve(t);
  const port = new mozelabel.Port(vp.setting);
  port.timeouts = {readInterval: 10, readConstant: 20000, open: 1000, writeConstant: 1000};
  port.open();
  const reading = port.readAsync(10);
  await new Promise((r) => setTimeout(r, 200));
  const started = Date.now();
  port.destroy();                           // kills the read first
  assert.deepStrictEqual(await reading, Buffer.alloc(0));
  assert.ok(Date.now() - started < 3000);
  assert.throws(() => port.write(Buffer.from('x')), mozelabel.HandleError);
  await assert.rejects(port.readAsync(1), mozelabel.HandleError);
});

test('a handle collected without destroy() is released', async (t) => {
  const fs = require('node:fs');
  const path = require('node:path');
  const v8 = require('node:v8');
  const vm = require('node:vm');
  const trace = path.join(require('./helpers').tempDir(t), 'trace.txt');
  v8.setFlagsFromString('--expose-gc');
  const gc = vm.runInNewContext('gc');
  mozelabel.setTraceFile(trace);
  t.after(() => mozelabel.setTraceFile(null));
  (() => {
    const printer = new mozelabel.Printer('ML-310');
    printer.open(`FILE,${path.join(path.dirname(trace), 'out.prn')}`);
    new mozelabel.Port('LPT1');
  })();
  const released = () => (fs.readFileSync(trace, 'utf8').match(/^-moze_io_port_destroy SUCCESS/gm) || []).length;
  for (let i = 0; i < 50 && released() < 2; i++) {
    gc();
    await new Promise((r) => setTimeout(r, 20));
  }
  assert.strictEqual(released(), 2);   // the printer's port and the Port
});
