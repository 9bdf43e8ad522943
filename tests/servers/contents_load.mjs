// Downloads beside hostile contents pages, on the demo site served on PORT: one client asks for
// the download DOWNLOAD-PATH one request after another for SECONDS, while CLIENTS clients (0 for
// none) ask for the contents pages CONTENTS-PATH... in turn, each right after its last answer.
// Every download must be 200 with the bytes of DOWNLOAD-FILE, and every contents answer a whole
// page that names no host path (the site's folder, where DOWNLOAD-FILE's bbs/ folder is): 200, or
// 503 with Retry-After while other archives are being read. Prints the downloads' median, 99th
// percentile and slowest time and the contents answers by status; exits 1 on any answer that is
// not so, or, with SLOWEST_MS set, on a download that took longer.
// Usage: [SLOWEST_MS=n] node contents_load.mjs PORT SECONDS DOWNLOAD-PATH DOWNLOAD-FILE
//        CLIENTS CONTENTS-PATH...
import { request as get } from '../support/request.mjs';
import { readFileSync } from 'node:fs';

const [port, secondsText, download, downloadFile, clientsText, ...contents] =
    process.argv.slice(2);
const seconds = Number(secondsText);
const clients = Number(clientsText);
const slowestAllowed = process.env.SLOWEST_MS ? Number(process.env.SLOWEST_MS) : Infinity;
const downloadBytes = readFileSync(downloadFile);
const siteFolder = downloadFile.slice(0, downloadFile.lastIndexOf('/bbs/'));
const wholePage = /<\/HTML>\s*(<!--[^>]*-->\s*)?$/i;
const requestTimeoutMs = 30000;

const request = (path) => get(port, path, requestTimeoutMs);

const failures = [];
const downloadTimes = [];
const contentsAnswers = new Map();  // status -> count
const end = performance.now() + seconds * 1000;

async function downloader() {
  while (performance.now() < end) {
    const answer = await request(download);
    if (answer.error !== undefined) failures.push(`${download}: ${answer.error}`);
    else if (answer.status !== 200) failures.push(`${download}: status ${answer.status}`);
    else if (!answer.body.equals(downloadBytes)) failures.push(`${download}: other bytes`);
    else downloadTimes.push(answer.ms);
  }
}

async function hostile(first) {
  for (let next = first; performance.now() < end; next++) {
    const path = contents[next % contents.length];
    const answer = await request(path);
    if (answer.error !== undefined) {
      failures.push(`${path}: ${answer.error}`);
      continue;
    }
    contentsAnswers.set(answer.status, (contentsAnswers.get(answer.status) ?? 0) + 1);
    const busy = answer.status === 503 && answer.headers['retry-after'] !== undefined;
    if (answer.status !== 200 && !busy) failures.push(`${path}: status ${answer.status}`);
    else if (!wholePage.test(answer.body.toString('latin1'))) failures.push(`${path}: cut short`);
    else if (answer.body.includes(siteFolder)) failures.push(`${path}: names a host path`);
  }
}

await Promise.all([downloader(),
                   ...Array.from({ length: clients }, (_, i) => hostile(i * 3))]);

const times = downloadTimes.sort((a, b) => a - b);
const at = (fraction) => times[Math.min(times.length - 1, Math.floor(times.length * fraction))];
if (times.length === 0) failures.push('no download was answered');
else {
  console.log(`${times.length} downloads beside ${clients} contents clients: ` +
              `p50 ${at(0.5).toFixed(1)} ms, p99 ${at(0.99).toFixed(1)} ms, ` +
              `slowest ${times.at(-1).toFixed(1)} ms`);
  if (times.at(-1) > slowestAllowed) {
    failures.push(`a download took ${times.at(-1).toFixed(0)} ms, more than ${slowestAllowed}`);
  }
}
if (clients > 0) {
  const statuses = [...contentsAnswers].map(([status, n]) => `${n} x ${status}`).join(', ');
  console.log(`contents answers: ${statuses || 'none'}`);
}
for (const failure of failures.slice(0, 20)) console.log(`FAILED ${failure}`);
process.exit(failures.length === 0 ? 0 : 1);
