'use strict';
// Errors for the library's result codes, with the library's own messages.
const os = require('os');
const native = require('./native');
const {Language, ResultCode} = require('./constants');
const {untilNul} = require('./text');

let language = Language.ENGLISH;

/**
 * Chooses the language of the messages errors carry: Language.ENGLISH (the
 * default), Language.CHINESE, or Language.AUTO for the user's.
 */
function setMessageLanguage(value) {
  language = Number(value);
}

function messageLanguage() {
  return language;
}

// Windows stores the library's texts in code page 936 (GBK), Linux in UTF-8.
function decoderFor(code, lang) {
  if (process.platform !== 'win32') return new TextDecoder('utf-8');
  return new TextDecoder(code <= 0 || lang === Language.CHINESE ? 'gbk' : 'windows-1252');
}

/** The library's message for a result code (FormatError), decoded. */
function errorMessage(code, lang = language) {
  const buffer = Buffer.alloc(1024);
  native.fn('FormatError')(code, lang, buffer, 0, buffer.length);
  const text = decoderFor(code, lang).decode(untilNul(buffer));
  return text || `system error ${code}`;
}

/**
 * A nonzero result code: `code`, the C `function` that returned it and the
 * library's `text` for it. Reads that stopped short put what came in `data`,
 * writes the count sent in `transferred`, waits for the printer the status
 * byte it last gave in `status`; `detail` says what the call was given or
 * tried, such as the field of a refused setting.
 */
class MozeError extends Error {
  constructor(code, fn, {text, data, transferred, status, detail} = {}) {
    const message = text === undefined ? errorMessage(code) : text;
    super(`${fn} returned ${code}: ${message.split('\n').join(' ')}${detail ? ` (${detail})` : ''}`);
    this.name = new.target.name;
    this.code = code;
    this.function = fn;
    this.text = message;
    if (data !== undefined) this.data = data;
    if (transferred !== undefined) this.transferred = transferred;
    if (status !== undefined) this.status = status;
    if (detail) this.detail = detail;
  }
}

/** A status byte in words: the names of its set bits ("out of paper, printing"), or "ready". */
function statusText(status, lang = language) {
  const buffer = Buffer.alloc(256);
  check(native.fn('FormatStatus')(status, lang, buffer, buffer.length), 'FormatStatus');
  return decoderFor(0, lang).decode(untilNul(buffer));   // the library's own words
}

/**
 * The library's verdict on a setting string or URI (bytes, NUL-terminated)
 * without opening it: {code, reason} with the port creator's code (0 when it
 * takes the setting) and one line naming the refused field and what it must
 * be, or what the port opens (moze_io_setting_reason).
 */
function settingReasonOf(setting) {
  const buffer = Buffer.alloc(512);
  const code = native.fn('moze_io_setting_reason')(setting, buffer, 0, buffer.length);
  return {code, reason: decoderFor(1, Language.ENGLISH).decode(untilNul(buffer))};
}

/** The printer or port handle is null, destroyed or not one of the library's. */
class HandleError extends MozeError {}
/** An argument out of range (-1). */
class ArgumentError extends MozeError {}
/** The printer's port is not open (-309). */
class PortNotOpenError extends MozeError {}
/** A write or read ran out of time. */
class PortTimeoutError extends MozeError {}
/** The printer could not be reached or dropped the connection. */
class ConnectionFailedError extends MozeError {}

const FAMILIES = new Map([
  [ResultCode.INVALID_HANDLE, HandleError],
  [ResultCode.IO_HANDLE, HandleError],
  [ResultCode.PARAMETER, ArgumentError],
  [ResultCode.NOT_OPEN, PortNotOpenError],
  [ResultCode.WRITE_TIMEOUT, PortTimeoutError],
  [ResultCode.READ_TIMEOUT, PortTimeoutError],
  [ResultCode.OPEN_FAILED, ConnectionFailedError],
  [ResultCode.NET_CONNECT, ConnectionFailedError],
  [ResultCode.NET_HOST_NOT_FOUND, ConnectionFailedError],
]);
// The system's codes for a printer that cannot be reached.
const CONNECTION_CODES = process.platform === 'win32'
  ? [10061, 10054, 10053, 10051, 10065, 10060]
  : ['ECONNREFUSED', 'ECONNRESET', 'ECONNABORTED', 'ENETUNREACH', 'EHOSTUNREACH', 'ETIMEDOUT', 'EPIPE']
    .map((name) => os.constants.errno[name]);
for (const code of CONNECTION_CODES) FAMILIES.set(code, ConnectionFailedError);

/** The error class a code raises. */
function errorClass(code) {
  return FAMILIES.get(code) || MozeError;
}

/** check() for a call given a port setting: the error says which field was refused, or what the port tried. */
function checkSetting(code, fn, setting) {
  if (code !== 0) {
    const handleCodes = [ResultCode.INVALID_HANDLE, ResultCode.IO_HANDLE];
    check(code, fn, {detail: handleCodes.includes(code) ? undefined : settingReasonOf(setting).reason});
  }
}

/** Throws the matching error for a nonzero code. */
function check(code, fn, details) {
  if (code !== 0) {
    const Cls = errorClass(code);
    throw new Cls(code, fn, details);
  }
}

module.exports = {
  MozeError, HandleError, ArgumentError, PortNotOpenError, PortTimeoutError, ConnectionFailedError,
  errorMessage, statusText, settingReasonOf, errorClass, check, checkSetting, setMessageLanguage, messageLanguage,
};
