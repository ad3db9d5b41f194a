'use strict';
// The README's Node example runs as written against the virtual printer.
const assert = require('node:assert');
const {execFile} = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const {test} = require('node:test');
const {TOP, LIBRARY, serve, labelsOf, zbar, tempDir} = require('./helpers');

function readmeExample() {
  const readme = fs.readFileSync(path.join(TOP, 'README.md'), 'utf8');
  const section = readme.slice(readme.indexOf('\n## Node.js and Electron\n'));
  return /```js\n([\s\S]*?)```/.exec(section)[1];
}

test('the README example prints its label', async (t) => {
  const vp = await serve(t);
  const example = readmeExample();
  assert.ok(example.includes("'NET,127.0.0.1,9187'"));
  // The example, in a project where require('mozelabel') finds this package.
  const app = tempDir(t);
  fs.mkdirSync(path.join(app, 'node_modules'));
  fs.symlinkSync(path.resolve(__dirname, '..'), path.join(app, 'node_modules', 'mozelabel'), 'dir');
  fs.writeFileSync(path.join(app, 'example.js'), example.replace('9187', String(vp.port)));
  const out = await new Promise((resolve, reject) => {
    execFile(process.execPath, ['example.js'], {cwd: app, env: {...process.env, MOZELABEL_LIBRARY: LIBRARY}},
      (err, stdout, stderr) => (err ? reject(new Error(stderr || err.message)) : resolve(stdout)));
  });
  assert.strictEqual(out, '0 VP00000001\n');
  const labels = await labelsOf(vp);
  assert.deepStrictEqual(zbar(labels[0]), ['CODE-128:12345678', 'QR-Code:https://example.org']);
});
