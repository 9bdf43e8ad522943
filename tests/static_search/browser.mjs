// The static search as a visitor meets it, in the system's Chromium, on a server of files only:
// a keyword search through the main index's form (answered in the page, the same files as
// sorvind lists), its next page, a new-file search by date, the week button, a search that
// finds nothing, suggestions while typing, hostile texts shown as text, the back button, and a
// damaged bundle that makes the page say search is unavailable. Screenshots at 1280 and 390
// pixels. Usage: node browser.mjs BASE-URL DAMAGED-BASE-URL SCREENSHOT-DIR SORVIND INI
import { chromium } from 'playwright-core';
import assert from 'node:assert/strict';
import { sorvindAnswer } from './bundle_reader.mjs';
import { mkdirSync } from 'node:fs';

const [base, damagedBase, shots, sorvind, ini] = process.argv.slice(2);
mkdirSync(shots, { recursive: true });

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const desktop = await browser.newPage({ viewport: { width: 1280, height: 900 } });
const phone = await browser.newPage({ viewport: { width: 390, height: 844 }, isMobile: true });
const errors = [];
const requested = [];
desktop.on('pageerror', (e) => errors.push(e.message));
desktop.on('request', (r) => requested.push(r.url()));
desktop.on('dialog', (d) => { errors.push(`dialog: ${d.message()}`); d.dismiss(); });

async function keep(name) {
  await desktop.screenshot({ path: `${shots}/${name}-1280.png`, fullPage: true });
  await phone.goto(desktop.url());
  await phone.waitForFunction(() => document.getElementById('listora-results')?.dataset.answered === location.hash);
  const width = await phone.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(width <= 390, `${name} is ${width} pixels wide on the phone`);
  await phone.screenshot({ path: `${shots}/${name}-390.png`, fullPage: true });
  console.log(`ok  ${name}  ${desktop.url()}`);
}

const askSorvind = (params) => sorvindAnswer(sorvind, ini, params);

// What the page shows: its rows' download links (as written, not resolved) and the more link.
async function shown(page = desktop) {
  await page.waitForFunction(() => document.getElementById('listora-results')?.dataset.answered === location.hash);
  return page.evaluate(() => ({
    links: [...document.querySelectorAll('#listora-results .row:not(.head) .fn > a:first-child')].map((a) => a.getAttribute('href')),
    more: !!document.querySelector('#listora-results .pages a'),
    text: document.getElementById('listora-results').textContent,
  }));
}

async function submit(action) {
  await desktop.click(`form:has(input[name=Action][value=${action}]) button`);
}

// 1. A keyword search through the main index's form: answered in the page, as sorvind answers.
await desktop.goto(`${base}Index.Html`);
assert.equal(await desktop.isVisible('.areas'), true);
await desktop.fill('input[name=SearchStr]', 'zip* -dos');
await submit('Search');
let page = await shown();
let expected = askSorvind({ Action: 'Search', SearchStr: 'zip* -dos', MultiPage: '0' });
assert.ok(expected.links.length > 3, `${expected.links.length} hits`);
assert.deepEqual(page.links, expected.links);
assert.equal(page.more, expected.more);
assert.match(page.text, /For keyword\(s\) zip\* -dos/);
assert.match(page.text, /as the site listed them on \d{4}-\d\d-\d\d/);
assert.equal(await desktop.isVisible('.areas'), false, 'the area list gives way to the results');
assert.match(new URL(desktop.url()).hash, /SearchStr=zip/);
await keep('static-search');

// 2. A search with a second page, through its "More results" link.
const broad = 'pro* dig* tra* arc* fre* com* gam* -rexx';
await desktop.fill('input[name=SearchStr]', broad);
await submit('Search');
page = await shown();
expected = askSorvind({ Action: 'Search', SearchStr: broad, MultiPage: '0' });
assert.deepEqual(page.links, expected.links);
assert.ok(page.more && expected.more, 'a second page');
await desktop.click('#listora-results .pages a');
await desktop.waitForFunction(() => location.hash.includes('MultiPage=1'));
page = await shown();
expected = askSorvind({ Action: 'Search', SearchStr: broad, MultiPage: '1' });
assert.deepEqual(page.links, expected.links);
assert.equal(page.more, expected.more);
await keep('static-search-page-2');

// 3. The back button returns to the first page of results, then to the main index.
await desktop.goBack();
await desktop.waitForFunction(() => location.hash.includes('MultiPage=0'));
assert.deepEqual((await shown()).links, askSorvind({ Action: 'Search', SearchStr: broad, MultiPage: '0' }).links);

// 4. New files from a typed date, and the week button.
await desktop.check('input[name=DateButton][value=DateStr]');
await desktop.fill('input[name=DateStr]', '1996-01-01');
await submit('Find');
page = await shown();
expected = askSorvind({ Action: 'Find', DateButton: 'DateStr', DateStr: '1996-01-01', MultiPage: '0' });
assert.ok(expected.links.length > 10);
assert.deepEqual(page.links, expected.links);
assert.match(page.text, /New files from 1996-01-01/);
await keep('static-new-files');
await desktop.check('input[name=DateButton][value=Week]');
await submit('Find');
page = await shown();
assert.deepEqual(page.links, askSorvind({ Action: 'Find', DateButton: 'Week', MultiPage: '0' }).links);

// 5. Nothing found, and a search text too short to search.
await desktop.fill('input[name=SearchStr]', 'qqqzzzxx');
await submit('Search');
assert.match((await shown()).text, /Nothing matched/);
await keep('static-nothing');
await desktop.fill('input[name=SearchStr]', 'ab');
await submit('Search');
assert.match((await shown()).text, /Please enter a search string/);

// 6. Texts from the file base stay text: markup in a description or a name is shown as typed.
await desktop.fill('input[name=SearchStr]', 'zipfix');
await submit('Search');
page = await shown();
assert.match(page.text, /<img src=x onerror="window.hacked=1"> <b>bold<\/b> & "quoted" <\/div>/);
assert.match(page.text, /A&B<C>\.ZIP/);
assert.equal(await desktop.$$eval('#listora-results img, #listora-results b', (els) => els.length), 0);
assert.equal(await desktop.evaluate(() => window.hacked), undefined);
assert.deepEqual(page.links, askSorvind({ Action: 'Search', SearchStr: 'zipfix', MultiPage: '0' }).links);
await keep('static-hostile');

// 7. Suggestions while typing: the keys that begin so, the most files first.
await desktop.fill('input[name=SearchStr]', '+os2 arc');
await desktop.waitForFunction(() => {
  const options = [...document.querySelectorAll('#listora-suggestions option')];
  return options.length > 0 && options.every((o) => o.value.startsWith('+os2 arc'));
});
const offers = await desktop.$$eval('#listora-suggestions option', (os) => os.map((o) => o.value));
assert.ok(offers.includes('+os2 archive') || offers.includes('+os2 archivers'), offers.join(', '));
assert.ok(offers.length <= 10);

// 8. Only files were asked of the server: the search program was never needed.
assert.ok(!requested.some((u) => u.includes('/cgi-bin/')), 'a request went to the search program');
assert.deepEqual(errors, []);

// 9. A damaged bundle: the page says search is unavailable, and shows no answer.
await desktop.goto(`${damagedBase}Index.Html#Action=Search&SearchStr=zip&MultiPage=0`);
page = await shown();
assert.match(page.text, /Search is unavailable/);
assert.deepEqual(page.links, []);
await keep('static-unavailable');

await browser.close();
