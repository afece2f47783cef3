// SPDX-License-Identifier: MIT
//
// Runs a WASI (preview 1) command module under Node, with this process's
// standard input, output and error as its own, and exits with its status:
//
//   node --no-warnings wasi/run.mjs MODULE.wasm [ARG...]
//
// The module gets its arguments and nothing else: no environment and no
// folder of the file system. --no-warnings keeps Node's notice that WASI is
// experimental off standard error, which belongs to the module.
import { readFile } from 'node:fs/promises';
import { WASI } from 'node:wasi';

const [file, ...args] = process.argv.slice(2);
if (!file) {
    process.stderr.write('usage: node --no-warnings run.mjs MODULE.wasm [ARG...]\n');
    process.exit(2);
}
const wasi = new WASI({ version: 'preview1', args: [file, ...args], env: {}, returnOnExit: true });
const module = await WebAssembly.compile(await readFile(file));
// wasiImport, not getImportObject(), which Node 18 (Debian 12's) lacks.
const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi.wasiImport });
process.exitCode = wasi.start(instance);
