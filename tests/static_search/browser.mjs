// The static search as a visitor meets it, in the system's Chromium, on a server of files only:
// a keyword search through the main index's form (answered in the page, the same files as
// sorvind lists), a phrase with its words marked, its page links and a page past the end, the
// back button, a new-file search by a typed date (Find and Enter) and by the Last week and Last
// month buttons, a date that is no date, a search that finds nothing and one too short to
// search, suggestions while typing (the static search's own, and no list of the search
// program's), hostile texts shown as text, a result page of the search program searched again,
// and a damaged bundle that makes the page say search is unavailable. Screenshots at 1280 and 390 pixels.
// Usage: node browser.mjs BASE-URL DAMAGED-BASE-URL SCREENSHOT-DIR SORVIND INI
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

// What the page shows: its rows' download links (as written, not resolved), whether it links a
// next page, its marked words and its notice.
async function shown(page = desktop) {
  await page.waitForFunction(() => document.getElementById('listora-results')?.dataset.answered === location.hash);
  return page.evaluate(() => ({
    links: [...document.querySelectorAll('#listora-results .row:not(.head) .fn > a:first-child')].map((a) => a.getAttribute('href')),
    more: !!document.querySelector('#listora-results .pages a[rel=next]'),
    marked: [...document.querySelectorAll('#listora-results mark')].map((m) => m.textContent),
    notice: document.querySelector('#listora-results .note')?.textContent ?? null,
    text: document.getElementById('listora-results').textContent,
  }));
}

// Presses a form's first button (Search, Find), or the one of that text.
async function submit(action, button = null) {
  const form = `form:has(input[name=Action][value=${action}])`;
  await desktop.click(button ? `${form} button:text-is("${button}")` : `${form} button >> nth=0`);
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

// 2. A phrase: the files that hold its words in that order, as sorvind lists them, the words
// marked in the rows.
await desktop.fill('input[name=SearchStr]', '"shareware episode"');
await submit('Search');
page = await shown();
expected = askSorvind({ Action: 'Search', SearchStr: '"shareware episode"', MultiPage: '0' });
assert.ok(expected.links.length >= 2, `${expected.links.length} hits`);
assert.deepEqual(page.links, expected.links);
assert.ok(page.marked.length >= 2 * page.links.length, page.marked.join(', '));
assert.ok(page.marked.every((m) => /^(shareware|episode)$/i.test(m)), page.marked.join(', '));
await keep('static-phrase');

// 3. A search with a second page, through its page links: Next, then « Previous and the page
// numbers; a page past the end says where the results end and links the last page.
const broad = 'pro* dig* tra* arc* fre* com* gam* -rexx';
await desktop.fill('input[name=SearchStr]', broad);
await submit('Search');
page = await shown();
expected = askSorvind({ Action: 'Search', SearchStr: broad, MultiPage: '0' });
assert.deepEqual(page.links, expected.links);
assert.ok(page.more && expected.more, 'a second page');
await desktop.click('#listora-results .pages a[rel=next]');
await desktop.waitForFunction(() => location.hash.includes('MultiPage=1'));
page = await shown();
expected = askSorvind({ Action: 'Search', SearchStr: broad, MultiPage: '1' });
assert.deepEqual(page.links, expected.links);
assert.equal(page.more, expected.more);
assert.equal(await desktop.textContent('#listora-results .pages [aria-current=page]'), '2');
assert.ok(await desktop.isVisible('#listora-results .pages a[rel=prev]'), 'a link back');
await keep('static-search-page-2');
const pastHash = desktop.url().replace('MultiPage=1', 'MultiPage=98');
await desktop.goto(pastHash);
page = await shown();
expected = askSorvind({ Action: 'Search', SearchStr: broad, MultiPage: '98' });
assert.equal(page.notice, `${expected.message} Go to page ${/which end on page (\d+)/.exec(expected.message)[1]}`);
await keep('static-past-the-end');
await desktop.click('#listora-results .note a');
page = await shown();
assert.equal(page.notice, null);
assert.ok(page.links.length > 0, 'the last page lists files');
await desktop.goBack();
await desktop.goBack();
await desktop.waitForFunction(() => location.hash.includes('MultiPage=1'));

// 4. The back button returns to the first page of results.
await desktop.goBack();
await desktop.waitForFunction(() => location.hash.includes('MultiPage=0'));
assert.deepEqual((await shown()).links, askSorvind({ Action: 'Search', SearchStr: broad, MultiPage: '0' }).links);

// 5. New files from a typed date through Find and through Enter in the date field; the Last
// week and Last month buttons, which leave the typed date out; a date that is no date.
await desktop.fill('input[name=DateStr]', '1996-01-01');
await submit('Find');
page = await shown();
expected = askSorvind({ Action: 'Find', DateButton: 'DateStr', DateStr: '1996-01-01', MultiPage: '0' });
assert.ok(expected.links.length > 10);
assert.deepEqual(page.links, expected.links);
assert.match(page.text, /New files from 1996-01-01/);
assert.match(new URL(desktop.url()).hash, /DateButton=DateStr/);
await keep('static-new-files');
await desktop.fill('input[name=DateStr]', '1994-06-01');
await desktop.press('input[name=DateStr]', 'Enter');
await desktop.waitForFunction(() => location.hash.includes('DateStr=1994-06-01'));
page = await shown();
assert.deepEqual(page.links, askSorvind({ Action: 'Find', DateButton: 'DateStr', DateStr: '1994-06-01', MultiPage: '0' }).links);
for (const [button, choice] of [['Last week', 'Week'], ['Last month', 'Month']]) {
  await submit('Find', button);
  await desktop.waitForFunction((c) => new URLSearchParams(location.hash.slice(1)).get('DateButton') === c, choice);
  page = await shown();
  expected = askSorvind({ Action: 'Find', DateButton: choice, DateStr: '1994-06-01', MultiPage: '0' });
  assert.ok(expected.links.length > 0, `files of the ${button.toLowerCase()}`);
  assert.deepEqual(page.links, expected.links);
  assert.equal(await desktop.inputValue('input[name=DateStr]'), '', 'a chosen period shows no typed date');
}
await desktop.fill('input[name=DateStr]', '1995-13-45');
await submit('Find');
page = await shown();
assert.equal(page.notice, askSorvind({ Action: 'Find', DateButton: 'DateStr', DateStr: '1995-13-45', MultiPage: '0' }).message);
assert.match(page.notice, /"1995-13-45" is not a valid date/);
assert.deepEqual(page.links, []);
await keep('static-not-a-date');

// 6. Nothing found, and a search text too short to search.
await desktop.fill('input[name=SearchStr]', 'qqqzzzxx');
await submit('Search');
assert.match((await shown()).text, /Nothing matched/);
await keep('static-nothing');
await desktop.fill('input[name=SearchStr]', 'ab');
await submit('Search');
assert.equal((await shown()).notice, askSorvind({ Action: 'Search', SearchStr: 'ab', MultiPage: '0' }).message);
assert.match((await shown()).notice, /Nothing to search for in "ab"/);

// 7. Texts from the file base stay text: markup in a description or a name is shown as typed.
await desktop.fill('input[name=SearchStr]', 'zipfix');
await submit('Search');
page = await shown();
assert.match(page.text, /<img src=x onerror="window.hacked=1"> <b>bold<\/b> & "quoted" <\/div>/);
assert.match(page.text, /A&B<C>\.ZIP/);
assert.equal(await desktop.$$eval('#listora-results img, #listora-results b', (els) => els.length), 0);
assert.equal(await desktop.evaluate(() => window.hacked), undefined);
assert.deepEqual(page.links, askSorvind({ Action: 'Search', SearchStr: 'zipfix', MultiPage: '0' }).links);
await keep('static-hostile');

// 8. Suggestions while typing: the keys that begin so, the most files first, from the static
// search alone (the search program's list under the box is left out).
assert.equal(await desktop.$$eval('#suggestions, script:not([src])', (els) => els.filter((e) => e.id === 'suggestions' || e.textContent.includes('Action=Suggest')).length), 0);
await desktop.fill('input[name=SearchStr]', '+os2 arc');
await desktop.waitForFunction(() => {
  const options = [...document.querySelectorAll('#listora-suggestions option')];
  return options.length > 0 && options.every((o) => o.value.startsWith('+os2 arc'));
});
const offers = await desktop.$$eval('#listora-suggestions option', (os) => os.map((o) => o.value));
assert.ok(offers.includes('+os2 archive') || offers.includes('+os2 archivers'), offers.join(', '));
assert.ok(offers.length <= 10);

// 9. A result page of the search program: its notice gives way to the static search's answer.
await desktop.goto(`${base}sorvind-answer.html`);
assert.ok(await desktop.isVisible('.note[role=status]'), "the search program's notice");
await desktop.fill('input[name=SearchStr]', 'zip');
await submit('Search');
page = await shown();
assert.deepEqual(page.links, askSorvind({ Action: 'Search', SearchStr: 'zip', MultiPage: '0' }).links);
assert.equal(await desktop.isVisible('.note[role=status]'), false, "the search program's notice still shows");

// 10. Only files were asked of the server: the search program was never needed.
assert.ok(!requested.some((u) => u.includes('/cgi-bin/')), 'a request went to the search program');
assert.deepEqual(errors, []);

// 11. A damaged bundle: the page says search is unavailable, and shows no answer.
await desktop.goto(`${damagedBase}Index.Html#Action=Search&SearchStr=zip&MultiPage=0`);
page = await shown();
assert.match(page.text, /Search is unavailable/);
assert.deepEqual(page.links, []);
await keep('static-unavailable');

await browser.close();
