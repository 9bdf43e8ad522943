// Walks a served demo site as a visitor and as an intruder would. The crawl: every page reachable
// from the main index and every download it links answer 200, each download with the bytes of
// its file in the BBS's folders, a Content-Length (when the server sends one) that counts them,
// and the file's Last-Modified; a contents page of each folder is a whole page; the first ten
// bytes of a download come alone (206) or with the rest of the file (200). The forbidden table:
// each request must answer 403 or 404 (a broken escape 400 too, which a server's parser may
// refuse). No answer may contain the site's host path. Prints the table's status codes.
// Usage: node check.mjs PORT SITE-DIR
import http from 'node:http';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import assert from 'node:assert/strict';

const [port, site] = [Number(process.argv[2]), process.argv[3]];
const agent = new http.Agent({ keepAlive: true, maxSockets: 4 });
const failures = [];

// One request with the path sent exactly as written (no normalisation, no escaping).
function request(path, method = 'GET', headers = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path, method, headers, agent }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers,
                                    body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end();
  });
}

function checkNoHostPath(path, answer) {
  const text = JSON.stringify(answer.headers) + answer.body.toString('latin1');
  if (text.includes(site)) failures.push(`${path}: the answer names the host path ${site}`);
}

// The file a download address names, found in the BBS's file folders as the BBS would (any
// letter case): /download/AREA/NAME is C:\MAX\FILE\AREA\NAME.
function fileOf(path) {
  const parts = decodeURIComponent(path).split('/').slice(2);
  let dir = `${site}/bbs/c/max/file`;
  for (const part of parts) {
    const found = readdirSync(dir).find((n) => n.toLowerCase() === part.toLowerCase());
    if (found === undefined) return null;
    dir = `${dir}/${found}`;
  }
  return dir;
}

async function checkDownload(path) {
  const answer = await request(path);
  checkNoHostPath(path, answer);
  const file = fileOf(path);
  if (answer.status !== 200 || file === null) {
    failures.push(`download ${path}: ${answer.status}${file === null ? ', no such file' : ''}`);
    return;
  }
  if (!answer.body.equals(readFileSync(file))) failures.push(`download ${path}: other bytes`);
  const length = answer.headers['content-length'];
  if (length === undefined || Number(length) !== answer.body.length) {
    failures.push(`download ${path}: Content-Length ${length} for ${answer.body.length} bytes`);
  }
  // The whole seconds of the file's time, as the server reads them: Node's own Date of the time
  // is rounded to the millisecond, which can carry it into the next second.
  const seconds = statSync(file, { bigint: true }).mtimeNs / 1000000000n;
  const modified = new Date(Number(seconds) * 1000).toUTCString();
  if (answer.headers['last-modified'] !== modified) {
    failures.push(`download ${path}: Last-Modified ${answer.headers['last-modified']}, ` +
                  `file changed ${modified}`);
  }
}

// The first ten bytes of a download: a 206 with exactly those, whether the server answers the
// range or gangway does.
async function checkRange(path) {
  const answer = await request(path, 'GET', { Range: 'bytes=0-9' });
  checkNoHostPath(path, answer);
  const whole = readFileSync(fileOf(path));
  const first = whole.subarray(0, 10);
  const length = answer.headers['content-length'];
  if (answer.status === 206 && answer.body.equals(first) &&
      answer.headers['content-range'] === `bytes 0-9/${whole.length}` &&
      Number(length) === 10) {
    return `206, ${answer.body.length} bytes`;
  }
  failures.push(`range of ${path}: ${answer.status}, ${answer.body.length} bytes, ` +
                `Content-Range ${answer.headers['content-range']}, Content-Length ${length}`);
  return `${answer.status}, ${answer.body.length} bytes`;
}

// A contents page: a whole page of HTML, in UTF-8 as the sample's pages are. One archive is read
// at a time (CONTENTSREADERS): a page asked for meanwhile is answered 503 with Retry-After, as a
// whole page too, and is asked for again until it is read.
async function checkContentsPage(path) {
  for (let attempt = 1; ; attempt++) {
    const answer = await request(path);
    checkNoHostPath(path, answer);
    const body = answer.body.toString('utf8');
    const type = answer.headers['content-type'];
    const whole = type === 'text/html; charset=utf-8' && body.includes('</HTML>');
    const busy = answer.status === 503 && answer.headers['retry-after'] !== undefined;
    if (whole && busy && attempt < 50) {
      await new Promise((resolve) => setTimeout(resolve, 20));
      continue;
    }
    if (answer.status !== 200 || !whole) {
      failures.push(`contents ${path}: ${answer.status} ${answer.headers['content-type']}`);
    }
    return;
  }
}

// Runs `work` over `items`, four at a time.
async function inParallel(items, work) {
  let next = 0;
  const worker = async () => { while (next < items.length) await work(items[next++]); };
  await Promise.all([worker(), worker(), worker(), worker()]);
}

// 1. The crawl.
const pages = new Set(['/files/Index.Html']);
const queue = ['/files/Index.Html'];
const downloads = new Set();
const contents = new Set();
while (queue.length) {
  const page = queue.shift();
  const answer = await request(page);
  checkNoHostPath(page, answer);
  if (answer.status !== 200) { failures.push(`page ${page}: ${answer.status}`); continue; }
  for (const [, href] of answer.body.toString('latin1').matchAll(/href="([^"]*)"/gi)) {
    const target = new URL(href.replaceAll('&amp;', '&'), `http://127.0.0.1:${port}${page}`);
    if (target.host !== `127.0.0.1:${port}`) continue;
    const path = target.pathname;
    if (path.startsWith('/download/') && target.search === '?contents') {
      contents.add(path + target.search);
    } else if (path.startsWith('/download/')) {
      downloads.add(path);
    } else if (path.startsWith('/files/') && path.endsWith('.Html') && !pages.has(path)) {
      pages.add(path);
      queue.push(path);
    }
  }
}
await inParallel([...downloads], checkDownload);
// The servers differ only in how they pass the query on: one contents page of each area's
// folder is enough here (the browser test reads them all).
const contentsOfEachFolder = new Map();
for (const path of contents) {
  const folder = path.slice(0, path.lastIndexOf('/'));
  if (!contentsOfEachFolder.has(folder)) contentsOfEachFolder.set(folder, path);
}
await inParallel([...contentsOfEachFolder.values()], checkContentsPage);
assert.ok(pages.size >= 18, `${pages.size} pages crawled`);
assert.ok(downloads.size > 400, `${downloads.size} downloads linked`);
assert.ok(contents.size > 300, `${contents.size} contents pages linked`);
console.log(`crawl: ${pages.size} pages, ${downloads.size} downloads, ` +
            `${contents.size} contents pages`);
// A download of more than ten bytes, asked for its first ten.
const ranged = [...downloads].find((path) => fileOf(path) && statSync(fileOf(path)).size > 10);
assert.ok(ranged !== undefined, 'no download of more than ten bytes');
console.log(`range bytes=0-9 of ${ranged}: ${await checkRange(ranged)}`);

// 2. The forbidden table: what no page links.
const forbidden = [
  ['private area, guessed name', '/download/sysop/USERBAK.ZIP'],
  ['private area, guessed name', '/download/sysop/MAXCFG.ZIP'],
  ['private area, guessed name', '/download/sysop/LOGS.ZIP'],
  ['private area, old static address', '/files/sysop/USERBAK.ZIP'],
  ['CD-ROM area, not published', '/download/simtel/msdos/4PRINT30.ZIP'],
  ['database of a listed area', '/download/dosgame/FILES.IDX'],
  ['database of a listed area', '/download/dosgame/FILES.DAT'],
  ['database of a listed area', '/download/dosgame/FILES.DMP'],
  ['database of a listed area', '/download/dosgame/files.dat'],
  ['database of a listed area', '/download/dosgame/FILES.BBS'],
  ['database of the private area', '/download/sysop/FILES.IDX'],
  ['database of the private area', '/download/sysop/FILES.DAT'],
  ['database of the private area', '/download/sysop/FILES.DMP'],
  ['FAREA.DAT', '/download/FAREA.dat'],
  ['FAREA.DAT', '/download/../FAREA.dat'],
  ['FAREA.DAT', '/files/../bbs/c/max/FAREA.dat'],
  ['keyword index', '/files/lrasrch.idx'],
  ['date index', '/files/lrafind.idx'],
  ['index, other case', '/files/LRASRCH.IDX'],
  ['.Tmp beside the pages', '/files/Index.Html.Tmp'],
  ['.Tmp in a file folder', '/download/dosgame/ADVNTR.ZIP.Tmp'],
  ['sorted runs beside the pages', '/files/lrasrch.Run'],
  ['traversal ..', '/download/dosgame/../sysop/LOGS.ZIP'],
  ['traversal %2e%2e', '/download/dosgame/%2e%2e/sysop/LOGS.ZIP'],
  ['traversal %252e', '/download/dosgame/%252e%252e/sysop/LOGS.ZIP'],
  ['traversal ..%5c', '/download/dosgame/..%5csysop%5cLOGS.ZIP'],
  ['traversal ..%2f', '/download/uncheck/..%2fsysop%2fLOGS.ZIP'],
  ['traversal from the pages', '/files/..%2f..%2fbbs/c/max/FAREA.dat'],
  ['NUL %00', '/download/dosgame/ADVNTR.ZIP%00'],
  ['NUL %00 and suffix', '/download/dosgame/ADVNTR.ZIP%00.txt'],
  ['absolute path', '/download/dosgame/%2fetc%2fpasswd'],
  ['deleted record', '/download/uncheck/BADZIP.ZIP'],
  ['listed name, other case', '/download/dosgame/advntr.zip'],
  ['a folder', '/download/dosgame/'],
  ['the program alone', '/download/'],
  ['contents of a private file', '/download/sysop/USERBAK.ZIP?contents'],
  ['contents of an unpublished area', '/download/simtel/msdos/4PRINT30.ZIP?contents'],
  ['contents of a database', '/download/dosgame/FILES.DAT?contents'],
  ['contents through ..', '/download/dosgame/../sysop/LOGS.ZIP?contents'],
  ['contents of a deleted record', '/download/uncheck/BADZIP.ZIP?contents'],
];
for (const [what, path] of forbidden) {
  const answer = await request(path);
  checkNoHostPath(path, answer);
  const ok = answer.status === 403 || answer.status === 404;
  if (!ok) failures.push(`forbidden ${path} (${what}): ${answer.status}`);
  console.log(`${answer.status}  ${path}  (${what})`);
}
// A malformed request: the server's own parser may refuse it as such (400) before any handler.
for (const path of ['/download/dosgame/ADVNTR.ZIP%zz', '/download/dosgame/%']) {
  const answer = await request(path);
  checkNoHostPath(path, answer);
  if (![400, 403, 404].includes(answer.status)) failures.push(`malformed ${path}: ${answer.status}`);
  console.log(`${answer.status}  ${path}  (a broken escape)`);
}
const post = await request('/download/dosgame/ADVNTR.ZIP', 'POST');
console.log(`${post.status}  POST /download/dosgame/ADVNTR.ZIP  (a method other than GET, HEAD)`);
if (post.status === 200) failures.push('POST of a listed file answered 200');

agent.destroy();
if (failures.length) {
  console.log(failures.join('\n'));
  process.exit(1);
}
console.log('all answers as they should be');
