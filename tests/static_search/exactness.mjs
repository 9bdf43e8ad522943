// The static search against the search program on the same base: every request is asked of
// sorvind (as a CGI program) and of the static search's script reading the bundle from disk, and
// both must list the same files in the same order, with the same next-page flag or the same
// words to the visitor (a date that names no date, nothing to search for, a page past the end).
// The requests: the search tests' cases, dates that are no calendar dates, pages at and past the
// end, phrases drawn from the base's descriptions (across line breaks, with short and stop words
// inside, beside excluded words), then random ones drawn from the base's own keys (keywords,
// prefixes, +/-, quoted words, phrases, letter case, far pages) and dates.
// Usage: node exactness.mjs SCRIPT SORVIND INI BUNDLE-DIR RANDOM-COUNT SEED [KINDS], KINDS the
// kinds of phrase (as the summary names them, comma-separated) that the base must give cases of.
// The environment gives LISTORA_DRIVES.
import { loadScript, diskReader, sorvindAnswer } from './bundle_reader.mjs';

const [scriptPath, sorvind, ini, bundleDir, randomCount, seedText, requiredKinds = ''] = process.argv.slice(2);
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
  const links = [], marked = [];
  for (const ref of result.refs) {
    const hit = search.describeHit(bundle, await bundle.record(ref), result.keywords);
    links.push(hit.link);
    for (const part of [...hit.nameParts, ...hit.descriptionParts]) if (part.marked) marked.push(part.text);
  }
  // The bytes the script would have sent, as sorvind gets them (latin1, as read above).
  const asBytes = (text) => Buffer.from(text, 'utf8').toString('latin1');
  return { links: links.map(asBytes), more: result.more, marked: marked.map(asBytes),
           message: result.notice ? asBytes(result.notice.text) : null };
}

let compared = 0, hits = 0, marks = 0;
const failures = [];
async function compare(params) {
  const expected = askSorvind(params);
  const got = await askScript(params);
  compared += 1;
  hits += expected.links.length;
  marks += expected.marked.length;
  const sameList = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);
  const same = expected.more === got.more && expected.message === got.message &&
    sameList(expected.links, got.links) && sameList(expected.marked, got.marked);
  if (!same && failures.length < 10) {
    failures.push(`${expected.query}\n  sorvind: ${expected.links.length} files, more ${expected.more}, ${expected.marked.length} marked, ${expected.message}` +
      `\n  script:  ${got.links.length} files, more ${got.more}, ${got.marked.length} marked, ${got.message}` +
      `\n  first difference at ${expected.links.findIndex((l, i) => l !== got.links[i])}, marked ${expected.marked.findIndex((m, i) => m !== got.marked[i])}`);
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
  // Dates that name no day, month or year of the calendar list nothing; an empty date lists every
  // file, whichever button was chosen.
  findFrom('1995-13-45'), findFrom('11111111111'), findFrom('2001-02-29'), findFrom('2000-02-29'),
  findFrom('1900-02-29'), findFrom('1996-02-29'), findFrom('0000-01-01'), findFrom('0001-01-01'),
  findFrom('1999-1-32'), findFrom('1999-00'), findFrom('199913'), findFrom('19990230'),
  findFrom('19990431'), findFrom('1999-05-07-01'), findFrom('99-05-07'), findFrom('1999/05/07'),
  findFrom('1999-05-07 12:00'), findFrom('12345'), findFrom(' - '), findFrom('1999..12'),
  { Action: 'Find', DateStr: '' }, { Action: 'Find', DateStr: ' - ' }, { Action: 'Find' },
  { Action: 'Find', DateStr: '1995-13-45' }, { Action: 'Find', DateStr: '1996-03-01', DateButton: 'Other' },
  { Action: 'Find', DateStr: '1995-13-45', DateButton: 'Week' }, findFrom('1996-03-01', 40),
];
for (const params of fixed) await compare(params);

// A page at the end of the results and the one after it: sorvind names the last page past
// the end, and both must cut there alike.
// Where the files from a date on fill whole pages, the page after them starts at the end: the
// first date of each base with such a count, if it has one.
const dateCounts = [];
{
  const blocks = (await bundle.dateTable()).blocks;
  const total = blocks.reduce((sum, b) => sum + b[2], 0);
  let before = 0;
  for (const b of blocks.keys()) {
    for (const k of await bundle.dateBlock(b)) {
      const fromZero = k.values.findIndex((v) => v >= 0);
      dateCounts.push({ key: String.fromCharCode(...k.key), count: total - before - (fromZero < 0 ? k.values.length : fromZero) });
      before += k.values.length;
    }
  }
}
const wholePages = dateCounts.find((d) => d.count > 0 && d.count % 200 === 0);
const atTheEnd = wholePages ? [findFrom(`${wholePages.key.slice(0, 4)}-${wholePages.key.slice(4, 6)}-${wholePages.key.slice(6)}`)] : [];
for (const params of [searchFor('dos'), searchFor('zip* dos*'), findFrom('1990'), findFrom(''), ...atTheEnd]) {
  const past = askSorvind({ ...params, MultiPage: '32767' });
  const last = /which end on page (\d+)/.exec(past.message ?? '');
  const lastPage = last ? Number(last[1]) : 1;
  for (const page of [lastPage - 1, lastPage, lastPage + 1]) if (page >= 0) await compare({ ...params, MultiPage: String(page) });
}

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
  if (r < 0.08 && phrasePool.length) return `"${pick(phrasePool)}"`;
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

// Phrases from the descriptions, as a visitor copies them: words side by side, those across a
// line break of the description, three words with a short or a stop word in the middle, in
// mixed case, with a final '.', reversed, beside excluded and required words, marked as a
// prefix, with a ';' for a space, of only words the index leaves out, and cut at the keyword's
// length. Words with a quote or bytes beyond ASCII are left out: a visitor types those in
// another encoding than the base's.
const every = [];
for (const b of (await bundle.dateTable()).blocks.keys()) for (const k of await bundle.dateBlock(b)) every.push(...k.values);
const typable = (word) => /^[\x21-\x7e]+$/.test(word) && !word.includes('"');
const isIndexWord = (word) => /^[A-Za-z0-9]{3,20}$/.test(word.replace(/\.$/, '')) && !bundle.manifest.stopWords.includes(word.replace(/\.$/, '').toLowerCase());
// The description's words with what stands before each: [{word, before}].
function wordsOf(description) {
  const out = [];
  for (const m of String.fromCharCode(...description).matchAll(/([ \t\r\n]*)([^ \t\r\n]+)/g)) out.push({ word: m[2], before: m[1] });
  return out;
}
const phraseCases = new Map();  // kind -> phrases
const addCase = (kind, phrase, most = 6) => {
  const list = phraseCases.get(kind) ?? phraseCases.set(kind, []).get(kind);
  if (list.length < most && !list.includes(phrase)) list.push(phrase);
};
for (let i = 0; i < every.length && i < 3000; i++) {
  const record = await bundle.record(every[i]);
  const w = wordsOf(record.description);
  for (let k = 0; k + 1 < w.length; k++) {
    const [a, b, c] = [w[k], w[k + 1], w[k + 2]];
    if (!typable(a.word) || !typable(b.word)) continue;
    const pair = `${a.word} ${b.word}`;
    if (/[\r\n]/.test(b.before)) addCase('across a line break', pair);
    else if (isIndexWord(a.word) && isIndexWord(b.word)) addCase('side by side', pair);
    if (c && typable(c.word) && !isIndexWord(b.word) && (isIndexWord(a.word) || isIndexWord(c.word))) {
      addCase(b.word.replace(/\.$/, '').length < 3 ? 'a short word inside' : 'a stop word or another word inside', `${pair} ${c.word}`);
    }
    if (/\.$/.test(b.word) && isIndexWord(a.word)) addCase('a final dot', pair, 3);
    if (k + 5 < w.length && w.slice(k, k + 6).every((x) => typable(x.word))) addCase('cut at 63 characters', w.slice(k, k + 6).map((x) => x.word).join(' ').padEnd(70, ' x'), 2);
    const other = w.find((x, at) => at !== k && at !== k + 1 && isIndexWord(x.word));
    if (other && isIndexWord(a.word)) addCase('beside an excluded word', `${pair}|${other.word}`, 4);
  }
}
const phrasePool = [...(phraseCases.get('side by side') ?? []), ...(phraseCases.get('across a line break') ?? [])];
const mixed = (text) => [...text].map((c, i) => (i % 2 ? c.toUpperCase() : c.toLowerCase())).join('');
const phraseRequests = [];
for (const [kind, list] of phraseCases) {
  for (const entry of list) {
    const [phrase, other] = entry.split('|');
    if (kind === 'beside an excluded word') {
      phraseRequests.push(`"${phrase}" -${other}`, `-"${phrase}" ${other}`, `+"${phrase}" +${other}`, `+${other} -"${phrase}"`);
    } else {
      phraseRequests.push(`"${phrase}"`);
    }
  }
}
for (const phrase of phrasePool.slice(0, 4)) {
  const [a, b] = phrase.split(' ');
  phraseRequests.push(`"${mixed(phrase)}"`, `"${b} ${a}"`, `"${a};${b}"`, `*"${phrase}"`, `"${phrase}"*`,
    `"${phrase}" zip`, `dos "${phrase}"`, `"${phrase}" "${phrase}"`, `+"${phrase}" -"${b} ${a}"`, `"  ${a}   ${b}  "`);
}
phraseRequests.push('"the and"', '"of a" zip', '"a b c"', '+"the for" zip', '"x-ray vision"', '"shareware episode"');
for (const kind of requiredKinds.split(',').filter(Boolean)) if (!phraseCases.get(kind)?.length) failures.push(`no phrase ${kind} in this base`);
let phraseHits = 0;
for (const text of phraseRequests) {
  const first = await compare(searchFor(text));
  phraseHits += first.links.length;
  if (first.more) await compare(searchFor(text, 1));
}
console.log(`phrases: ${phraseRequests.length} requests (${[...phraseCases].map(([k, l]) => `${l.length} ${k}`).join(', ')}), ${phraseHits} rows`);
if (phraseHits === 0) failures.push('no phrase found any file');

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

console.log(`seed ${seedText}: ${compared} requests, ${hits} rows and ${marks} marked words compared`);
if (failures.length) {
  console.log(`FAILED: the static search differs from sorvind:\n${failures.join('\n')}`);
  process.exit(1);
}
if (hits === 0) {
  console.log('FAILED: no request found any file');
  process.exit(1);
}
