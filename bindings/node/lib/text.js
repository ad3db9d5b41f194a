'use strict';
// Texts and file names as the bytes the library takes: NUL-terminated, in a
// charset the caller chose.

// Buffer's encoders, with the characters each can carry unchanged: the
// others are refused rather than silently replaced.
const ENCODINGS = {
  ascii: /^[\x00-\x7f]*$/,
  latin1: /^[\x00-\xff]*$/,
  utf8: null,
};
const ALIASES = {'utf-8': 'utf8', 'binary': 'latin1', 'iso-8859-1': 'latin1', 'us-ascii': 'ascii'};

/**
 * An encoder for a printer's `encoding` option: "ascii" (the default),
 * "latin1" or "utf8", or a function from a string to a Buffer (for a code
 * page Node does not encode, e.g. GBK through iconv-lite).
 */
function encoder(encoding) {
  if (typeof encoding === 'function') return encoding;
  const name = ALIASES[String(encoding).toLowerCase()] || String(encoding).toLowerCase();
  if (!(name in ENCODINGS)) {
    throw new RangeError(`unknown encoding ${JSON.stringify(encoding)}: use ascii, latin1, utf8 or a function`);
  }
  const allowed = ENCODINGS[name];
  return (text) => {
    if (allowed && !allowed.test(text)) {
      throw new RangeError(`${JSON.stringify(text)} has characters that ${name} cannot carry`);
    }
    return Buffer.from(text, name);
  };
}

/** A string (through `encode`) or bytes as a NUL-terminated C text. */
function cText(value, encode, what = 'content') {
  let bytes;
  if (typeof value === 'string') bytes = Buffer.from(encode(value));
  else if (value instanceof Uint8Array) bytes = Buffer.from(value);
  else throw new TypeError(`${what} must be a string or a Buffer, not ${value === null ? 'null' : typeof value}`);
  if (bytes.includes(0)) throw new RangeError(`${what} holds a NUL byte, which would end it early`);
  return Buffer.concat([bytes, Buffer.alloc(1)]);
}

/**
 * A setting string or file name as an 8-bit export opens it: UTF-8 on
 * Linux; on Windows the system's 8-bit code page, which Node cannot encode,
 * so only ASCII names are taken there.
 */
function cPath(value, what = 'path', platform = process.platform) {
  const text = String(value);
  if (platform === 'win32' && !ENCODINGS.ascii.test(text)) {
    throw new RangeError(`${what} ${JSON.stringify(text)}: only ASCII names can be passed on Windows`);
  }
  return cText(text, (s) => Buffer.from(s, 'utf8'), what);
}

/** A Buffer over the bytes of a Buffer or Uint8Array (no copy). */
function bytesOf(data, what = 'data') {
  if (!(data instanceof Uint8Array)) throw new TypeError(`${what} must be a Buffer or Uint8Array`);
  return Buffer.from(data.buffer, data.byteOffset, data.byteLength);
}

/** The bytes of a C text in a buffer, up to its NUL. */
function untilNul(buffer) {
  const end = buffer.indexOf(0);
  return buffer.subarray(0, end < 0 ? buffer.length : end);
}

module.exports = {encoder, cText, cPath, untilNul, bytesOf};
