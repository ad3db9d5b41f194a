'use strict';
// Test fixtures: the freshly built library (MOZELABEL_LIBRARY), the virtual
// printer of the mozelabel tool (MOZELABEL_CLI) on a free loopback port,
// and zbarimg to read labels back.
const assert = require('node:assert');
const {spawn, execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const mozelabel = require('..');

const TOP = path.resolve(__dirname, '..', '..', '..');

function built(env, ...relative) {
  if (process.env[env]) return process.env[env];
  for (const p of relative) {
    if (fs.existsSync(path.join(TOP, p))) return path.join(TOP, p);
  }
  throw new Error(`${env} is not set and no build was found: build the library first`);
}

const LIBRARY = built('MOZELABEL_LIBRARY', 'build/dev/lib/libmozelabel.so.1');
const CLI = built('MOZELABEL_CLI', 'build/dev/bin/mozelabel');
mozelabel.loadLibrary(LIBRARY);
mozelabel.setMessageLanguage(mozelabel.Language.ENGLISH);

function tempDir(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mozelabel-node-'));
  t.after(() => fs.rmSync(dir, {recursive: true, force: true}));
  return dir;
}

/** Starts `mozelabel serve` with options; it is stopped when the test ends. */
async function serve(t, ...options) {
  const out = path.join(tempDir(t), 'labels');
  const child = spawn(CLI, ['serve', '--listen', '127.0.0.1:0', '--out', out, ...options],
    {stdio: ['ignore', 'pipe', 'inherit']});
  t.after(() => new Promise((resolve) => {
    if (child.exitCode !== null) return resolve();
    child.once('exit', resolve);
    child.kill('SIGTERM');
  }));
  const lines = readline.createInterface({input: child.stdout});
  for await (const line of lines) {
    const m = /^listening on 127\.0\.0\.1:(\d+),/.exec(line);
    if (m) {
      child.stdout.resume();
      return {
        port: Number(m[1]),
        setting: `NET,127.0.0.1,${m[1]}`,
        out,
        labels: () => (fs.existsSync(out) ? fs.readdirSync(out).filter((f) => /^label-.*\.png$/.test(f)).sort()
          .map((f) => path.join(out, f)) : []),
        log: () => fs.readFileSync(path.join(out, 'vprinter.log'), 'utf8'),
      };
    }
  }
  throw new Error('the virtual printer did not start');
}

/** Waits until the virtual printer has written `count` labels. */
async function labelsOf(printer, count = 1, ms = 10000) {
  const deadline = Date.now() + ms;
  while (printer.labels().length < count && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  return printer.labels();
}

/** zbarimg's readings of a picture, one "TYPE:data" per symbol, sorted. */
function zbar(png) {
  let out = '';
  try {
    out = execFileSync('zbarimg', ['-q', '--nodbus', png], {encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore']});
  } catch (e) {
    out = e.stdout || '';
  }
  return out.split('\n').filter(Boolean).sort();
}

/** A printer on a FILE port; sent() is what it has received. */
function filePrinter(t, model = 'ML-310', options = {}) {
  const file = path.join(tempDir(t), 'out.prn');
  const p = new mozelabel.Printer(model, {...options, setting: `FILE,${file}`});
  t.after(() => p.destroy());
  p.sent = () => fs.readFileSync(file);
  return p;
}

/**
 * A one-bit BMP of 10 x 2 pixels: the top row black, one black dot below.
 * The library copies it to the raster 00 3F / 7F FF.
 */
function oneBitBmp() {
  const rows = [Buffer.from([0x7f, 0xc0, 0, 0]), Buffer.from([0, 0, 0, 0])];   // bottom row first
  const header = Buffer.alloc(62);
  header.write('BM', 0, 'latin1');
  header.writeUInt32LE(62 + 8, 2);
  header.writeUInt32LE(62, 10);
  header.writeUInt32LE(40, 14);
  header.writeInt32LE(10, 18);
  header.writeInt32LE(2, 22);
  header.writeUInt16LE(1, 26);
  header.writeUInt16LE(1, 28);
  header.writeUInt32LE(8, 34);
  header.writeUInt32LE(2, 46);
  Buffer.from([0, 0, 0, 0, 255, 255, 255, 0]).copy(header, 54);   // palette: black, white
  return Buffer.concat([header, ...rows]);
}

/** A loopback port that no one listens on. */
async function closedPort() {
  const net = require('node:net');
  const server = net.createServer();
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const {port} = server.address();
  await new Promise((r) => server.close(r));
  return port;
}

async function rejects(promise, Cls, code) {
  await assert.rejects(promise, (e) => e instanceof Cls && e.code === code);
}

module.exports = {TOP, LIBRARY, CLI, mozelabel, serve, labelsOf, zbar, filePrinter, oneBitBmp, tempDir, closedPort,
  rejects};
