'use strict';
// Finding and loading the mozelabel library, and its exports as koffi
// functions. Every export is cdecl; the prototypes are the header's own
// declarations (declarations.js, generated).
const fs = require('fs');
const path = require('path');
const koffi = require('koffi');
const declarations = require('./declarations');

const ENV_VARIABLE = 'MOZELABEL_LIBRARY';
const PACKAGE_DIR = path.resolve(__dirname, '..');

// The package's own copies, by process.platform-process.arch.
const PACKAGED = {
  'win32-ia32': 'mozelabel.dll',
  'win32-x64': 'mozelabel.dll',
  'linux-x64': 'libmozelabel.so.1',
};

koffi.opaque('Printer');
koffi.opaque('moze_io_port');
koffi.opaque('moze_io_uri');
const Timeouts = koffi.struct('moze_io_timeout', {
  read_interval: 'int',
  read_multiplier: 'int',
  read_constant: 'int',
  write_multiplier: 'int',
  write_constant: 'int',
  open: 'int',
});

class LibraryNotFoundError extends Error {
  constructor(tried) {
    const lines = ['the mozelabel library could not be loaded; tried:'];
    for (const [name, reason] of tried) lines.push(`  ${name}: ${reason}`);
    lines.push(`set ${ENV_VARIABLE} to the library's path, or pass its path to loadLibrary()`);
    super(lines.join('\n'));
    this.name = 'LibraryNotFoundError';
    this.tried = tried;
  }
}

/**
 * Where the library is looked for, in order. An explicit path, else
 * MOZELABEL_LIBRARY, is the only candidate: a library the caller named is
 * never silently replaced by another. Otherwise the package's own copy for
 * this platform and architecture, then the system's by name.
 */
function libraryCandidates(explicit, {env = process.env, platform = process.platform, arch = process.arch,
  packageDir = PACKAGE_DIR} = {}) {
  if (explicit) return [String(explicit)];
  if (env[ENV_VARIABLE]) return [env[ENV_VARIABLE]];
  const windows = platform === 'win32';
  const join = windows ? path.win32.join : path.posix.join;
  const candidates = [];
  const key = `${platform}-${arch}`;
  // Inside an Electron asar archive the library can only be loaded from
  // the archive's unpacked twin.
  const dir = packageDir.replace(/([\\/])app\.asar(?=[\\/])/, '$1app.asar.unpacked');
  if (PACKAGED[key]) candidates.push(join(dir, 'native', key, PACKAGED[key]));
  candidates.push(windows ? 'mozelabel.dll' : 'libmozelabel.so.1');
  return candidates;
}

function isPath(name) {
  return name.includes('/') || (process.platform === 'win32' && name.includes('\\'));
}

/** Loads the first candidate that loads and is the mozelabel library. */
function load(explicit, options = {}) {
  const loader = options.loader || ((name) => koffi.load(name));
  const tried = [];
  for (const name of libraryCandidates(explicit, options)) {
    if (isPath(name) && !fs.existsSync(name)) {
      tried.push([name, 'no such file']);
      continue;
    }
    let lib;
    try {
      lib = loader(name);
    } catch (e) {
      tried.push([name, e.message || String(e)]);
      continue;
    }
    try {
      lib.func('int __cdecl KVAD_GetDllVersion(void)');
    } catch (e) {
      tried.push([name, 'loads, but is not the mozelabel library (no KVAD_GetDllVersion)']);
      continue;
    }
    return {lib, name};
  }
  throw new LibraryNotFoundError(tried);
}

/** {name: koffi function} of every declared export the library has. */
function bind(lib) {
  const functions = {};
  for (const prototype of declarations) {
    const name = /(\w+)\(/.exec(prototype)[1];
    try {
      functions[name] = lib.func(prototype);
    } catch (e) {
      // An export of a newer or another platform's library: absent here.
    }
  }
  return functions;
}

let current = null;

/**
 * Loads the library (see libraryCandidates) and makes it the one the
 * package uses. Without a path, a library already loaded is kept.
 */
function loadLibrary(explicit) {
  if (current && !explicit) return current.name;
  const {lib, name} = load(explicit);
  current = {lib, name, functions: bind(lib)};
  return name;
}

/** The path or name the library in use was loaded from, or null. */
function libraryPath() {
  return current ? current.name : null;
}

/** An export by name; a clear error when the loaded library lacks it. */
function fn(name) {
  const f = functions()[name];
  if (!f) throw new Error(`the loaded mozelabel library (${current.name}) has no ${name}`);
  return f;
}

/** {name: koffi function} of the loaded library's exports, loading it on first need. */
function functions() {
  if (!current) loadLibrary();
  return current.functions;
}

/** Calls an export on koffi's worker threads; resolves to its result. */
function callAsync(name, ...args) {
  const f = fn(name);
  return new Promise((resolve, reject) => {
    f.async(...args, (err, result) => (err ? reject(err) : resolve(result)));
  });
}

module.exports = {
  ENV_VARIABLE, LibraryNotFoundError, Timeouts, libraryCandidates, load, loadLibrary, libraryPath, functions, fn, callAsync,
};
