// The static search against the search program on the same base: every request is asked of
// sorvind (as a CGI program) and of the static search's script reading the bundle from disk, and
// both must list the same files in the same order, with the same more-results flag or message.
// The requests: the search tests' cases, then random ones drawn from the base's own keys
// (keywords, prefixes, +/-, quoted words, letter case, far pages) and dates.
// Usage: node exactness.mjs SCRIPT SORVIND INI BUNDLE-DIR RANDOM-COUNT SEED
// The environment gives LISTORA_DRIVES. Phrases (a quoted text with spaces) are compared as
// sorvind answers them today: one keyword with a space, which matches no key.
import { loadScript, diskReader, sorvindAnswer } from './bundle_reader.mjs';

const [scriptPath, sorvind, ini, bundleDir, randomCount, seedText] = process.argv.slice(2);
const search = loadScript(scriptPath);
const bundle = await search.openBundle(diskReader(bundleDir));

const askSorvind = (params) => sorvindAnswer(sorvind, ini, params);

// The script's answer to the same parameters.
async function askScript(params) {
  const get = (name) => {
    const found = Object.keys(params).find((k) => k.toLowerCase() === name.toLowerCase());
    return found === undefined ? null : params[found];
  };
  const request = search.readRequest(get, new Date());
  const result = await search.answer(bundle, request);
  const links = [];
  for (const ref of result.refs) links.push(search.describeHit(bundle, await bundle.record(ref)).link);
  // The bytes the script would have sent, as sorvind gets them (latin1, as read above).
  return { links: links.map((l) => Buffer.from(l, 'utf8').toString('latin1')), more: result.more,
           message: result.message };
}

let compared = 0, hits = 0;
const failures = [];
async function compare(params) {
  const expected = askSorvind(params);
  const got = await askScript(params);
  compared += 1;
  hits += expected.links.length;
  const same = expected.more === got.more && expected.message === got.message &&
    expected.links.length === got.links.length && expected.links.every((l, i) => l === got.links[i]);
  if (!same && failures.length < 10) {
    failures.push(`${expected.query}\n  sorvind: ${expected.links.length} files, more ${expected.more}, ${expected.message}` +
      `\n  script:  ${got.links.length} files, more ${got.more}, ${got.message}` +
      `\n  first difference at ${expected.links.findIndex((l, i) => l !== got.links[i])}`);
  }
  if (!same && failures.length === 10) failures.push('...');
  return expected;
}

const searchFor = (text, page = 0) => ({ Action: 'Search', SearchStr: text, MultiPage: String(page) });
const findFrom = (date, page = 0) => ({ Action: 'Find', DateStr: date, DateButton: 'DateStr', MultiPage: String(page) });

// The cases of the search program's own tests.
const fixed = [
  searchFor('zip'), searchFor('ZIP'), searchFor('zip*'), searchFor('zip *'), searchFor('+zip +dos'),
  searchFor('zip -dos'), searchFor('-dos'), searchFor('ab'), searchFor('a b'), searchFor('+ab zip'),
  searchFor('"x-ray"'), searchFor('x-ray'), searchFor('foo;bar'), searchFor('"foo bar"'),
  searchFor('-zip*'), searchFor('dos', 1), searchFor('dos', 2), searchFor('dos', 32767), searchFor('dos', -3),
  searchFor(''), searchFor('"unbalanced quote'), searchFor('r&d'), searchFor('+zip* +dos -free'),
  searchFor(Array.from({ length: 35 }, (_, i) => `w${String(i).padStart(2, '0')}`).join(' ')),
  searchFor('caf\u00e9 zip'), searchFor('x'.repeat(80)), searchFor('+'.repeat(10) + 'zip'),
  { SearchStr: 'zip' }, { Action: 'Other', SearchStr: 'zip', MultiPage: 'abc' },
  findFrom('1999-05-07'), findFrom('1999 05 07'), findFrom('1999.05.07'), findFrom('1999:05:07'),
  findFrom('07/05/1999'), findFrom('1999'), findFrom(''), findFrom('1999-1-5'), findFrom('2100-01-01'),
  findFrom('1990', 3), findFrom('2001 - 01 - 01'), findFrom('1'.repeat(70)), findFrom('19990101000'),
  { Action: 'Find', DateButton: 'Week' }, { Action: 'find', DateButton: 'Month', DateStr: '1999-01-01' },
];
for (const params of fixed) await compare(params);

// Random requests from the base's own keys, seeded: the seed is printed, so that a failure can
// be asked again.
let state = Number(seedText) >>> 0;
const random = () => {
  state = (state + 0x6D2B79F5) >>> 0;
  let t = state;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
};
const pick = (list) => list[Math.floor(random() * list.length)];

const table = await bundle.keyTable();
const keys = [];
for (let b = 0; b < table.blocks; b++) {
  for (const entry of (await bundle.keyBlock(b)).entries) {
    if (entry.key.every((c) => c > 0x20 && c < 0x7F && c !== 0x22)) keys.push({ text: String.fromCharCode(...entry.key), count: entry.count });
  }
}
const common = keys.filter((k) => k.count > 40);
const words = keys.filter((k) => /^[a-z0-9]+$/.test(k.text));
const anyKey = () => (random() < 0.5 && common.length ? pick(common) : pick(keys)).text;
const mixCase = (text) => [...text].map((c) => (random() < 0.3 ? c.toUpperCase() : c)).join('');
function randomKeyword() {
  const r = random();
  if (r < 0.2) return `${pick(words).text.slice(0, 3 + Math.floor(random() * 3))}*`;
  if (r < 0.3) return `"${anyKey()}"`;
  if (r < 0.4) return mixCase(anyKey());
  return anyKey();
}
function randomSearch() {
  const n = 1 + Math.floor(random() * 3);
  return Array.from({ length: n }, () => {
    const r = random();
    return (r < 0.3 ? '+' : r < 0.45 ? '-' : '') + randomKeyword();
  }).join(' ');
}
const year = () => String(1980 + Math.floor(random() * 30));
function randomDate() {
  const r = random();
  if (r < 0.3) return year();
  if (r < 0.6) return `${year()}-${String(1 + Math.floor(random() * 12)).padStart(2, '0')}-${String(1 + Math.floor(random() * 28)).padStart(2, '0')}`;
  if (r < 0.8) return `${year()}${String(Math.floor(random() * 14)).padStart(2, '0')}`;
  return `${year()}-${1 + Math.floor(random() * 12)}`;
}

// A prefix keyword that another walk tests counts the file through the first entry at or after
// (keyword, file): a key B right after the keyword's own key A counts its first file only while
// A has no value beyond that file. Both sides of that rule, for the files of such key pairs.
// The pairs where B does not begin with A too: there the file does not count.
const pairs = [0, 0];
for (let b = 0; b < table.blocks && pairs[0] + pairs[1] < 16; b++) {
  const { entries } = await bundle.keyBlock(b);
  for (let e = 0; e + 1 < entries.length; e++) {
    const [a, next] = [entries[e], entries[e + 1]];
    if (a.key.length < 3 || !a.key.every((c) => c > 0x20 && c < 0x7F && c !== 0x22 && c !== 0x2A)) continue;
    const begins = next.key.length > a.key.length && next.key.slice(0, a.key.length).every((c, i) => c === a.key[i]);
    if (pairs[begins ? 1 : 0] >= 8) continue;
    const first = next.values ? next.values[0] : next.chunks[0].first;
    const name = (await bundle.record(first)).name;
    if (!name.every((c) => c > 0x20 && c < 0x7F && c !== 0x22)) continue;
    const prefix = String.fromCharCode(...a.key);
    for (const control of ['+', '-']) await compare(searchFor(`"${String.fromCharCode(...name)}" ${control}${prefix}*`));
    pairs[begins ? 1 : 0] += 1;
  }
}

for (let i = 0; i < Number(randomCount); i++) {
  const find = random() < 0.25;
  const params = find ? findFrom(randomDate()) : searchFor(randomSearch());
  const first = await compare(params);
  // A later page, and for a long answer a far one: paging must cut where sorvind does.
  if (first.more) {
    await compare({ ...params, MultiPage: '1' });
    if (random() < 0.3) await compare({ ...params, MultiPage: String(2 + Math.floor(random() * 40)) });
  }
}

// Phrases: a quoted text with spaces. While sorvind takes one as a single keyword with a space
// (it then finds nothing), the script is compared with it as it is, and its answer for phrases
// (switched on by a manifest that says "phrases") with every file whose name or description
// holds the words; once sorvind finds a phrase, the script's phrase answers are compared with
// sorvind's like every other request.
const every = [];
for (const b of (await bundle.dateTable()).blocks.keys()) for (const k of await bundle.dateBlock(b)) every.push(...k.values);
const phraseCases = [];
for (const ref of every.slice(0, 4000)) {
  const words = String.fromCharCode(...(await bundle.record(ref)).description).split(/[ \t\r\n]+/);
  for (let w = 0; w + 1 < words.length && phraseCases.length < 12; w += 7) {
    const pair = [words[w], words[w + 1]];
    if (!pair.every((x) => /^[A-Za-z0-9]{3,20}$/.test(x))) continue;
    // Words the index holds: a stop word, looked up as a required keyword, finds nothing.
    const indexed = await Promise.all(pair.map((x) => bundle.exactKey(Uint8Array.from(x.toLowerCase(), (c) => c.charCodeAt(0)))));
    if (indexed.every(Boolean)) phraseCases.push(pair.join(' '));
  }
}
const sorvindPhrases = phraseCases.some((p) => askSorvind(searchFor(`"${p}"`)).links.length > 0);
for (const phrase of phraseCases) await compare(searchFor(`"${phrase}"`));
bundle.manifest.phrases = true;
if (sorvindPhrases) {
  for (const phrase of phraseCases) await compare(searchFor(`"${phrase}"`));
} else {
  const words = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
  for (const phrase of phraseCases) {
    const want = [];
    for (const ref of every) {
      const record = await bundle.record(ref);
      const wanted = phrase.split(' ').map(words);
      if (search.holdsPhrase(record.name, wanted) || search.holdsPhrase(record.description, wanted)) want.push(ref);
    }
    const result = await search.answer(bundle, search.readRequest((n) => searchFor(`"${phrase}"`)[n] ?? null, new Date()));
    const got = result.refs;
    compared += 1;
    hits += got.length;
    if (!result.more && (got.length !== new Set(want).size || !want.every((r) => got.includes(r)))) {
      failures.push(`phrase "${phrase}": ${got.length} files, ${new Set(want).size} hold it`);
    }
    if (want.length === 0) failures.push(`phrase "${phrase}" is held by no file`);
  }
}
delete bundle.manifest.phrases;
console.log(`phrases ${sorvindPhrases ? 'compared with sorvind' : 'compared with the files that hold them (sorvind answers no phrase yet)'}`);

console.log(`seed ${seedText}: ${compared} requests, ${hits} rows compared`);
if (failures.length) {
  console.log(`FAILED: the static search differs from sorvind:\n${failures.join('\n')}`);
  process.exit(1);
}
if (hits === 0) {
  console.log('FAILED: no request found any file');
  process.exit(1);
}
