'use strict';
// File and queue names for the exports with a UTF-16 twin on Windows
// (KVAD_BitMapW, DriverPortOpenW): through the twin any name reaches the
// system. Elsewhere, and with a DLL older than the twins, a name goes to the
// 8-bit export as cPath makes it.
const native = require('./native');
const {cPath} = require('./text');

/**
 * [the export to call, the name as that export takes it] for passing `value`
 * to `narrow` or to its W twin: the W export gets the string itself, which
 * koffi passes as UTF-16 (its char16_t declaration); a NUL is refused
 * before any call, as cPath refuses it. `library` is {name: function} of
 * the loaded exports (the loaded library's by default).
 */
function nameCall(narrow, value, what, {platform = process.platform, library} = {}) {
  const wide = `${narrow}W`;
  if (platform === 'win32' && (library || native.functions())[wide]) {
    const text = String(value);
    if (text.includes('\0')) throw new RangeError(`${what} holds a NUL, which would end it early`);
    return [wide, text];
  }
  return [narrow, cPath(value, what, platform)];
}

module.exports = {nameCall};
