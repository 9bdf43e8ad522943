// Times and weighs the static search's answers in Chromium: for each request a fresh browser
// context (an empty cache) opens the main index, asks the request through the address's
// fragment, and waits for the answer; every byte of the search's own files is counted as it
// came over the wire (headers included) and as stored. Then the next page in the same context,
// which should only add what it needs. Prints one line a request.
// Usage: node browser.mjs BASE-URL REQUEST...   (each REQUEST a fragment: Action=Search&SearchStr=dos)
import { chromium } from 'playwright-core';

const [base, ...requests] = process.argv.slice(2);
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
});

async function measure(page, session, fragment) {
  const counted = { wire: 0, body: 0, files: 0 };
  const urls = new Map();
  const onResponse = (e) => urls.set(e.requestId, e.response.url);
  const onFinished = (e) => {
    const url = urls.get(e.requestId) || '';
    if (!url.includes('/listora-search/')) return;
    counted.wire += e.encodedDataLength;
    counted.files += 1;
  };
  session.on('Network.responseReceived', onResponse);
  session.on('Network.loadingFinished', onFinished);
  const start = Date.now();
  await page.evaluate((f) => { location.hash = f; }, fragment);
  await page.waitForFunction(() => document.getElementById('listora-results')?.dataset.answered === location.hash,
                             null, { timeout: 120000 });
  const ms = Date.now() - start;
  await new Promise((r) => setTimeout(r, 50));
  session.off('Network.responseReceived', onResponse);
  session.off('Network.loadingFinished', onFinished);
  const rows = await page.$$eval('#listora-results .row:not(.head)', (r) => r.length);
  return { ...counted, ms, rows };
}

for (const request of requests) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const session = await context.newCDPSession(page);
  await session.send('Network.enable');
  // The script comes with the page: its bytes count towards the first answer.
  const urls = new Map();
  session.on('Network.responseReceived', (e) => urls.set(e.requestId, e.response.url));
  const scriptSeen = new Promise((resolve) => session.on('Network.loadingFinished', (e) => {
    if ((urls.get(e.requestId) || '').endsWith('search.js')) resolve(e.encodedDataLength);
  }));
  await page.goto(`${base}Index.Html`);
  const script = await scriptSeen;
  const first = await measure(page, session, request);
  const second = await measure(page, session, request.replace(/MultiPage=\d+/, 'MultiPage=1'));
  console.log(`${request.padEnd(58)} first page ${String(Math.round((first.wire + script) / 1024)).padStart(5)} kB in ${String(first.files + 1).padStart(3)} files, ${String(first.ms).padStart(5)} ms, ${first.rows} rows; page 2 adds ${String(Math.round(second.wire / 1024)).padStart(4)} kB in ${second.files} files, ${second.ms} ms`);
  await context.close();
}
await browser.close();
