// Sends COUNT GET requests, CONCURRENCY at a time, to each address given and prints one line per
// address: requests per second, the median and the slowest response. Every response must be 200
// and end with the page's closing tag, or the run fails.
// Usage: node load.mjs COUNT CONCURRENCY URL...
import http from 'node:http';

const [count, concurrency, ...urls] = process.argv.slice(2);
const agent = new http.Agent({ keepAlive: false, maxSockets: Number(concurrency) });

function get(url) {
  return new Promise((resolve, reject) => {
    const start = process.hrtime.bigint();
    http.get(url, { agent }, (res) => {
      let body = '';
      res.setEncoding('latin1');
      res.on('data', (chunk) => (body += chunk));
      res.on('end', () => resolve({
        status: res.statusCode, body, ms: Number(process.hrtime.bigint() - start) / 1e6,
      }));
    }).on('error', reject);
  });
}

let failed = false;
for (const url of urls) {
  const times = [];
  let next = 0;
  const start = process.hrtime.bigint();
  const worker = async () => {
    while (next < Number(count)) {
      next++;
      const r = await get(url);
      times.push(r.ms);
      if (r.status !== 200 || !/<\/HTML>\s*(<!--[^>]*-->\s*)?$/i.test(r.body)) {
        failed = true;
        console.log(`FAILED ${r.status} ${url}: ${r.body.slice(-200)}`);
      }
    }
  };
  await Promise.all(Array.from({ length: Number(concurrency) }, worker));
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  times.sort((a, b) => a - b);
  const address = new URL(url);
  console.log(`${String(times.length).padStart(4)} requests  ` +
              `${(times.length / seconds).toFixed(0).padStart(6)} req/s  ` +
              `median ${times[times.length >> 1].toFixed(1).padStart(7)} ms  ` +
              `slowest ${times.at(-1).toFixed(1).padStart(7)} ms  ` +
              `${address.pathname}${address.search}`);
}
process.exit(failed ? 1 : 0);
