'use strict';
// The port object of the port I/O library (moze_io_*).
const native = require('./native');
const {URI_SIZE} = require('./constants');
const {check, checkSetting} = require('./errors');
const {NativeHandle} = require('./handle');
const {cPath, untilNul, bytesOf} = require('./text');

const TIMEOUT_FIELDS = ['readInterval', 'readMultiplier', 'readConstant', 'writeMultiplier', 'writeConstant', 'open'];
const C_FIELDS = ['read_interval', 'read_multiplier', 'read_constant', 'write_multiplier', 'write_constant', 'open'];

// A port's six timeouts as the binding names them, and back.
function timeoutsFrom(record) {
  return Object.fromEntries(TIMEOUT_FIELDS.map((name, i) => [name, record[C_FIELDS[i]]]));
}

function timeoutsRecord(value) {
  return Object.fromEntries(C_FIELDS.map((name, i) => [name, value[TIMEOUT_FIELDS[i]]]));
}

/**
 * A port made from a setting string or port URI (or of a kind, with no URI),
 * closed until open(). kill() may be called while an asynchronous write or
 * read runs: that transfer stops, and every later one moves nothing.
 * destroy() with a transfer still running kills it and releases the port
 * once it has returned.
 */
class Port extends NativeHandle {
  /** @param {string|{type: number}} what a setting string or URI, or {type: PortType.*} */
  constructor(what) {
    const out = [null];
    if (typeof what === 'string') {
      const setting = cPath(what, 'setting');
      checkSetting(native.fn('moze_io_port_creator')(out, setting), 'moze_io_port_creator', setting);
    } else if (what && Number.isInteger(what.type)) {
      check(native.fn('moze_io_port_creator2')(out, what.type), 'moze_io_port_creator2');
    } else {
      throw new TypeError('give a setting string or {type: PortType.*}');
    }
    super(out[0], 'moze_io_port_destroy');
  }

  _beforeDeferredRelease(handle) {
    native.fn('moze_io_kill')(handle);
  }

  /** The kind of port, a PortType value. */
  get type() {
    const type = new Int32Array(1);
    this._call('moze_io_get_type', type);
    return type[0];
  }

  /** The port's canonical URI ("" when none is set). */
  get uri() {
    const buffer = Buffer.alloc(URI_SIZE);
    this._call('moze_io_get_uri', buffer, buffer.length, new Int32Array(1));
    return untilNul(buffer).toString('utf8');
  }

  set uri(value) {
    this._call('moze_io_set_uri', cPath(value, 'uri'));
  }

  /** The six timeouts in milliseconds; assign an object with some of them to change those. */
  get timeouts() {
    const record = {};
    this._call('moze_io_get_timeout', record);
    return timeoutsFrom(record);
  }

  set timeouts(value) {
    this._call('moze_io_set_timeout', timeoutsRecord({...this.timeouts, ...value}));
  }

  /** Opens the device or connection. */
  open() {
    this._call('moze_io_open');
  }

  openAsync() {
    return this._callAsync('moze_io_open');
  }

  /** Closes it; the port can be opened again. */
  close() {
    this._call('moze_io_close');
  }

  flush() {
    this._call('moze_io_flush');
  }

  /**
   * Stops a running write or read at its next check, and every later one:
   * the port moves nothing more. Allowed while an asynchronous call runs.
   */
  kill() {
    check(native.fn('moze_io_kill')(this._handle), 'moze_io_kill');
  }

  _written(code, written) {
    check(code, 'moze_io_write', {transferred: written[0]});
    return written[0];
  }

  /** Writes all of `data`; returns the count sent (less only after a kill). */
  write(data) {
    const [bytes, written] = [bytesOf(data), new Int32Array(1)];
    return this._written(this._code('moze_io_write', bytes, 0, bytes.length, written), written);
  }

  async writeAsync(data) {
    // A copy: the caller may reuse its buffer while the write runs.
    const [bytes, written] = [Buffer.from(bytesOf(data)), new Int32Array(1)];
    return this._written(await this._codeAsync('moze_io_write', bytes, 0, bytes.length, written), written);
  }

  /** Reads `count` bytes under the read timeouts. */
  read(count) {
    const [buffer, got] = [Buffer.alloc(Math.max(count, 1)), new Int32Array(1)];
    return this._received('moze_io_read', this._code('moze_io_read', buffer, 0, count, got), buffer, got);
  }

  async readAsync(count) {
    const [buffer, got] = [Buffer.alloc(Math.max(count, 1)), new Int32Array(1)];
    return this._received('moze_io_read', await this._codeAsync('moze_io_read', buffer, 0, count, got), buffer, got);
  }

  /** What has arrived, at most `size` bytes (moze_io_readexist). */
  readAvailable(size = 4096) {
    const [buffer, got] = [Buffer.alloc(Math.max(size, 1)), new Int32Array(1)];
    return this._received('moze_io_readexist', this._code('moze_io_readexist', buffer, 0, size, got), buffer, got);
  }

  async readAvailableAsync(size = 4096) {
    const [buffer, got] = [Buffer.alloc(Math.max(size, 1)), new Int32Array(1)];
    const code = await this._codeAsync('moze_io_readexist', buffer, 0, size, got);
    return this._received('moze_io_readexist', code, buffer, got);
  }

  /** A backend-specific request; returns the bytes the backend answered. */
  control(id, data = Buffer.alloc(0), {value = 0, outSize = 16} = {}) {
    const bytes = bytesOf(data);
    const [out, got] = [Buffer.alloc(Math.max(outSize, 1)), new Int32Array(1)];
    this._call('moze_io_control', id, value, bytes, bytes.length, out, outSize, got);
    return Buffer.from(out.subarray(0, got[0]));
  }
}

module.exports = {Port, timeoutsFrom, timeoutsRecord};
