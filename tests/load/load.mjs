// Sends a mix of requests, CONCURRENCY at a time, to the demo site served on PORT, and meanwhile
// runs the rebuild command (listora -A) twice in a row in SITE-DIR: the first run starts once a
// few answers came back, the second when the first ends, and the requests go on until both runs
// have ended and at least COUNT were answered. Every answer must be whole: status 200, a page
// that ends with its closing tag and lists as many downloads as before the rebuilds, a random
// link in its range, a download with every byte of its file. Prints one line per kind of request
// and one per rebuild; exits 1 on any failed or partial answer, a failed rebuild, or a rebuild
// that no answer overlapped.
// Usage: node load.mjs PORT SITE-DIR COUNT CONCURRENCY -- REBUILD-COMMAND...
import { request as get } from '../support/request.mjs';
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';

const [port, site, countText, concurrencyText, separator, ...rebuild] = process.argv.slice(2);
if (separator !== '--' || rebuild.length === 0) {
  console.error('usage: node load.mjs PORT SITE-DIR COUNT CONCURRENCY -- REBUILD-COMMAND...');
  process.exit(2);
}
const count = Number(countText);
const concurrency = Number(concurrencyText);
const rebuildsWanted = 2;
const rebuildAfter = 2 * concurrency;  // answers before the first rebuild starts
const requestTimeoutMs = 30000;

const wholePage = /<\/HTML>\s*(<!--[^>]*-->\s*)?$/i;
const download = '/download/dosgame/ADVNTR.ZIP';
const downloadBytes = readFileSync(`${site}/bbs/c/max/file/dosgame/ADVNTR.ZIP`);

// Each kind: its address and what its answer must hold. A page's download links are counted
// before the rebuilds and must stay the same: a page cut short or written from half an index
// lists fewer.
const kinds = [
  { name: 'keyword, first page', path: '/cgi-bin/sorvind?Action=Search&SearchStr=zip&MultiPage=0' },
  { name: 'three keywords',
    path: '/cgi-bin/sorvind?Action=Search&SearchStr=pro*+dig*+tra*&MultiPage=0' },
  { name: 'last month', path: '/cgi-bin/sorvind?Action=Find&DateButton=Month' },
  { name: 'later page', path: '/cgi-bin/sorvind?Action=Find&DateStr=1980-01-01&MultiPage=1' },
  { name: 'random link', path: '/cgi-bin/dicecast?Path=/art/&Name=pic*.gif&Count=12',
    check: checkRandomLink },
  { name: 'download', path: download, check: checkDownload },
  { name: 'static page', path: '/files/Dos.Archive.Html' },
];
for (const kind of kinds) {
  kind.check ??= checkPage;
  kind.times = [];
}

const request = (path) => get(port, path, requestTimeoutMs);

function downloadLinks(body) {
  return (body.toString('latin1').match(/HREF="\/download\//gi) ?? []).length;
}

// Returns what is wrong with the answer, or null.
function checkPage(kind, answer) {
  if (answer.status !== 200) return `status ${answer.status}`;
  if (!wholePage.test(answer.body.toString('latin1'))) return 'the page does not end with </HTML>';
  const links = downloadLinks(answer.body);
  if (kind.links !== undefined && links !== kind.links) {
    return `${links} download links, ${kind.links} before the rebuilds`;
  }
  return null;
}

function checkRandomLink(kind, answer) {
  if (answer.status !== 200) return `status ${answer.status}`;
  const text = answer.body.toString('latin1');
  const drawn = /^\/art\/pic(\d+)\.gif$/.exec(text);
  if (drawn === null || Number(drawn[1]) > 12) return `answered ${JSON.stringify(text)}`;
  return null;
}

function checkDownload(kind, answer) {
  if (answer.status !== 200) return `status ${answer.status}`;
  if (!answer.body.equals(downloadBytes)) {
    return `${answer.body.length} bytes, the file has ${downloadBytes.length}`;
  }
  const length = answer.headers['content-length'];
  if (length !== undefined && Number(length) !== downloadBytes.length) {
    return `Content-Length ${length} for ${downloadBytes.length} bytes`;
  }
  return null;
}

const failures = [];
function record(kind, answer) {
  const problem = answer.error ?? kind.check(kind, answer);
  if (problem !== null) failures.push(`${kind.name} ${kind.path}: ${problem}`);
  else kind.times.push(answer.ms);
}

// Before the rebuilds: each kind answers whole, and each page lists some downloads.
for (const kind of kinds) {
  const answer = await request(kind.path);
  record(kind, answer);
  if (kind.check === checkPage && answer.body !== undefined) {
    kind.links = downloadLinks(answer.body);
    if (kind.links === 0) failures.push(`${kind.name} ${kind.path}: lists no download`);
  }
}

// The rebuilds, one after the other; each knows when it ran and how many answers came meanwhile.
const rebuilds = [];
let rebuildsEnded = 0;
let answered = 0;
function startRebuild() {
  const run = { start: performance.now(), end: null, overlapped: 0 };
  rebuilds.push(run);
  const child = spawn(rebuild[0], rebuild.slice(1),
                      { cwd: site, stdio: ['ignore', 'ignore', 'pipe'] });
  let errors = '';
  child.stderr.on('data', (c) => (errors += c));
  child.on('error', (e) => (errors += e.message));
  child.on('close', (code) => {
    run.end = performance.now();
    if (code !== 0) failures.push(`rebuild ${rebuilds.length}: exit code ${code} ${errors}`);
    rebuildsEnded++;
    if (rebuilds.length < rebuildsWanted) startRebuild();
  });
}

function running() { return rebuilds.find((run) => run.end === null); }

let next = 0;
async function worker() {
  while (answered < count || rebuildsEnded < rebuildsWanted) {
    const kind = kinds[next++ % kinds.length];
    const answer = await request(kind.path);
    record(kind, answer);
    answered++;
    const during = running();
    if (during !== undefined) during.overlapped++;
    if (answered === rebuildAfter) startRebuild();
  }
}
const start = performance.now();
await Promise.all(Array.from({ length: concurrency }, worker));
const seconds = (performance.now() - start) / 1000;

for (const kind of kinds) {
  const times = kind.times.sort((a, b) => a - b);
  if (times.length === 0) continue;
  console.log(`${String(times.length).padStart(4)} whole  median ${times[times.length >> 1]
    .toFixed(1).padStart(7)} ms  slowest ${times.at(-1).toFixed(1).padStart(7)} ms  ${kind.name}`);
}
rebuilds.forEach((run, i) => {
  console.log(`rebuild ${i + 1}: ${((run.end - run.start) / 1000).toFixed(1)} s, ` +
              `${run.overlapped} answers meanwhile`);
  if (run.overlapped === 0) failures.push(`rebuild ${i + 1}: no answer came while it ran`);
});
console.log(`${answered} answers in ${seconds.toFixed(1)} s, ${concurrency} at a time, ` +
            `${failures.length} failed`);
for (const failure of failures.slice(0, 20)) console.log(`FAILED ${failure}`);
process.exit(failures.length === 0 ? 0 : 1);
