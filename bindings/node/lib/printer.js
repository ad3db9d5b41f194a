'use strict';
// The printer handle: one method per label command.
const native = require('./native');
const {BarcodeType, PixelFormat, QrLevel, QrMask, ResultCode, Rotation, SN_SIZE} = require('./constants');

const PIXEL_BYTES = {[PixelFormat.GRAY8]: 1, [PixelFormat.RGB24]: 3, [PixelFormat.RGBA32]: 4, [PixelFormat.BGRA32]: 4};
const {check, checkSetting, errorClass} = require('./errors');
const {NativeHandle} = require('./handle');
const {timeoutsFrom, timeoutsRecord} = require('./port');
const {nameCall} = require('./names');
const {encoder, cText, cPath, untilNul, bytesOf} = require('./text');

const flag = (value) => (value ? 1 : 0);
const utf8 = (text) => Buffer.from(text, 'utf8');

/**
 * A printer handle for one model of the library's table. A Printer runs one
 * call at a time: the *Async methods run on a worker thread, in the order
 * they were called, and a synchronous call made while one of them runs
 * throws. destroy() releases the handle and its port.
 */
class Printer extends NativeHandle {
  /**
   * @param {string} [model] a model name of the library's table
   * @param {{encoding?: string|function, setting?: string}} [options]
   *   `encoding` turns string texts into the printer's bytes ("ascii" by
   *   default, which refuses other characters); `setting` opens a port at once.
   */
  constructor(model = 'unknown', {encoding = 'ascii', setting} = {}) {
    const out = [null];
    check(native.fn('PrinterCreator')(out, cText(model, (s) => Buffer.from(s, 'utf8'), 'model')), 'PrinterCreator');
    super(out[0], 'PrinterDestroy');
    this.model = model;
    this._encode = encoder(encoding);
    if (setting !== undefined) {
      try {
        this.open(setting);
      } catch (e) {
        this.destroy();
        throw e;
      }
    }
  }

  _text(value, what) {
    return cText(value, this._encode, what);
  }

  // -- port -----------------------------------------------------------------

  /** Opens the port of a setting string or port URI ("NET,192.168.1.100", "FILE,label.prn"). */
  open(setting) {
    const bytes = cPath(setting, 'setting');
    checkSetting(this._code('PortOpen', bytes), 'PortOpen', bytes);
  }

  async openAsync(setting) {
    const bytes = cPath(setting, 'setting');
    checkSetting(await this._codeAsync('PortOpen', bytes), 'PortOpen', bytes);
  }

  /**
   * Opens the port that the installed printer queue `name` prints through;
   * on Windows the name goes as UTF-16 (DriverPortOpenW).
   */
  openQueue(name) {
    this._call(...nameCall('DriverPortOpen', name, 'name'));
  }

  /** Closes the port; PortNotOpenError when none is open. */
  close() {
    this._call('PortClose');
  }

  // -- raw bytes ------------------------------------------------------------

  _sent(code, written) {
    check(code, 'WriteDataCounted', {transferred: written[0]});
    return written[0];
  }

  /** Sends raw bytes; returns the count sent. An error carries it in `transferred`. */
  write(data) {
    const [bytes, written] = [bytesOf(data), new Int32Array(1)];
    return this._sent(this._code('WriteDataCounted', bytes, bytes.length, written), written);
  }

  async writeAsync(data) {
    const [bytes, written] = [Buffer.from(bytesOf(data)), new Int32Array(1)];
    return this._sent(await this._codeAsync('WriteDataCounted', bytes, bytes.length, written), written);
  }

  /** Reads up to `size` bytes within the port's read timeouts. */
  read(size) {
    const [buffer, got] = [Buffer.alloc(Math.max(size, 1)), new Int32Array(1)];
    return this._received('ReadData', this._code('ReadData', buffer, size, got), buffer, got);
  }

  async readAsync(size) {
    const [buffer, got] = [Buffer.alloc(Math.max(size, 1)), new Int32Array(1)];
    return this._received('ReadData', await this._codeAsync('ReadData', buffer, size, got), buffer, got);
  }

  /** Sends `data`, then reads up to `size` bytes of the answer (DirectIO). */
  transact(data, size) {
    const bytes = bytesOf(data);
    const [buffer, got] = [Buffer.alloc(Math.max(size, 1)), new Int32Array(1)];
    return this._received('DirectIO', this._code('DirectIO', bytes, bytes.length, buffer, size, got), buffer, got);
  }

  async transactAsync(data, size) {
    const bytes = Buffer.from(bytesOf(data));
    const [buffer, got] = [Buffer.alloc(Math.max(size, 1)), new Int32Array(1)];
    const code = await this._codeAsync('DirectIO', bytes, bytes.length, buffer, size, got);
    return this._received('DirectIO', code, buffer, got);
  }

  /** Reads one reply up to and including the byte `end`, after the byte `start` (0: none). */
  readReply(end, {start = 0, size = 256} = {}) {
    const [buffer, got] = [Buffer.alloc(Math.max(size, 1)), new Int32Array(1)];
    const code = this._code('ReadDataEOF', buffer, 0, size, start, end, got);
    return this._received('ReadDataEOF', code, buffer, got);
  }

  async readReplyAsync(end, {start = 0, size = 256} = {}) {
    const [buffer, got] = [Buffer.alloc(Math.max(size, 1)), new Int32Array(1)];
    const code = await this._codeAsync('ReadDataEOF', buffer, 0, size, start, end, got);
    return this._received('ReadDataEOF', code, buffer, got);
  }

  // -- the open port ---------------------------------------------------------

  /** The open port, which stays the printer's; no wait for a call under way. */
  _openPort() {
    const out = [null];
    check(native.fn('GetPrinterPort')(this._handle, out), 'GetPrinterPort');
    return out[0];
  }

  /** The open port's six timeouts; assigning some of them changes those. */
  get timeouts() {
    this._idle('timeouts');
    const record = {};
    check(native.fn('moze_io_get_timeout')(this._openPort(), record), 'moze_io_get_timeout');
    return timeoutsFrom(record);
  }

  set timeouts(value) {
    const merged = {...this.timeouts, ...value};
    check(native.fn('moze_io_set_timeout')(this._openPort(), timeoutsRecord(merged)), 'moze_io_set_timeout');
  }

  /**
   * Stops the write or read that the open port runs; allowed while an
   * asynchronous call runs. Later transfers on that port move nothing, so
   * open() again to print on.
   */
  kill() {
    check(native.fn('moze_io_kill')(this._openPort()), 'moze_io_kill');
  }

  // -- bytes a failed send left queued --------------------------------------

  /** Sends the bytes a failed send left queued, without a new command. */
  sendPending() {
    this._call('SendPending');
  }

  sendPendingAsync() {
    return this._callAsync('SendPending');
  }

  /** How many bytes a failed send left queued for the next send. */
  get pendingBytes() {
    const count = new Int32Array(1);
    this._call('GetPendingBytes', count);
    return count[0];
  }

  // -- media and print control ----------------------------------------------

  /** Label size in mm, speed 1 to 7, density 0 to 15, gap or black-line sensor. */
  setup(width, height, {speed = 4, density = 8, gap = true, distance = 3, offset = 0} = {}) {
    this._call('KVAD_Setup', width, height, speed, density, flag(gap), distance, offset);
  }

  /** Clears the printer's image buffer (CLS). */
  clear() {
    this._call('KVAD_ClearBuffer');
  }

  /** Prints the label: `sets` sets of `copies` copies. */
  print(sets = 1, copies = 1) {
    this._call('KVAD_Print', sets, copies);
  }

  printAsync(sets = 1, copies = 1) {
    return this._callAsync('KVAD_Print', sets, copies);
  }

  formFeed() {
    this._call('KVAD_FormFeed');
  }

  /** Feeds `length` dots (0 to 65535). */
  feed(length) {
    this._call('KVAD_Feed', length);
  }

  home() {
    this._call('KVAD_Home');
  }

  /** Stop position after printing, in mm (may be negative). */
  offset(distance) {
    this._call('KVAD_Offset', distance);
  }

  /** DIRECTION 1 when `reverse`, else DIRECTION 0. */
  direction(reverse) {
    this._call('KVAD_Direction', flag(reverse));
  }

  setTear(on = true) {
    this._call('KVAD_SetTear', flag(on));
  }

  setRibbon(on = true) {
    this._call('KVAD_SetRibbon', flag(on));
  }

  /** The printer's code page for the texts that follow; keep `encoding` in step. */
  setCodePage(codePage) {
    this._call('KVAD_SetCodePage', codePage);
  }

  /** Calibrates the media sensor. */
  learn() {
    this._call('KVAD_Learn');
  }

  selfTest() {
    this._call('KVAD_SelfTest');
  }

  // -- content --------------------------------------------------------------

  /** One line of text at (x, y) dots; font 0 to 9 built in, above 9 ROMAN.TTF. */
  text(x, y, content, {font = 3, rotation = Rotation.R0, xMultiplier = 1, yMultiplier = 1} = {}) {
    this._call('KVAD_Text', x, y, font, rotation, xMultiplier, yMultiplier, this._text(content));
  }

  /** Text wrapped in a box of width x height dots. */
  block(x, y, width, height, content, {font = 3, rotation = Rotation.R0, xMultiplier = 1, yMultiplier = 1,
    spacing = 0, alignment = 0} = {}) {
    this._call('KVAD_Block', x, y, width, height, font, rotation, xMultiplier, yMultiplier, spacing, alignment,
      this._text(content));
  }

  /** A linear barcode of `type` (BarcodeType), `height` dots high. */
  barcode(x, y, content, {type = BarcodeType.CODE128, height = 60, readable = true, rotation = Rotation.R0,
    narrow = 2, wide = 2} = {}) {
    this._call('KVAD_BarCode', x, y, type, height, flag(readable), rotation, narrow, wide, this._text(content));
  }

  /**
   * A QR code. With `quote` (the default) the content goes between the
   * double quotes the printer takes, and one holding a quote is refused;
   * `quote: false` sends the data field as given.
   */
  qrcode(x, y, content, {level = QrLevel.M, cellWidth = 4, manual = false, rotation = Rotation.R0, model2 = true,
    mask = QrMask.S7, quote = true} = {}) {
    let data = this._text(content).subarray(0, -1);
    if (quote) {
      if (data.includes(0x22)) {
        throw new RangeError('content holds a double quote: pass the field as the printer takes it with quote: false');
      }
      data = Buffer.concat([Buffer.from('"'), data, Buffer.from('"')]);
    }
    this._call('KVAD_QrCode', x, y, level, cellWidth, flag(manual), rotation, flag(model2), mask,
      Buffer.concat([data, Buffer.alloc(1)]));
  }

  /** A PDF417 symbol in width x height dots; `options` are further fields ("E4,W3"). */
  pdf417(x, y, width, height, content, {rotation = Rotation.R0, options = ''} = {}) {
    const fields = options === '' ? null : this._text(options, 'options');
    this._call('KVAD_PDF417', x, y, width, height, rotation, fields, this._text(content));
  }

  /** A rectangle outline between two corners. */
  box(x1, y1, x2, y2, {thickness = 2} = {}) {
    this._call('KVAD_Box', x1, y1, x2, y2, thickness);
  }

  /**
   * A picture at (x, y), made black and white by the library (setDither
   * chooses how): a file path (on Windows as UTF-16, KVAD_BitMapW), or a
   * Buffer with the bytes of a BMP, PNG or JPEG file (KVAD_BitMapData,
   * nothing written to disk).
   */
  bitmap(x, y, picture, {mode = 0} = {}) {
    if (typeof picture === 'string') {
      const [name, path] = nameCall('KVAD_BitMap', picture, 'path');
      this._call(name, x, y, mode, path);
      return;
    }
    const data = bytesOf(picture, 'picture');
    this._call('KVAD_BitMapData', x, y, mode, data, data.length);
  }

  /**
   * A picture from raw pixels, the top row first: `format` a PixelFormat
   * (RGBA32 by default), `stride` the bytes from one row to the next
   * (default: a row's own bytes). Alpha is flattened over white.
   */
  bitmapPixels(x, y, width, height, pixels, {format = PixelFormat.RGBA32, stride, mode = 0} = {}) {
    const bytes = bytesOf(pixels, 'pixels');
    const rowBytes = stride === undefined ? width * PIXEL_BYTES[format] : stride;
    this._call('KVAD_BitMapPixels', x, y, mode, width, height, rowBytes, format, bytes);
  }

  /**
   * Text in any script and typeface, drawn by the library and printed as one
   * picture at (x, y) dots: `font` an installed family ("WenQuanYi Micro
   * Hei") or the path of a font file, `height` the line height in dots (4 to
   * 1000), `style` TextStyle bits (TextStyle.BOLD | TextStyle.UNDERLINE). A
   * string goes as UTF-8 whatever the printer's encoding; line breaks start
   * new lines. A font that is not there is a MozeError with code
   * ResultCode.FONT_NOT_FOUND.
   */
  textPicture(x, y, text, {font, height, rotation = Rotation.R0, style = 0} = {}) {
    if (typeof font !== 'string') throw new TypeError('textPicture() needs a font: a family name or a font file\'s path');
    if (typeof height !== 'number') throw new TypeError('textPicture() needs a height: the line height in dots');
    const code = this._code('KVAD_TextPicture', x, y, cText(font, utf8, 'font'), height, rotation, style,
      cText(text, utf8, 'text'));
    check(code, 'KVAD_TextPicture',
      code === ResultCode.FONT_NOT_FOUND ? {detail: `no installed font family and no font file ${JSON.stringify(font)}`}
        : undefined);
  }

  /** How later pictures that are not one-bit become black and white: Dither.DIFFUSION or Dither.THRESHOLD. */
  setDither(method) {
    this._call('KVAD_SetDither', method);
  }

  // -- queries --------------------------------------------------------------

  /** The printer's status byte, 0 to 255. */
  status() {
    const value = Int32Array.of(255);
    this._call('KVAD_GetPrinterStatus', value);
    return value[0];
  }

  async statusAsync() {
    const value = Int32Array.of(255);
    await this._callAsync('KVAD_GetPrinterStatus', value);
    return value[0];
  }

  _waited(code, status) {
    check(code, 'KVAD_WaitPrinted', {status: status[0] & 0xff});
    return status[0];
  }

  /**
   * Waits until the printer neither prints nor pauses; returns its status
   * byte. A MozeError with code PRINTER_FAULT (an error bit) or WAIT_TIMEOUT
   * carries the byte the printer last gave in `status`.
   */
  waitPrinted(timeoutMs = 30000) {
    const status = Int32Array.of(255);
    return this._waited(this._code('KVAD_WaitPrinted', timeoutMs, status), status);
  }

  async waitPrintedAsync(timeoutMs = 30000) {
    const status = Int32Array.of(255);
    return this._waited(await this._codeAsync('KVAD_WaitPrinted', timeoutMs, status), status);
  }

  _serial(code, buffer) {
    const data = Buffer.from(untilNul(buffer));
    if (code !== 0) throw new (errorClass(code))(code, 'KVAD_GetSN', {data});
    return data.toString('latin1');
  }

  /** The printer's serial number. */
  serialNumber() {
    const buffer = Buffer.alloc(SN_SIZE);
    return this._serial(this._code('KVAD_GetSN', buffer), buffer);
  }

  async serialNumberAsync() {
    const buffer = Buffer.alloc(SN_SIZE);
    return this._serial(await this._codeAsync('KVAD_GetSN', buffer), buffer);
  }

  /** The library's version number. */
  static version() {
    return native.fn('KVAD_GetDllVersion')();
  }
}

module.exports = {Printer};
