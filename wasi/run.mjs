// SPDX-License-Identifier: MIT
//
// Runs a WASI (preview 1) command module under Node, with this process's
// standard input, output and error as its own, and exits with its status:
//
//   node --no-warnings wasi/run.mjs MODULE.wasm [ARG...]
//
// The release carries it beside the module, as tolva-hello-VERSION-wasi.mjs.
// The module gets its arguments and nothing else: no environment and no
// folder of the file system. --no-warnings keeps Node's notice that WASI is
// experimental off standard error, which belongs to the module.
import { readFile } from 'node:fs/promises';
import { basename } from 'node:path';
import { WASI } from 'node:wasi';

const [file, ...args] = process.argv.slice(2);
if (!file) {
    process.stderr.write(`usage: node --no-warnings ${basename(process.argv[1])} MODULE.wasm [ARG...]\n`);
    process.exit(2);
}
const wasi = new WASI({ version: 'preview1', args: [file, ...args], env: {}, returnOnExit: true });
let bytes;
try {
    bytes = await readFile(file);
} catch (e) {
    process.stderr.write(`${basename(process.argv[1])}: cannot read ${file}: ${e.code || e.message}\n`);
    process.exit(2);
}
// A file that is no WASI command module is this script's error, as a file
// that cannot be read is: status 2, not the 1 of a failed write.
let instance;
try {
    const module = await WebAssembly.compile(bytes);
    // wasiImport, not getImportObject(), which Node 18 (Debian 12's) lacks.
    instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi.wasiImport });
} catch (e) {
    process.stderr.write(`${basename(process.argv[1])}: ${file} is no WASI module that runs here: ${e.message}\n`);
    process.exit(2);
}
// A trap ends the module as abort(3) ends a program: 128 plus SIGABRT's 6.
// A module without what a command exports (_start, its memory) is no
// command.
try {
    process.exitCode = wasi.start(instance);
} catch (e) {
    const trap = e instanceof WebAssembly.RuntimeError;
    process.stderr.write(`${basename(process.argv[1])}: ${file} ${trap ? 'trapped' : 'is no WASI command'}: ${e.message}\n`);
    process.exitCode = trap ? 134 : 2;
}
