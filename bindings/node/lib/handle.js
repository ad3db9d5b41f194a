'use strict';
// What Printer and Port share: a library handle used by one call at a time,
// whose asynchronous calls run in order on koffi's worker threads, and which
// is released once the last of them has finished, or when the object is
// collected without destroy().
const native = require('./native');
const {check} = require('./errors');

const unreleased = new FinalizationRegistry(({handle, destroyName}) => native.fn(destroyName)(handle));

class NativeHandle {
  constructor(handle, destroyName) {
    this._handle = handle;
    this._destroyName = destroyName;
    this._queue = Promise.resolve();
    this._inFlight = 0;
    this._releaseLater = null;
    unreleased.register(this, {handle, destroyName}, this);
  }

  /** True once destroy() was called. */
  get destroyed() {
    return this._handle === null;
  }

  _idle(what) {
    if (this._inFlight) {
      throw new Error(`${what}: an asynchronous call is still running on this handle; await it first`);
    }
  }

  /** A call on this thread: the code, thrown when nonzero. */
  _call(name, ...args) {
    this._idle(name);
    check(native.fn(name)(this._handle, ...args), name);
  }

  /** The code of a call on this thread, not thrown. */
  _code(name, ...args) {
    this._idle(name);
    return native.fn(name)(this._handle, ...args);
  }

  /**
   * Runs an export on a worker thread after the calls queued before it;
   * resolves to its code. The handle stays alive until it has returned.
   */
  _codeAsync(name, ...args) {
    this._inFlight++;
    const run = this._queue.then(() => native.callAsync(name, this._handle, ...args));
    const settle = () => {
      if (--this._inFlight === 0 && this._releaseLater) {
        const handle = this._releaseLater;
        this._releaseLater = null;
        native.fn(this._destroyName)(handle);
      }
    };
    this._queue = run.then(settle, settle);
    return run;
  }

  async _callAsync(name, ...args) {
    check(await this._codeAsync(name, ...args), name);
  }

  /** The `got` bytes a read stored in `buffer`; thrown with them in `data` for a nonzero code. */
  _received(name, code, buffer, got) {
    const data = Buffer.from(buffer.subarray(0, got[0]));
    check(code, name, {data});
    return data;
  }

  /** Called with the handle before an asynchronous call's release waits. */
  _beforeDeferredRelease() {}

  /**
   * Releases the handle. With asynchronous calls still running it is
   * released when they have finished; every call made after destroy()
   * gets the library's invalid-handle code. Calling it again does nothing.
   */
  destroy() {
    const handle = this._handle;
    if (handle === null) return;
    this._handle = null;
    unreleased.unregister(this);
    if (this._inFlight) {
      this._beforeDeferredRelease(handle);
      this._releaseLater = handle;
      return;
    }
    check(native.fn(this._destroyName)(handle), this._destroyName);
  }
}

module.exports = {NativeHandle};
