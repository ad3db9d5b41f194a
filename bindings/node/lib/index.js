'use strict';
// Label printers from Node.js and Electron: the mozelabel C library through
// koffi, loaded at run time, so no native module is built.
const native = require('./native');
const constants = require('./constants');
const errors = require('./errors');
const {Printer} = require('./printer');
const {Port} = require('./port');
const {cPath, untilNul} = require('./text');

/** The library's version number (KVAD_GetDllVersion). */
function version() {
  return native.fn('KVAD_GetDllVersion')();
}

/** The locations of the attached USB printers; each opens as "USB,<location>". */
function listUsb(size = 4096) {
  const buffer = Buffer.alloc(size);
  errors.check(native.fn('moze_io_list_usb')(buffer, size, new Int32Array(1), 0), 'moze_io_list_usb');
  return untilNul(buffer).toString('latin1').split('\n').filter(Boolean);
}

/** The library's verdict on a setting without opening it: {code, reason} (moze_io_setting_reason). */
function settingReason(setting) {
  return errors.settingReasonOf(cPath(setting, 'setting'));
}

/** Appends a trace of every port operation to `path`; null turns it off. */
function setTraceFile(path) {
  errors.check(native.fn('moze_io_set_trace_file')(path === null ? null : cPath(path)), 'moze_io_set_trace_file');
}

module.exports = {
  ...constants,
  Printer,
  Port,
  MozeError: errors.MozeError,
  HandleError: errors.HandleError,
  ArgumentError: errors.ArgumentError,
  PortNotOpenError: errors.PortNotOpenError,
  PortTimeoutError: errors.PortTimeoutError,
  ConnectionFailedError: errors.ConnectionFailedError,
  LibraryNotFoundError: native.LibraryNotFoundError,
  errorMessage: errors.errorMessage,
  statusText: errors.statusText,
  setMessageLanguage: errors.setMessageLanguage,
  messageLanguage: errors.messageLanguage,
  loadLibrary: native.loadLibrary,
  libraryPath: native.libraryPath,
  libraryCandidates: native.libraryCandidates,
  version,
  listUsb,
  setTraceFile,
  settingReason,
};
