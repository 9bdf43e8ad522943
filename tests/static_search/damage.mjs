// Damaged bundles: a shard cut short, a byte changed, a shard of another run in its place, a
// shard repacked with changed contents (a wrong checksum), a missing shard and a broken pointer.
// For each, the requests that read the shard must fail as unavailable, never answer.
// Usage: node damage.mjs SCRIPT BUNDLE-DIR OTHER-BUNDLE-DIR WORK-DIR
import { cpSync, readFileSync, rmSync, truncateSync, unlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { gunzipSync, gzipSync } from 'node:zlib';
import { loadScript, diskReader } from './bundle_reader.mjs';

const [scriptPath, bundleDir, otherDir, workDir] = process.argv.slice(2);
const search = loadScript(scriptPath);

const requests = {
  word: { Action: 'Search', SearchStr: 'dos' },
  required: { Action: 'Search', SearchStr: '+dos +zip' },
  date: { Action: 'Find', DateStr: '1980' },
};

async function ask(folder, params, log) {
  const bundle = await search.openBundle(diskReader(folder, log));
  const result = await search.answer(bundle, search.readRequest((n) => params[n] ?? null, new Date()));
  for (const ref of result.refs) await bundle.record(ref);
  return result;
}

// The shards each request reads, by kind (the folder they lie in and their envelope's kind).
const read = {};
for (const [name, params] of Object.entries(requests)) {
  const paths = [];
  const result = await ask(bundleDir, params, (path) => paths.push(path));
  if (result.refs.length === 0) throw new Error(`${name} finds nothing: no damage would show`);
  read[name] = paths;
}
const kindOf = (folder, path) => {
  const bytes = readFileSync(join(folder, path));
  return (bytes[0] === 0x1F ? gunzipSync(bytes) : bytes)[4];
};
const otherShard = (kind, except) => {
  for (const line of readFileSync(join(otherDir, `keep-${readFileSync(join(otherDir, 'current'), 'utf8').trim()}.lst`), 'utf8').split('\n')) {
    if (line && line !== except && kindOf(otherDir, line) === kind) return line;
  }
  throw new Error(`the other bundle has no shard of kind ${kind}`);
};

const damages = {
  'cut short': (path) => truncateSync(path, Math.floor(readFileSync(path).length / 2)),
  'a byte changed': (path) => {
    const bytes = readFileSync(path);
    bytes[Math.floor(bytes.length / 2)] ^= 0x5A;
    writeFileSync(path, bytes);
  },
  'repacked with a changed byte': (path) => {
    const bytes = gunzipSync(readFileSync(path));
    bytes[bytes.length - 1] ^= 0x01;
    writeFileSync(path, gzipSync(bytes));
  },
  'missing': (path) => unlinkSync(path),
};

let checked = 0;
const failures = [];
async function expectUnavailable(what, folder, params) {
  try {
    const result = await ask(folder, params);
    failures.push(`${what}: answered ${result.refs.length} files instead of failing`);
  } catch (error) {
    if (!(error instanceof search.Unavailable)) failures.push(`${what}: ${error.stack}`);
  }
  checked += 1;
}

// One copy of the bundle, each damage done to one file of it and undone after its requests.
const work = join(workDir, 'damaged');
rmSync(work, { recursive: true, force: true });
cpSync(bundleDir, work, { recursive: true });
async function withDamage(path, apply, what, params) {
  const target = join(work, path);
  const original = readFileSync(target);
  apply(target);
  await expectUnavailable(what, work, params);
  writeFileSync(target, original);
}

for (const [name, paths] of Object.entries(requests).map(([n]) => [n, read[n]])) {
  // The first shard of each kind the request read: tables, blocks, postings and rows.
  const seen = new Set();
  for (const path of paths) {
    if (path === 'current') continue;
    const kind = kindOf(bundleDir, path);
    if (seen.has(kind)) continue;
    seen.add(kind);
    for (const [damage, apply] of Object.entries(damages)) {
      await withDamage(path, apply, `${name}, ${path} (kind ${kind}) ${damage}`, requests[name]);
    }
    const other = readFileSync(join(otherDir, otherShard(kind, path)));
    await withDamage(path, (target) => writeFileSync(target, other), `${name}, ${path} (kind ${kind}) of another run`, requests[name]);
  }
}

const pointers = [['a pointer to no manifest', '0123456789abcdef\n'], ['a broken pointer', 'x'], ['no pointer', null]];
for (const [damage, pointer] of pointers) {
  await withDamage('current', (target) => (pointer === null ? unlinkSync(target) : writeFileSync(target, pointer)), damage, requests.word);
}
// Undone, the copy answers again: the damage, not the copying, made the requests fail.
for (const params of Object.values(requests)) await ask(work, params);
rmSync(work, { recursive: true, force: true });

console.log(`${checked} damaged bundles checked`);
if (failures.length) {
  console.log(`FAILED:\n${failures.join('\n')}`);
  process.exit(1);
}
