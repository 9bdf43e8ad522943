// Walks the demo site as a visitor would, in the system's Chromium, against lighttpd: the main
// index, a division, page 2 of a large area, descriptions in UTF-8, a keyword search through the
// form and its page links, a phrase with its words marked, suggestions under the search box, a
// search that finds nothing, the three kinds of new-file search, Enter in each form (a typed
// date also without JavaScript), the messages of a date that is no date and of a page past the
// end, the new-files page with the feed and the OpenSearch description (addressed on the port
// the site is served on), the trail back to the main index, the contents pages of archives, a
// random link, and a crawl in which every link must answer.
// Every step checks what the page shows and keeps a screenshot, 1280 and 390 pixels wide.
// Usage: node site.mjs BASE-URL SCREENSHOT-DIR
import { chromium } from 'playwright-core';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';

const [base, shots] = process.argv.slice(2);
mkdirSync(shots, { recursive: true });
const origin = new URL(base).origin;

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  // Chromium's sandbox cannot run as root; for every other account it stays on.
  args: ['--headless', ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), '--disable-gpu',
         '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
const desktop = await browser.newPage({ viewport: { width: 1280, height: 900 } });
const phone = await browser.newPage({ viewport: { width: 390, height: 844 }, isMobile: true });
// A visitor whose browser runs no scripts: every form must work for them too.
const plain = await (await browser.newContext({ javaScriptEnabled: false })).newPage();
const errors = [];
const tooWide = [];
desktop.on('pageerror', (e) => errors.push(e.message));

const texts = (page, selector) => page.$$eval(selector, (els) => els.map((e) => e.textContent.trim()));
const rows = (page) => page.$$eval('.row:not(.head)', (els) => els.map((e) => e.textContent));
// A listing row's file name is its first link (a contents link may follow); a contents page's
// member names are the cells themselves.
const fileNames = '.row:not(.head) .fn > a:first-child';
const memberNames = '.row:not(.head) .fn';

// The desktop page is checked by the caller; the same address is shown on the phone, which must
// fit its width (nothing wider than the screen but the long file names and descriptions inside
// their own rows), and both get their screenshot. `onPhone` brings the phone's page into the
// state the desktop's shows (a list opened by typing); pages that answer other than 200 are left
// out of the crawl.
const seen = [];
async function keep(name, { onPhone, crawled = true } = {}) {
  if (crawled) seen.push(desktop.url());
  await desktop.screenshot({ path: `${shots}/${name}-1280.png`, fullPage: true });
  await phone.goto(desktop.url());
  if (onPhone) await onPhone(phone);
  assert.equal(await phone.title(), await desktop.title(), `${name}: same page on the phone`);
  const width = await phone.evaluate(() => document.documentElement.scrollWidth);
  if (width > 390) tooWide.push(`${name} is ${width} pixels wide`);
  if (await phone.$('form.search')) await checkTouchTargets(name);
  await phone.screenshot({ path: `${shots}/${name}-390.png`, fullPage: true });
  console.log(`ok  ${name}  ${desktop.url()}`);
}

async function open(path, status = 200) {
  const response = await desktop.goto(new URL(path, base).href);
  assert.equal(response.status(), status, path);
  return response;
}

// The search form of the current page for an action, Search or Find.
const form = (action) => `form:has(input[name=Action][value=${action}])`;

// Fills the form of the action on the current page and submits it with its button.
async function submitForm(fill, action) {
  for (const [selector, value] of fill) {
    if (value === true) await desktop.check(selector); else await desktop.fill(selector, value);
  }
  await Promise.all([desktop.waitForNavigation(), desktop.click(`${form(action)} button`)]);
}

// Every field, button and choice of both forms is at least 44 pixels high on the phone.
async function checkTouchTargets(name) {
  const targets = 'input:not([type=hidden]), button, #suggestions li';
  const small = await phone.$$eval(`form.search :is(${targets})`, (els) => els
    .filter((e) => e.getBoundingClientRect().height < 44)
    .map((e) => e.outerHTML.slice(0, 60)));
  assert.deepEqual(small, [], `${name}: touch targets below 44 pixels`);
}

const isoDate = (daysBack) => {
  const d = new Date();
  d.setDate(d.getDate() - daysBack);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

// 1. The folder's address opens the main index.
await open('/files/');
assert.match(await desktop.title(), /The Lighthouse BBS - Main Index/);
assert.deepEqual(await texts(desktop, '.area .name'), ['Dos', 'Os2', 'Bbs', 'Text', 'Uncheck']);
assert.match(await desktop.textContent('.totals'), /^\d+ files, [\d.]+ MB in all areas\.$/);
// The trail starts at Home, which the main index shows without a link to itself.
assert.equal(await desktop.textContent('nav.crumbs'), 'Home');
assert.equal(await desktop.$('nav.crumbs a'), null);
await keep('main-index');

// 2. A division and its areas.
await Promise.all([desktop.waitForNavigation(), desktop.click('a.area[href$="/Dos.Html"]')]);
assert.equal(await desktop.textContent('h1'), 'Dos');
assert.deepEqual(await texts(desktop, '.area .name'), ['Dos.Archive', 'Dos.Games', 'Dos.Util']);
await keep('division');

// 3. A listing page of one page, then page 2 of the large area through its page links.
await Promise.all([desktop.waitForNavigation(), desktop.click('a.area[href$="/Dos.Archive.Html"]')]);
// A listing leads back through its division to the main index.
assert.deepEqual(await texts(desktop, 'nav.crumbs a'), ['Home', 'Dos']);
assert.equal(await desktop.getAttribute('nav.crumbs a', 'href'), '/files/Index.Html');
const archive = await rows(desktop);
assert.equal(archive.length, 22);
assert.ok(archive.some((r) => r.includes('PKZ204G.EXE') && r.includes('28 KB')));
await keep('listing');
await open('/files/Uncheck.Html');
assert.match(await desktop.title(), /Uncheck \(page 1 of 3\)/);
assert.equal(await desktop.textContent('nav.pages .here'), 'Page 1 of 3');
const pageOne = await rows(desktop);
// A deleted and an offline upload leave gaps in the rows, and the count says what is listed.
assert.equal(pageOne.length, 198);
assert.match(await desktop.textContent('.totals'), /^198 files, [\d.]+ [KMG]?B on this page\.$/);
await Promise.all([desktop.waitForNavigation(), desktop.click('nav.pages >> text=2')]);
assert.match(await desktop.title(), /Uncheck \(page 2 of 3\)/);
assert.equal(await desktop.textContent('nav.pages .here'), 'Page 2 of 3');
assert.equal(new URL(desktop.url()).pathname, '/files/Uncheck01.Html');
const pageTwo = await rows(desktop);
assert.ok(pageTwo.length > 0 && pageTwo.length <= 200);
assert.ok(!pageTwo.some((r) => pageOne.includes(r)), 'page 2 repeats a row of page 1');
await keep('listing-page-2');

// The BBS's code page 437 in UTF-8 (CHARSET=UTF-8), on a listing page and on a result page.
await open('/files/Text.Html');
const textRows = await rows(desktop);
assert.ok(textRows.some((r) => r.includes('castles and ╔══╗ box-drawing') && r.includes('╚══╝.')));
assert.ok(textRows.some((r) => r.includes('Anleitung für OS/2 Warp - Grüße aus München')));
await open('/cgi-bin/sorvind?Action=Search&SearchStr=anleitung');
assert.ok((await rows(desktop)).some((r) => r.includes('Anleitung für OS/2')));

// 4. Keyword search through the form: a required word with a wildcard, an excluded word.
await open('/files/Index.Html');
await submitForm([['input[name=SearchStr]', '+zip* -dos']], 'Search');
assert.equal(await desktop.textContent('h1'), 'For keyword(s) +zip* -dos');
assert.equal(await desktop.inputValue('input[name=SearchStr]'), '+zip* -dos');
const zipRows = await desktop.$$eval('.row:not(.head)', (els) => els.map((e) => ({
  name: e.querySelector('.fn > a').textContent, desc: e.querySelector('.desc').textContent })));
assert.ok(zipRows.length >= 3, `${zipRows.length} hits`);
for (const { name, desc } of zipRows) {
  assert.match(`${name} ${desc}`, /(^|[^a-z0-9])zip/i, name);
  assert.doesNotMatch(desc, /(^|[^a-z0-9])dos([^a-z0-9]|$)/i, name);
}
await keep('search-result');

// 5. A search broad enough for a second result page: its Next link, and Previous back. The
// result page names the site and the search, and leads Home.
const broad = 'pro* dig* tra* arc* fre* com* gam* -rexx';
await submitForm([['input[name=SearchStr]', broad]], 'Search');
assert.equal(await desktop.title(), `The Lighthouse BBS - For keyword(s) ${broad}`);
assert.deepEqual(await texts(desktop, 'nav.crumbs a'), ['Home']);
const firstHits = await texts(desktop, fileNames);
assert.ok(firstHits.length > 0);
const pageLinks = 'nav.pages[aria-label="Result pages"]';
assert.equal(await desktop.textContent(`${pageLinks} [aria-current=page]`), '1');
assert.equal(await desktop.$(`${pageLinks} a[rel=prev]`), null);
await Promise.all([desktop.waitForNavigation(), desktop.click(`${pageLinks} a[rel=next]`)]);
assert.match(desktop.url(), /MultiPage=1/);
assert.equal(await desktop.textContent('h1'), `For keyword(s) ${broad}`);
const nextHits = await texts(desktop, fileNames);
assert.ok(nextHits.length > 0);
assert.notDeepEqual(nextHits, firstHits);
await keep('search-result-page-2');
await Promise.all([desktop.waitForNavigation(), desktop.click(`${pageLinks} a[rel=prev]`)]);
assert.deepEqual(await texts(desktop, fileNames), firstHits);

// Every file since 1980: four pages, whose number the page knows. The first links the second
// and the last with a gap between; the last links back; the third shows them all.
await open('/cgi-bin/sorvind?Action=Find&DateStr=1980&MultiPage=0');
assert.deepEqual(await texts(desktop, `${pageLinks} > *`), ['1', '2', '…', '4', 'Next »']);
await Promise.all([desktop.waitForNavigation(), desktop.click(`${pageLinks} a:text-is("4")`)]);
assert.deepEqual(await texts(desktop, `${pageLinks} > *`), ['« Previous', '1', '…', '3', '4']);
await Promise.all([desktop.waitForNavigation(), desktop.click(`${pageLinks} a[rel=prev]`)]);
assert.match(desktop.url(), /MultiPage=2/);
assert.deepEqual(await texts(desktop, `${pageLinks} > *`),
                 ['« Previous', '1', '2', '3', '4', 'Next »']);
assert.equal(await desktop.textContent(`${pageLinks} [aria-current=page]`), '3');
await keep('page-numbers');

// A page past the end says so, answers 404 and links the last page.
await open(`/cgi-bin/sorvind?Action=Search&SearchStr=${encodeURIComponent(broad)}&MultiPage=99`, 404);
assert.equal(await desktop.textContent('p.note'),
             'Page 100 is past the end of the results, which end on page 2. Go to page 2');
assert.equal(await desktop.$('.none'), null);
await keep('past-the-end', { crawled: false });
await Promise.all([desktop.waitForNavigation(), desktop.click('p.note a')]);
assert.ok((await texts(desktop, fileNames)).length > 0);
assert.equal(await desktop.$(`${pageLinks} a[rel=next]`), null);

// A phrase: the words in that order, marked where they stand. DOOM19S.ZIP holds them between
// other words of its description.
await open('/files/Index.Html');
await submitForm([['input[name=SearchStr]', '"shareware episode"']], 'Search');
assert.equal(await desktop.textContent('h1'), 'For keyword(s) "shareware episode"');
const phraseRows = await desktop.$$eval('.row:not(.head)', (els) => els.map((e) => ({
  name: e.querySelector('.fn > a').textContent.trim(),
  marked: [...e.querySelectorAll('.desc mark')].map((m) => m.textContent) })));
assert.ok(phraseRows.some((r) => r.name === 'DOOM19S.ZIP'), JSON.stringify(phraseRows));
for (const { name, marked } of phraseRows) {
  assert.deepEqual(marked.map((w) => w.toLowerCase()), ['shareware', 'episode'], name);
}
await keep('phrase-hit');

// Suggestions under the search box as the visitor types; choosing one searches for it.
await open('/files/Index.Html');
const typePrefix = async (page) => {
  await page.click('#words');
  await page.keyboard.type('sha', { delay: 30 });
  await page.waitForSelector('#suggestions li');
};
await typePrefix(desktop);
const suggested = await texts(desktop, '#suggestions li');
assert.ok(suggested.includes('shareware'), suggested.join(' '));
assert.ok(suggested.every((s) => s.startsWith('sha')), suggested.join(' '));
assert.equal(await desktop.getAttribute('#words', 'aria-expanded'), 'true');
await desktop.keyboard.press('ArrowDown');
assert.equal(await desktop.getAttribute('#words', 'aria-activedescendant'), 'suggestion0');
await keep('suggestions', { crawled: false, onPhone: typePrefix });
await Promise.all([desktop.waitForNavigation(),
                   desktop.click(`#suggestions li:text-is("${suggested[0]}")`)]);
assert.equal(await desktop.textContent('h1'), `For keyword(s) ${suggested[0]}`);

// A search that finds nothing says so and what to try, instead of an empty table.
await submitForm([['input[name=SearchStr]', 'qqqzzz']], 'Search');
assert.match(await desktop.textContent('.none'), /^Nothing matched\. Things to try:/);
assert.equal(await desktop.$('.totals'), null);
assert.ok(!(await desktop.isVisible('.files')), 'the empty table is hidden');
await keep('no-hits');

// Enter runs the search of the form it is typed in: the keyword form searches, the date form
// finds new files from the date typed, whatever the other form holds, with scripts and without.
await open('/files/Index.Html');
await desktop.fill(`${form('Find')} input[name=DateStr]`, '1997-11-01');
await desktop.fill('input[name=SearchStr]', 'lighthouse');
await Promise.all([desktop.waitForNavigation(), desktop.press('input[name=SearchStr]', 'Enter')]);
assert.equal(new URL(desktop.url()).searchParams.get('Action'), 'Search');
assert.equal(await desktop.textContent('h1'), 'For keyword(s) lighthouse');
for (const page of [desktop, plain]) {
  await page.goto(new URL('/files/Index.Html', base).href);
  await page.fill(`${form('Find')} input[name=DateStr]`, '1997-11-01');
  await Promise.all([page.waitForNavigation(), page.press('input[name=DateStr]', 'Enter')]);
  assert.equal(new URL(page.url()).searchParams.get('Action'), 'Find');
  assert.equal(await page.textContent('h1'), 'New files from 1997-11-01');
  // The result page's form shows the date it answers, ready to be changed.
  assert.equal(await page.inputValue(`${form('Find')} input[name=DateStr]`), '1997-11-01');
}
await keep('typed-date-enter');

// A date that is no date lists nothing and says how to write one; no empty table is shown.
await desktop.fill(`${form('Find')} input[name=DateStr]`, '1995-13-45');
const [refused] = await Promise.all([desktop.waitForNavigation(),
                                     desktop.press('input[name=DateStr]', 'Enter')]);
assert.equal(refused.status(), 400);
assert.equal(await desktop.textContent('p.note'),
             '"1995-13-45" is not a valid date: write it as YYYY-MM-DD, for example 1999-05-07.');
assert.equal((await rows(desktop)).length, 0);
assert.equal(await desktop.$('.none'), null);
await keep('bad-date', { crawled: false });

// 6. New files: the last week, the last month, a typed date. The sample BBS has one upload of
// this week and two more of this month; the typed date reaches back into 1997.
const findNames = async () => new Set(await texts(desktop, fileNames));
const pressFind = (value) => Promise.all([
  desktop.waitForNavigation(), desktop.click(`${form('Find')} button[value=${value}]`)]);
await open('/files/Index.Html');
await pressFind('Week');
assert.equal(await desktop.textContent('h1'), `New files from ${isoDate(7)}`);
let found = await findNames();
assert.ok(found.has('LIGHTHS.GIF') && !found.has('FISHTANK.ZIP'), [...found].join(' '));
assert.equal(await desktop.inputValue(`${form('Find')} input[name=DateStr]`), '');
await keep('find-week');
// Last month wins over a date typed beside it.
await desktop.fill(`${form('Find')} input[name=DateStr]`, '1997-11-01');
await pressFind('Month');
assert.equal(await desktop.textContent('h1'), `New files from ${isoDate(30)}`);
found = await findNames();
for (const name of ['LIGHTHS.GIF', 'FISHTANK.ZIP', 'TAGLINES.TXT']) assert.ok(found.has(name), name);
assert.ok(!found.has('KEEN1.ZIP'));
await submitForm([['input[name=DateStr]', '1997-11-01']], 'Find');
assert.equal(await desktop.textContent('h1'), 'New files from 1997-11-01');
found = await findNames();
assert.ok(found.has('KEEN1.ZIP') && found.has('LIGHTHS.GIF') && !found.has('MAXSKIN.ZIP'));
await keep('find-date');

// 7. What is new: the page linked from the main index, the same files newest first in the feed
// that every page's head names, and the OpenSearch description whose search template answers.
await open('/files/Index.Html');
await Promise.all([desktop.waitForNavigation(), desktop.click('p.new a[href$="/New.Html"]')]);
assert.equal(await desktop.title(), `The Lighthouse BBS - New files from ${isoDate(14)}`);
assert.equal(await desktop.textContent('h1'), `New files from ${isoDate(14)}`);
assert.deepEqual(await texts(desktop, fileNames), ['LIGHTHS.GIF', 'FISHTANK.ZIP']);
await keep('new-files');
const headLink = (rel) => desktop.$eval(`link[rel=${rel}]`, (l) => l.href);
const feed = await desktop.request.get(await headLink('alternate'));
assert.equal(feed.status(), 200);
assert.equal(feed.headers()['content-type'], 'application/atom+xml');
const feedText = await feed.text();
// The feed and the search description address the site where it is served, port included.
const feedAddresses = [...feedText.matchAll(/href="([^"]+)"/g)].map((m) => new URL(m[1]).origin);
assert.ok(feedAddresses.length > 0);
assert.deepEqual([...new Set(feedAddresses)], [origin]);
const enclosures = [...feedText.matchAll(/<link rel="enclosure" length="\d+" href="([^"]+)"/g)];
assert.deepEqual(enclosures.map((m) => new URL(m[1]).pathname),
                 ['/download/uncheck/LIGHTHS.GIF', '/download/uncheck/FISHTANK.ZIP']);
const description = await desktop.request.get(await headLink('search'));
assert.equal(description.headers()['content-type'], 'application/opensearchdescription+xml');
const template = (await description.text()).match(/<Url type="text\/html" method="get" template="([^"]+)"/)[1];
assert.equal(new URL(template.replaceAll('&amp;', '&')).origin, origin);
const searchUrl = new URL(template.replaceAll('&amp;', '&').replace('{searchTerms}', 'lighthouse'));
await open(searchUrl.pathname + searchUrl.search);
assert.equal(await desktop.textContent('h1'), 'For keyword(s) lighthouse');
assert.ok((await findNames()).has('LIGHTHS.GIF'));

// The sister sites, linked from every page's footer.
await open('/files/Index.Html');
await Promise.all([desktop.waitForNavigation(), desktop.click('footer a[href$="/Sites.Html"]')]);
assert.equal(await desktop.textContent('h1'), 'Listora Global Network');
assert.equal((await texts(desktop, 'ul.sites li')).length, 3);
await keep('sites');

// 8. Looking inside an archive before downloading it: the contents link of a listing row opens
// the archive's members and its FILE_ID.DIZ; names in code page 437 and in Unicode come out as
// characters, and a file that is no archive says so.
await open('/files/Dos.Archive.Html');
const arceRow = desktop.locator('.row', { hasText: 'ARCE41A.ZIP' });
await Promise.all([desktop.waitForNavigation(), arceRow.locator('a.in').click()]);
assert.equal(new URL(desktop.url()).search, '?contents');
assert.match(await desktop.title(), /The Lighthouse BBS - ARCE41A\.ZIP/);
assert.equal(await desktop.textContent('h1'), 'ARCE41A.ZIP');
assert.match(await desktop.textContent('pre.diz'), /║  ARCE 4\.1a · fast ARC extractor +║/);
assert.deepEqual(await texts(desktop, memberNames), ['FILE_ID.DIZ', 'ARCE.DOC', 'READ.ME',
                                                   'FüR_DOS.TXT', 'SOURCE/', 'SOURCE/ARCE.C']);
assert.equal(await desktop.getAttribute('a.get', 'href'), '/download/dosarc/ARCE41A.ZIP');
// A folder has no size: its size cell stays empty, without the label the phone layout shows;
// every file's cell has both.
const sizeCells = Object.fromEntries(await desktop.$$eval('.row:not(.head)', (rows) =>
  rows.map((row) => [row.querySelector('.fn').textContent.trim(),
                     row.querySelector('.num').textContent.trim()])));
assert.equal(sizeCells['SOURCE/'], '');
assert.ok(Object.entries(sizeCells).every(([name, size]) =>
  name.endsWith('/') || /^Size \d+(\.\d)? K?B$/.test(size)), JSON.stringify(sizeCells));
await keep('contents');
// The trail leads Home and to the file's listing.
assert.deepEqual(await texts(desktop, 'nav.crumbs a'), ['Home', 'Dos.Archive']);
await Promise.all([desktop.waitForNavigation(), desktop.click('nav.crumbs a:text-is("Dos.Archive")')]);
assert.equal(new URL(desktop.url()).pathname, '/files/Dos.Archive.Html');
await open('/files/Os2.Util.Html');
const toolsRow = desktop.locator('.row', { hasText: 'OS2TOOLS.7Z' });
await Promise.all([desktop.waitForNavigation(), toolsRow.locator('a.in').click()]);
assert.deepEqual(await texts(desktop, memberNames),
                 ['FILE_ID.DIZ', 'café.cmd', 'naïve-diff.cmd', '€-rates.txt']);
await keep('contents-7z');
await open('/download/dosarc/SHEZ107.ZIP?contents');
assert.equal(await desktop.textContent('p.note'),
             'This file is not an archive that can be looked inside.');
assert.equal(await desktop.$('.files'), null);

// 9. The random link program answers with an address on this site, which opens.
await open('/cgi-bin/dicecast?Path=/files&Name=Uncheck*.Html&Count=0', 400);
assert.equal((await desktop.textContent('body')).trim(), 'No COUNT information found');
await open('/cgi-bin/dicecast?Path=/art&Name=pic*-*.gif&Count=9');
assert.match(await desktop.textContent('body'), /^\/art\/pic(\d)-\1\.gif$/);
await open('/cgi-bin/dicecast?Path=/files/&Name=Index.Html&Count=3');
const drawn = (await desktop.textContent('body')).trim();
assert.equal(drawn, '/files/Index.Html');
await open(drawn);
assert.match(await desktop.title(), /Main Index/);

// 10. The crawl: every page reachable from the main index, and every search and result page seen
// above, links only to pages and files that answer 200. External sites are not visited.
const pages = new Set([new URL('/files/Index.Html', base).href, ...seen]);
const queue = [...pages];
const checked = new Map();
let downloads = 0;
let contentsPages = 0;
// The sample's real archives (examples/archives.sh); every other file is a placeholder.
const realArchives = new Set(['/download/dosarc/ARCE41A.ZIP', '/download/os2c/CLIBSRC.TGZ',
                              '/download/os2util/OS2TOOLS.7Z']);
while (queue.length) {
  const url = queue.shift();
  await open(url);
  const links = await desktop.$$eval('a[href]', (as) => as.map((a) => a.href));
  for (const link of links) {
    const target = new URL(link);
    if (target.origin !== origin) continue;
    target.hash = '';
    if (!checked.has(target.href)) {
      const response = await desktop.request.get(target.href);
      checked.set(target.href, response.status());
      assert.equal(response.status(), 200, `${url} links to ${target.href}`);
      if (target.pathname.startsWith('/download/') && target.search === '?contents') {
        contentsPages++;
        assert.match(await response.text(), /<\/HTML>/, target.href);
      } else if (target.pathname.startsWith('/download/')) {
        downloads++;
        if (!realArchives.has(target.pathname)) {
          assert.match(await response.text(), /^Placeholder for /, target.href);
        }
      }
    }
    if (target.pathname.endsWith('.Html') && !pages.has(target.href)) {
      pages.add(target.href);
      queue.push(target.href);
    }
  }
}
assert.ok(pages.size >= 18, `${pages.size} pages crawled`);
assert.ok(downloads > 400, `${downloads} downloads checked`);
assert.ok(contentsPages > 300, `${contentsPages} contents pages checked`);
console.log(`ok  crawl  ${pages.size} pages, ${checked.size} links, ${downloads} downloads, ` +
            `${contentsPages} contents pages, all 200`);
assert.deepEqual(errors, []);
assert.deepEqual(tooWide, [], 'every page fits a 390-pixel phone');
await browser.close();
