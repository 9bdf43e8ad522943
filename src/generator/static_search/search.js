// Listora's static search: the pages' keyword and new-file searches answered in the browser from
// the shards beside this script, with the same files, order, pages of 200 and more-results flag
// as the search program gives on the same run's indexes. The shards' bytes are described in
// format.h beside this file's source. The same file runs under Node.js for the tests (the query
// half only: ListoraSearch.openBundle with a reader of files from disk).
(function (root) {
  'use strict';

  const RESULTS_PER_PAGE = 200;
  const MAX_KEYWORDS = 31;
  const KEYWORD_LENGTH = 63;
  const MIN_KEYWORD = 3;
  const MAX_INDEX_WORD = 20;
  const REQUEST_TEXT = 127;  // the search program keeps 127 bytes of each request text
  const DATE_QUERY_LENGTH = 63;
  const DATE_FIELD = 10;
  const FLAG_REQUIRED = 1, FLAG_EXCLUDED = 2, FLAG_PREFIX = 4;
  const KIND = { manifest: 1, areas: 2, keyTable: 3, keyBlock: 4, postings: 5, dateTable: 6,
                 dateBlock: 7, records: 8, keyGroup: 9 };
  const RECORDS_PER_BLOCK = 8;
  const INLINE_VALUES = 32;

  // Thrown for any shard that is missing, cut short or not the one the tables name: the page
  // then says that search is unavailable rather than show a wrong answer.
  class Unavailable extends Error {}

  // ---- Bytes ---------------------------------------------------------------------------------

  const CRC_TABLE = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  const hex8 = (n) => [0, 8, 16, 24].map((s) => ((n >>> s) & 0xFF).toString(16).padStart(2, '0')).join('');

  // CRC-32 and FNV-1a of the bytes, little-endian, as sixteen hexadecimal digits.
  function contentName(bytes) {
    let crc = 0xFFFFFFFF, fnv = 0x811C9DC5;
    for (let i = 0; i < bytes.length; i++) {
      crc = CRC_TABLE[(crc ^ bytes[i]) & 0xFF] ^ (crc >>> 8);
      fnv = Math.imul(fnv ^ bytes[i], 16777619);
    }
    return hex8((crc ^ 0xFFFFFFFF) >>> 0) + hex8(fnv >>> 0);
  }

  class Reader {
    constructor(bytes, at) { this.bytes = bytes; this.at = at; }
    need(n) { if (this.at + n > this.bytes.length) throw new Unavailable('shard cut short'); }
    u8() { this.need(1); return this.bytes[this.at++]; }
    u16() { return this.u8() | (this.u8() << 8); }
    u32() { return (this.u16() | (this.u16() << 16)) >>> 0; }
    varint() {
      let value = 0, scale = 1, byte;
      do {
        byte = this.u8();
        value += (byte & 0x7F) * scale;
        scale *= 128;
      } while (byte & 0x80);
      return value;
    }
    take(n) { this.need(n); const part = this.bytes.subarray(this.at, this.at + n); this.at += n; return part; }
    // A list of FileRefs: the first as stored, each further one as its difference.
    values(n) {
      const out = new Int32Array(n);
      let u = 0;
      for (let i = 0; i < n; i++) {
        u = i === 0 ? this.varint() : u + this.varint();
        out[i] = (u ^ 0x80000000) | 0;
      }
      return out;
    }
  }

  const fromOrdered = (u) => (u ^ 0x80000000) | 0;

  // Index order of keys: bytes compared as unsigned numbers (the keys are stored with A-Z as
  // a-z, as the index compares them), a key before every longer key it begins.
  function compareBytes(a, b) {
    const n = Math.min(a.length, b.length);
    for (let i = 0; i < n; i++) if (a[i] !== b[i]) return a[i] < b[i] ? -1 : 1;
    return a.length === b.length ? 0 : a.length < b.length ? -1 : 1;
  }
  const sameBytes = (a, b) => compareBytes(a, b) === 0;
  function beginsWith(key, start) {
    if (key.length < start.length) return false;
    for (let i = 0; i < start.length; i++) if (key[i] !== start[i]) return false;
    return true;
  }
  const lowerAscii = (bytes) => bytes.map((b) => (b >= 65 && b <= 90 ? b + 32 : b));
  const binaryBytes = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
  // The first index in the sorted list whose value is not below `value`.
  function lowerBound(list, value) {
    let low = 0, high = list.length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (list[middle] < value) low = middle + 1; else high = middle;
    }
    return low;
  }

  async function gunzip(bytes) {
    if (typeof DecompressionStream === 'undefined') throw new Unavailable('no gzip in this browser');
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // ---- The bundle ----------------------------------------------------------------------------

  // One version of the static search, read through `fetchBytes(path)` (a Uint8Array, or null
  // when there is no such file). Every shard is read once and checked before it is used.
  class Bundle {
    constructor(fetchBytes, manifestName, manifest) {
      this.fetchBytes = fetchBytes;
      this.manifestName = manifestName;
      this.manifest = manifest;
      this.cache = new Map();
    }

    // The shard at `path` as the promise of its payload, checked against its kind and, for a
    // shard named by its contents, its name.
    shard(path, kind, name) {
      if (!this.cache.has(path)) {
        const loading = this.load(path, kind, name);
        loading.catch(() => this.cache.delete(path));
        this.cache.set(path, loading);
      }
      return this.cache.get(path);
    }

    async load(path, kind, name) {
      let bytes = await this.fetchBytes(path);
      if (!bytes) throw new Unavailable(`missing ${path}`);
      if (bytes.length >= 2 && bytes[0] === 0x1F && bytes[1] === 0x8B) {
        try { bytes = await gunzip(bytes); } catch (e) { throw new Unavailable(`damaged ${path}`); }
      }
      if (bytes.length < 8 || bytes[0] !== 0x4C || bytes[1] !== 0x53 || bytes[2] !== 0x53 ||
          bytes[3] !== 0x31 || bytes[4] !== kind) {
        throw new Unavailable(`not a shard of its kind: ${path}`);
      }
      if (name && contentName(bytes) !== name) throw new Unavailable(`wrong checksum: ${path}`);
      return bytes;
    }

    named(name, kind) {
      if (!/^[0-9a-f]{16}$/.test(String(name))) throw new Unavailable('a table names no shard');
      return this.shard(`s/${name.slice(0, 2)}/${name}.bin`, kind, name);
    }

    async json(name, kind) {
      const key = `json:${name}`;
      if (!this.cache.has(key)) {
        this.cache.set(key, this.named(name, kind).then((bytes) =>
          JSON.parse(new TextDecoder().decode(bytes.subarray(8)))));
      }
      return this.cache.get(key);
    }

    async parsed(key, make) {
      if (!this.cache.has(key)) {
        const making = make();
        making.catch(() => this.cache.delete(key));
        this.cache.set(key, making);
      }
      return this.cache.get(key);
    }

    // ---- Keyword index: key blocks and postings

    // The top of the key table: {blocks (their number), groups [[first key, name, first block]]}.
    async keyTable() {
      const table = await this.json(this.manifest.keys, KIND.keyTable);
      if (!table.firstKeys) table.firstKeys = table.groups.map((g) => binaryBytes(g[0]));
      return table;
    }

    // The group of the key table that holds block i (or, with a key, the block a key lies in):
    // {start (its first block's number), blocks [[first key, name]], firstKeys}.
    async keyGroup(g) {
      const table = await this.keyTable();
      const group = await this.json(table.groups[g][1], KIND.keyGroup);
      if (!group.firstKeys) {
        group.firstKeys = group.blocks.map((b) => binaryBytes(b[0]));
        group.start = table.groups[g][2];
      }
      return group;
    }

    async groupOfBlock(i) {
      const table = await this.keyTable();
      let g = lowerBound(table.groups.map((x) => x[2]), i + 1) - 1;
      if (g < 0) g = 0;
      return this.keyGroup(g);
    }

    // The number of the block a key would lie in: the last whose first key is not above it.
    async blockOfKey(key) {
      const lastNotAbove = (keys) => {
        let low = 0, high = keys.length - 1, found = 0;
        while (low <= high) {
          const middle = (low + high) >>> 1;
          if (compareBytes(keys[middle], key) <= 0) { found = middle; low = middle + 1; } else high = middle - 1;
        }
        return found;
      };
      const table = await this.keyTable();
      const group = await this.keyGroup(lastNotAbove(table.firstKeys));
      return group.start + lastNotAbove(group.firstKeys);
    }

    // Block i's keys: {key, count, values (inline) or chunks [{first, count, name}]}.
    keyBlock(i) {
      return this.parsed(`keys:${i}`, async () => {
        const group = await this.groupOfBlock(i);
        const bytes = await this.named(group.blocks[i - group.start][1], KIND.keyBlock);
        const reader = new Reader(bytes, 8);
        const n = reader.u32();
        const entries = [];
        let previous = new Uint8Array(0);
        for (let e = 0; e < n; e++) {
          const shared = reader.u8();
          const suffix = reader.take(reader.u8());
          const key = new Uint8Array(shared + suffix.length);
          key.set(previous.subarray(0, shared));
          key.set(suffix, shared);
          const count = reader.varint();
          const entry = { key, count };
          if (count <= INLINE_VALUES) {
            entry.values = reader.values(count);
          } else {
            entry.chunks = [];
            const chunks = reader.varint();
            for (let c = 0; c < chunks; c++) {
              const first = fromOrdered(reader.varint());
              const size = reader.varint();
              const name = Array.from(reader.take(8), (b) => b.toString(16).padStart(2, '0')).join('');
              entry.chunks.push({ first, count: size, name });
            }
          }
          entries.push(entry);
          previous = key;
        }
        return { entries, block: i };
      });
    }

    postings(chunk) {
      return this.parsed(`postings:${chunk.name}`, async () => {
        const bytes = await this.named(chunk.name, KIND.postings);
        const reader = new Reader(bytes, 8);
        const n = reader.u32();
        if (n !== chunk.count) throw new Unavailable('postings of another count');
        return reader.values(n);
      });
    }

    // All values of a key entry, in order.
    async allValues(entry) {
      if (entry.values) return entry.values;
      const parts = await Promise.all(entry.chunks.map((c) => this.postings(c)));
      const all = new Int32Array(entry.count);
      let at = 0;
      for (const part of parts) { all.set(part, at); at += part.length; }
      return all;
    }

    // The position {block, index, entry} of the first key not below `key`, or null.
    async keyAtOrAfter(key) {
      const table = await this.keyTable();
      for (let b = await this.blockOfKey(key); b < table.blocks; b++) {
        const { entries } = await this.keyBlock(b);
        let lo = 0, hi = entries.length;
        while (lo < hi) {
          const middle = (lo + hi) >>> 1;
          if (compareBytes(entries[middle].key, key) < 0) lo = middle + 1; else hi = middle;
        }
        if (lo < entries.length) return { block: b, index: lo, entry: entries[lo] };
      }
      return null;
    }

    async nextKey(position) {
      const table = await this.keyTable();
      let { block, index } = position;
      for (;;) {
        const { entries } = await this.keyBlock(block);
        if (index + 1 < entries.length) return { block, index: index + 1, entry: entries[index + 1] };
        if (block + 1 >= table.blocks) return null;
        block += 1;
        index = -1;
      }
    }

    // The entry of exactly this key, or null.
    async exactKey(key) {
      const position = await this.keyAtOrAfter(key);
      return position && sameBytes(position.entry.key, key) ? position : null;
    }

    // ---- Date index

    dateTable() { return this.json(this.manifest.dates, KIND.dateTable); }

    // Block i's keys: [{key, values}] in index order.
    dateBlock(i) {
      return this.parsed(`dates:${i}`, async () => {
        const table = await this.dateTable();
        const [, , count, name] = table.blocks[i];
        const bytes = await this.named(name, KIND.dateBlock);
        const reader = new Reader(bytes, 8);
        const m = reader.u32();
        const keys = [];
        let total = 0;
        for (let k = 0; k < m; k++) {
          const key = reader.take(8);
          const values = reader.values(reader.varint());
          total += values.length;
          keys.push({ key, values });
        }
        if (total !== count) throw new Unavailable('date block of another count');
        return keys;
      });
    }

    // ---- Result rows

    areas() { return this.json(this.manifest.areas, KIND.areas); }

    // The row of a FileRef: {name, size, date, contents, description} as bytes and numbers.
    async record(fileRef) {
      const area = fileRef & 0xFFFF, file = fileRef >>> 16;
      const areas = await this.areas();
      const info = areas[area];
      if (!info) throw new Unavailable(`no area ${area} for a file the index holds`);
      const block = Math.floor(file / RECORDS_PER_BLOCK);
      const rows = await this.parsed(`records:${area}:${block}`, async () => {
        const path = `r/${area}/${info[3]}-${block}.bin`;
        const bytes = await this.shard(path, KIND.records, null);
        const reader = new Reader(bytes, 8);
        const ownArea = reader.u16(), ownBlock = reader.u16();
        const version = Array.from(reader.take(8), (b) => b.toString(16).padStart(2, '0')).join('');
        if (ownArea !== area || ownBlock !== block || version !== info[3]) {
          throw new Unavailable(`records of another area or run: ${path}`);
        }
        const check = Array.from(reader.take(8), (b) => b.toString(16).padStart(2, '0')).join('');
        if (contentName(bytes.subarray(reader.at)) !== check) throw new Unavailable(`wrong checksum: ${path}`);
        const bits = reader.u8();
        const slots = [];
        for (let i = 0; i < RECORDS_PER_BLOCK; i++) {
          if (!(bits & (1 << i))) continue;
          const size = reader.varint();
          const date = reader.u16();
          const flags = reader.u8();
          const name = reader.take(reader.u8());
          const description = reader.take(reader.varint());
          slots[i] = { size, date, contents: (flags & 1) !== 0, name, description };
        }
        return slots;
      });
      const row = rows[file % RECORDS_PER_BLOCK];
      if (!row) throw new Unavailable(`no row for file ${file} of area ${area}`);
      return { ...row, area, areaName: info[0], areaLink: info[1], linkPrefix: info[2] };
    }
  }

  // Opens the version that the pointer file names.
  async function openBundle(fetchBytes) {
    const pointer = await fetchBytes('current', true);
    if (!pointer) throw new Unavailable('no pointer file');
    const name = new TextDecoder().decode(pointer).trim();
    const probe = new Bundle(fetchBytes, name, null);
    const manifest = await probe.json(name, KIND.manifest);
    if (manifest.format !== 1) throw new Unavailable('a bundle of another format');
    return new Bundle(fetchBytes, name, manifest);
  }

  // ---- Requests ------------------------------------------------------------------------------

  // The bytes of a request text as the search program receives them from a form of the page:
  // UTF-8 on a UTF-8 page, else ISO 8859-1 with other characters as numeric references; cut to
  // the 127 bytes it keeps, and at a NUL, where its text ends.
  function requestBytes(text, utf8) {
    let bytes;
    if (utf8) {
      bytes = new TextEncoder().encode(text);
    } else {
      const out = [];
      for (const c of String(text)) {
        const code = c.codePointAt(0);
        if (code < 256) out.push(code); else for (const b of `&#${code};`) out.push(b.charCodeAt(0));
      }
      bytes = Uint8Array.from(out);
    }
    const nul = bytes.indexOf(0);
    return bytes.subarray(0, Math.min(nul < 0 ? bytes.length : nul, REQUEST_TEXT));
  }

  // The search text as keyword slots {text (bytes), key, flags, phrase}: a '+' or '-' marks the
  // slot the next stored keyword takes, a '*' the slot of the word it ends; words shorter than 3
  // bytes are dropped and leave their flags to the next; a ';' becomes a space; quotes keep
  // spaces and controls inside one keyword; after 31 keywords the rest is ignored. Where the
  // bundle answers phrases, a quoted keyword with a space in it is a phrase (see makePhrase),
  // dropped as a short word is when the index holds none of its words.
  function parseSearchText(bytes, manifest) {
    const slots = Array.from({ length: MAX_KEYWORDS + 1 }, () => ({ flags: 0 }));
    let count = 0, word = [], quoted = false, stop = false, wordQuoted = false;
    const endWord = () => {
      if (word.length === 0) return;
      const text = Uint8Array.from(word, (b) => (b === 0x3B ? 0x20 : b));
      const phrase = manifest.phrases && wordQuoted && text.includes(0x20) ? makePhrase(text, manifest) : null;
      if (text.length >= MIN_KEYWORD && (!phrase || phrase.lookedUp.length > 0)) {
        Object.assign(slots[count], { text, phrase });
        count += 1;
        if (count === MAX_KEYWORDS) stop = true;
      }
      word = [];
    };
    for (let i = 0; i < bytes.length && !stop; i++) {
      const c = bytes[i];
      if (word.length === 0) wordQuoted = quoted;
      if (quoted && (c === 0x20 || c === 0x2B || c === 0x2D || c === 0x2A)) {
        if (word.length < KEYWORD_LENGTH) word.push(c);
        continue;
      }
      if (c === 0x20 || c === 0x0D || c === 0x0A) endWord();
      else if (c === 0x22) { quoted = !quoted; endWord(); }
      else if (c === 0x2B) { endWord(); slots[count].flags |= FLAG_REQUIRED; }
      else if (c === 0x2D) { endWord(); slots[count].flags |= FLAG_EXCLUDED; }
      else if (c === 0x2A) { slots[count].flags |= FLAG_PREFIX; endWord(); }
      else if (word.length < KEYWORD_LENGTH) word.push(c);
    }
    if (!stop) endWord();
    return slots.slice(0, count).map(walkedKeyword);
  }

  // A keyword as the walks and look-ups read it. A phrase stands in its slot as its first
  // looked-up word, walked and looked up as a whole keyword with the phrase's + or - (a '*' is
  // dropped); its other looked-up words and its words in order are tested on each file found.
  function walkedKeyword(slot) {
    if (!slot.phrase) return { text: slot.text, key: lowerAscii(slot.text), flags: slot.flags, phrase: null };
    const [first, ...others] = slot.phrase.lookedUp;
    return { text: slot.text, key: first, flags: slot.flags & ~FLAG_PREFIX, phrase: {
      words: slot.phrase.words, others: others.map((key) => ({ key, flags: 0 })) } };
  }

  // Where the words of a text stand, as the keyword index cuts descriptions (at spaces, tabs and
  // line ends): [{begin, end}] of its bytes.
  function wordSpans(bytes) {
    const spans = [];
    let start = -1;
    for (let i = 0; i <= bytes.length; i++) {
      const separator = i === bytes.length || bytes[i] === 0x20 || bytes[i] === 0x09 || bytes[i] === 0x0A || bytes[i] === 0x0D;
      if (!separator && start < 0) start = i;
      if (separator && start >= 0) { spans.push({ begin: start, end: i }); start = -1; }
    }
    return spans;
  }
  const splitWords = (bytes) => wordSpans(bytes).map((w) => bytes.subarray(w.begin, w.end));

  // A word without one final '.', in lower case: how words of a phrase and of a text compare.
  const wordForm = (word) => lowerAscii(word.length > 0 && word[word.length - 1] === 0x2E ? word.subarray(0, word.length - 1) : word);
  const isAsciiAlnum = (b) => (b >= 0x30 && b <= 0x39) || (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A);

  // The key the index holds for a description word (its word form, 3 to 20 ASCII letters and
  // digits, no stop word), or null.
  function indexKey(word, manifest) {
    const key = wordForm(word);
    if (key.length < MIN_KEYWORD || key.length > MAX_INDEX_WORD || !key.every(isAsciiAlnum)) return null;
    return manifest.stopWords.includes(String.fromCharCode(...key)) ? null : key;
  }

  // A phrase: {words (all of them, in order), lookedUp (the keys of the words the index holds)}.
  function makePhrase(text, manifest) {
    const words = splitWords(text);
    return { words, lookedUp: words.map((w) => indexKey(w, manifest)).filter(Boolean) };
  }

  // The first word of each place where the phrase's words stand one after the other among the
  // words of the text.
  function phraseStarts(words, phrase) {
    const wanted = phrase.map(wordForm);
    const starts = [];
    for (let at = 0; wanted.length > 0 && at + wanted.length <= words.length; at++) {
      if (wanted.every((w, i) => sameBytes(w, wordForm(words[at + i])))) starts.push(at);
    }
    return starts;
  }

  const holdsPhrase = (text, phrase) => phraseStarts(splitWords(text), phrase).length > 0;

  // MultiPage as a decimal number: blanks skipped, a sign allowed, digits up to the first other
  // character; below the first page is the first, beyond 32767 is 32767.
  function readPageNumber(text) {
    if (text == null) return 0;
    const m = /^[ \t\n\v\f\r]*([+-]?)([0-9]*)/.exec(String(text));
    let value = 0;
    for (const d of m[2]) { value = value * 10 + Number(d); if (value > 32767) value = 32767; }
    return m[1] === '-' ? 0 : value;
  }

  // ---- Keyword query -------------------------------------------------------------------------

  class Paging {
    constructor(page) { this.first = page * RESULTS_PER_PAGE; this.counted = 0; this.more = false; this.refs = new Set(); }
    // Counts an accepted entry; false once the first entry beyond the page is reached.
    take(ref) {
      if (this.counted >= this.first + RESULTS_PER_PAGE) { this.more = true; return false; }
      if (this.counted >= this.first) this.refs.add(ref);
      this.counted += 1;
      return true;
    }
    // Counts n accepted entries that all lie before the page: true when they did.
    skip(n) {
      if (this.counted + n > this.first) return false;
      this.counted += n;
      return true;
    }
  }

  class KeywordQuery {
    constructor(bundle, keywords) {
      this.bundle = bundle;
      this.keywords = keywords;
      this.exact = new Map();
    }

    // The entry of a keyword's own key (letter case aside), or null; looked up once a query.
    exactEntry(keyword) {
      const id = String(keyword.key);
      if (!this.exact.has(id)) this.exact.set(id, this.bundle.exactKey(keyword.key).then((p) => p && p.entry));
      return this.exact.get(id);
    }

    // Whether `entry` holds the value, and whether any of its values is at or after it.
    async holds(entry, ref) {
      if (!entry) return { present: false, later: false };
      if (entry.values) {
        const at = lowerBound(entry.values, ref);
        return { present: entry.values[at] === ref, later: at < entry.values.length };
      }
      const c = lowerBound(entry.chunks.map((chunk) => chunk.first), ref + 1) - 1;
      if (c < 0) return { present: false, later: true };
      const values = await this.bundle.postings(entry.chunks[c]);
      const at = lowerBound(values, ref);
      return { present: values[at] === ref, later: at < values.length || c + 1 < entry.chunks.length };
    }

    // Whether the file counts as having keyword k: an entry (keyword, file), or for a prefix
    // keyword the first entry at or after it in index order carrying the file under a key that
    // begins with the keyword.
    async isPresent(keyword, ref) {
      const entry = await this.exactEntry(keyword);
      const { present, later } = await this.holds(entry, ref);
      if (present) return true;
      if (!(keyword.flags & FLAG_PREFIX) || later) return false;
      // The first entry after the keyword's own: the first value of the next greater key.
      let next = await this.bundle.keyAtOrAfter(keyword.key);
      if (next && sameBytes(next.entry.key, keyword.key)) next = await this.bundle.nextKey(next);
      if (!next || !beginsWith(next.entry.key, keyword.key)) return false;
      const first = next.entry.values ? next.entry.values[0] : next.entry.chunks[0].first;
      return first === ref;
    }

    // Whether an entry found through keyword j counts: no other required keyword is absent and
    // no excluded one is present (plain keywords can only count it in, which j has done), and a
    // phrase that j stands for holds for the file.
    async accepts(j, ref) {
      for (let k = 0; k < this.keywords.length; k++) {
        const keyword = this.keywords[k];
        if (k === j || !(keyword.flags & (FLAG_REQUIRED | FLAG_EXCLUDED))) continue;
        const present = (await this.isPresent(keyword, ref)) && (await this.holdsPhraseOf(keyword, ref));
        if (keyword.flags & FLAG_EXCLUDED ? present : !present) return false;
      }
      return this.holdsPhraseOf(this.keywords[j], ref);
    }

    // True unless the keyword is a phrase that the file does not hold, given that its first
    // looked-up word is among the file's keys: its other looked-up words must be too, and the
    // file's name or description must hold its words in order.
    async holdsPhraseOf(keyword, ref) {
      if (!keyword.phrase) return true;
      for (const word of keyword.phrase.others) if (!(await this.isPresent(word, ref))) return false;
      const record = await this.bundle.record(ref);
      return holdsPhrase(record.name, keyword.phrase.words) || holdsPhrase(record.description, keyword.phrase.words);
    }

    testsOthers(j) {
      return this.keywords[j].phrase !== null || this.keywords.some((k, i) => i !== j && (k.flags & (FLAG_REQUIRED | FLAG_EXCLUDED)));
    }

    matches(key, keyword) {
      return sameBytes(key, keyword.key) || ((keyword.flags & FLAG_PREFIX) !== 0 && beginsWith(key, keyword.key));
    }

    // Walks keyword j's entries from the first at or after (keyword, 0), as the index search
    // starts there: false when the page is complete.
    async walk(j, paging) {
      const keyword = this.keywords[j];
      let position = await this.bundle.keyAtOrAfter(keyword.key);
      if (!position) return true;
      let start = 0;
      let found = false;
      if (sameBytes(position.entry.key, keyword.key)) {
        start = await this.firstNotNegative(position.entry);
        if (start < position.entry.count) found = true;
        else { position = await this.bundle.nextKey(position); start = 0; }
      }
      if (!found && !(position && (keyword.flags & FLAG_PREFIX) && beginsWith(position.entry.key, keyword.key))) return true;
      const tests = this.testsOthers(j);
      while (position && this.matches(position.entry.key, keyword)) {
        if (!(await this.walkKey(j, position.entry, start, tests, paging))) return false;
        position = await this.bundle.nextKey(position);
        start = 0;
      }
      return true;
    }

    async firstNotNegative(entry) {
      const first = entry.values ? entry.values[0] : entry.chunks[0].first;
      if (first >= 0) return 0;
      return lowerBound(await this.bundle.allValues(entry), 0);
    }

    // The entries of one key from `start`; while nothing else tests them they all count, and
    // those before the page are counted from the tables without reading them.
    async walkKey(j, entry, start, tests, paging) {
      if (!tests && paging.skip(entry.count - start)) return true;
      const parts = entry.values ? [{ at: 0, count: entry.count, values: entry.values }]
        : entry.chunks.map((chunk, c) => ({ at: entry.chunks.slice(0, c).reduce((s, x) => s + x.count, 0), count: chunk.count, chunk }));
      for (const part of parts) {
        if (part.at + part.count <= start) continue;
        const from = Math.max(start - part.at, 0);
        if (!tests && paging.skip(part.count - from)) continue;
        const values = part.values || await this.bundle.postings(part.chunk);
        for (let i = from; i < values.length; i++) {
          const ref = values[i];
          if (!tests && paging.skip(values.length - i)) break;
          if (tests && !(await this.accepts(j, ref))) continue;
          if (!paging.take(ref)) return false;
        }
      }
      return true;
    }

    async run(page) {
      const paging = new Paging(page);
      for (let j = 0; j < this.keywords.length; j++) {
        if (this.keywords[j].flags & FLAG_EXCLUDED) continue;
        if (!(await this.walk(j, paging))) break;
      }
      return paging;
    }
  }

  // ---- Date query ----------------------------------------------------------------------------

  const DATE_SEPARATORS = [0x20, 0x2D, 0x3A, 0x2C, 0x2E, 0x0D, 0x0A, 0x09];

  // A date as a visitor writes it, as a key: the text without its separators (space - : , . CR
  // LF TAB), digits only, at most 63; null when it is no date key.
  function formDateKey(bytes) {
    const digits = [];
    for (const b of bytes) {
      if (DATE_SEPARATORS.includes(b)) continue;
      if (b < 0x30 || b > 0x39 || digits.length === DATE_QUERY_LENGTH) return null;
      digits.push(b);
    }
    return Uint8Array.from(digits);
  }

  const numberOf = (digits) => digits.reduce((n, d) => n * 10 + d - 0x30, 0);
  const isLeapYear = (y) => y % 400 === 0 || (y % 4 === 0 && y % 100 !== 0);
  const DAYS_IN_MONTH = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

  // A year of four digits from 0001, then, where given, a month of one or two digits (1 to 12)
  // and a day of one or two that the month has.
  function isYearMonthDay(year, month, day) {
    if (year.length !== 4 || month.length > 2 || day.length > 2) return false;
    const y = numberOf(year);
    if (y < 1) return false;
    if (month.length === 0) return day.length === 0;
    const m = numberOf(month);
    if (m < 1 || m > 12) return false;
    if (day.length === 0) return true;
    const d = numberOf(day);
    return d >= 1 && d <= DAYS_IN_MONTH[m - 1] + (m === 2 && isLeapYear(y) ? 1 : 0);
  }

  // Whether a date text names a year, a month or a day of the calendar as a visitor writes one:
  // its digits, split by the separators, in one group of 4 (YYYY), 6 (YYYYMM) or 8 (YYYYMMDD),
  // or in two or three groups of a year, a month and a day. A date that names none lists nothing.
  function namesCalendarDate(bytes) {
    const groups = [];
    for (let i = 0; i < bytes.length;) {
      if (DATE_SEPARATORS.includes(bytes[i])) { i += 1; continue; }
      const start = i;
      while (i < bytes.length && bytes[i] >= 0x30 && bytes[i] <= 0x39) i += 1;
      if (i === start || groups.length === 3 || (i < bytes.length && !DATE_SEPARATORS.includes(bytes[i]))) return false;
      groups.push([...bytes.subarray(start, i)]);
    }
    if (groups.length !== 1) return groups.length > 1 && isYearMonthDay(groups[0], groups[1], groups[2] || []);
    const digits = groups[0];
    if (digits.length !== 4 && digits.length !== 6 && digits.length !== 8) return false;
    return isYearMonthDay(digits.slice(0, 4), digits.slice(4, 6), digits.slice(6));
  }

  // Every entry from the first at or after (date key, 0) to the end of the index, in pages.
  async function runDateQuery(bundle, key, page) {
    const table = await bundle.dateTable();
    const blocks = table.blocks.map((b) => ({ first: binaryBytes(b[0]), last: binaryBytes(b[1]), count: b[2] }));
    const total = blocks.reduce((s, b) => s + b.count, 0);
    let start = total, before = 0;
    for (let i = 0; i < blocks.length; i++) {
      if (compareBytes(blocks[i].last, key) >= 0) {
        const keys = await bundle.dateBlock(i);
        let at = before;
        for (const k of keys) {
          const order = compareBytes(k.key, key);
          if (order > 0) break;
          at += order < 0 ? k.values.length : lowerBound(k.values, 0);
          if (order === 0 && lowerBound(k.values, 0) < k.values.length) break;
        }
        if (at < before + blocks[i].count) { start = at; break; }
      }
      before += blocks[i].count;
    }
    const first = start + page * RESULTS_PER_PAGE;
    const paging = { refs: new Set(), more: first + RESULTS_PER_PAGE < total, counted: total - start };
    let offset = 0;
    for (let i = 0; i < blocks.length && offset < first + RESULTS_PER_PAGE; i++) {
      if (offset + blocks[i].count > first) {
        let at = offset;
        for (const k of await bundle.dateBlock(i)) {
          for (const v of k.values) {
            if (at >= first && at < first + RESULTS_PER_PAGE) paging.refs.add(v);
            at += 1;
          }
        }
      }
      offset += blocks[i].count;
    }
    return paging;
  }

  // ---- One request ---------------------------------------------------------------------------

  const pad2 = (n) => String(n).padStart(2, '0');
  function daysBack(today, days) {
    const d = new Date(today.getFullYear(), today.getMonth(), today.getDate() - days);
    return `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
  }

  // The request as the search program reads its parameters: {kind: 'search' | 'find', page,
  // searchText, dateText, dateChoice}. `get(name)` gives a parameter's value or null (the first of its name, the
  // name compared without regard to case); `today` is a Date.
  function readRequest(get, today) {
    const action = get('Action');
    const request = {
      kind: action !== null && String(action).toLowerCase() === 'find' ? 'find' : 'search',
      page: readPageNumber(get('MultiPage')),
      searchText: get('SearchStr') ?? '',
      dateText: get('DateStr') ?? '',
      dateChoice: 'date',
    };
    const button = get('DateButton');
    if (button !== null && String(button).toLowerCase() === 'week') {
      request.dateChoice = 'week';
      request.dateText = daysBack(today, 7);
    } else if (button !== null && String(button).toLowerCase() === 'month') {
      request.dateChoice = 'month';
      request.dateText = daysBack(today, 30);
    }
    return request;
  }

  // The text of request bytes as the page shows it back.
  const requestText = (bytes, utf8) => (utf8 ? new TextDecoder().decode(bytes) : String.fromCharCode(...bytes));
  const isBlank = (text) => !/[^ \t\r\n]/.test(text);
  const DATE_FORM = 'write it as YYYY-MM-DD, for example 1999-05-07.';

  // What the page tells the visitor in place of files, in the search program's words: {kind,
  // text, lastPage (for 'pastTheEnd': the page the results end on, 0 for none)}.
  function notice(kind, request, shownText, lastPage = 0) {
    const asked = request.page + 1;
    const texts = {
      searchOff: () => 'The keyword search is switched off on this site.',
      findOff: () => 'The search for new files is switched off on this site.',
      noWords: () => (isBlank(shownText) ? 'Type what to search for: a file name, or words of three letters or more.'
        : `Nothing to search for in "${shownText}": a word, and the start of a word before *, needs three letters or more.`),
      notADate: () => `"${shownText}" is not a valid date: ${DATE_FORM}`,
      pastTheEnd: () => (lastPage === 0 ? `Page ${asked} is past the end of the results: nothing matched.`
        : `Page ${asked} is past the end of the results, which end on page ${lastPage}.`),
    };
    return { kind, text: texts[kind](), lastPage };
  }

  // The date text as the search program keeps it (a text longer than the page's date field as
  // its digits when they fit it), and whether it names a date to list files from.
  function readDate(request, utf8) {
    let bytes = requestBytes(request.dateText, utf8);
    let accepted = true;
    if (bytes.length > DATE_FIELD) {
      const digits = formDateKey(bytes);
      if (!digits || digits.length > DATE_FIELD) accepted = false; else bytes = digits;
    }
    const key = formDateKey(bytes);
    const empty = key !== null && key.length === 0;
    const names = accepted && key !== null && (empty || namesCalendarDate(bytes));
    return { text: requestText(bytes, utf8), key: names ? key : null };
  }

  // The answer's page: its files, or past the end of the results the notice that says so.
  function pageOf(result, request, paging) {
    const first = request.page * RESULTS_PER_PAGE;
    const pages = Math.ceil(paging.counted / RESULTS_PER_PAGE);
    if (first > 0 && paging.counted <= first) return { ...result, notice: notice('pastTheEnd', request, '', pages) };
    return { ...result, refs: [...paging.refs].sort((a, b) => a - b), more: paging.more, lastPage: paging.more ? 0 : request.page + 1 };
  }

  // Answers a request: {refs (ascending FileRefs), more, page, lastPage (the last page where it
  // is known, else 0), shownText (the search or date text as the page names it), notice (null,
  // or what stands in place of files), keywords (what the rows mark)}.
  async function answer(bundle, request) {
    const utf8 = bundle.manifest.utf8;
    const result = { refs: [], more: false, page: request.page, lastPage: 0, shownText: '', notice: null, keywords: [] };
    if (request.kind === 'find') {
      const date = readDate(request, utf8);
      const asked = { ...result, shownText: date.text };
      if (!bundle.manifest.dates) return { ...asked, notice: notice('findOff', request, date.text) };
      if (!date.key) return { ...asked, notice: notice('notADate', request, date.text) };
      const paging = await runDateQuery(bundle, date.key, request.page);
      const answered = pageOf(asked, request, paging);
      // The date index counts every file from the date on: the last page is known.
      return paging.more ? { ...answered, lastPage: Math.ceil(paging.counted / RESULTS_PER_PAGE) } : answered;
    }
    const bytes = requestBytes(request.searchText, utf8);
    const asked = { ...result, shownText: requestText(bytes, utf8) };
    if (!bundle.manifest.keys) return { ...asked, notice: notice('searchOff', request, asked.shownText) };
    const keywords = parseSearchText(bytes, bundle.manifest);
    if (bytes.length === 0 || keywords.length === 0) return { ...asked, notice: notice('noWords', request, asked.shownText) };
    return pageOf({ ...asked, keywords }, request, await new KeywordQuery(bundle, keywords).run(request.page));
  }

  // Up to `limit` keys that begin with the prefix, the most files first: what the search box
  // offers while a word is typed. Only keys a visitor can type back as they are (ASCII). A
  // prefix that thousands of file names begin with is looked for in its first few key blocks
  // only, so that a keystroke costs some ten kilobytes at most.
  const SUGGESTION_BLOCKS = 3;
  async function suggest(bundle, prefixText, limit = 10) {
    if (!bundle.manifest.keys) return [];
    const prefix = lowerAscii(requestBytes(prefixText, true));
    if (prefix.length < MIN_KEYWORD) return [];
    const found = [];
    let position = await bundle.keyAtOrAfter(prefix);
    const lastBlock = position ? position.block + SUGGESTION_BLOCKS - 1 : 0;
    while (position && beginsWith(position.entry.key, prefix) && position.block <= lastBlock) {
      const key = position.entry.key;
      if (key.every((b) => b > 0x20 && b < 0x7F)) found.push({ text: String.fromCharCode(...key), files: position.entry.count });
      const lastInBlock = position.index + 1 === (await bundle.keyBlock(position.block)).entries.length;
      if (lastInBlock && position.block === lastBlock) break;
      position = await bundle.nextKey(position);
    }
    found.sort((a, b) => b.files - a.files || (a.text < b.text ? -1 : 1));
    return found.slice(0, limit);
  }

  // ---- Rows as the pages show them -----------------------------------------------------------

  function readableSize(size) {
    const units = [' KB', ' MB', ' GB', ' TB'];
    if (size < 1024) return `${size} B`;
    let unit = 0, divisor = 1024;
    while (unit + 1 < units.length && Math.floor((size + divisor / 2) / divisor) >= 1024) { divisor *= 1024; unit += 1; }
    const tenths = Math.floor(size / divisor) * 10 + Math.floor(((size % divisor) * 10 + divisor / 2) / divisor);
    return (tenths < 100 ? `${Math.floor(tenths / 10)}.${tenths % 10}` : `${Math.floor((size + divisor / 2) / divisor)}`) + units[unit];
  }

  function packedDate(word) {
    return `${1980 + (word >>> 9)}-${pad2((word >>> 5) & 15)}-${pad2(word & 31)}`;
  }

  const textOf = (bytes, chars) => Array.from(bytes, (b) => chars[b]).join('');

  // A file name in a link: space " # % < > as %XX, and bytes from 128 up, which a link names
  // by their bytes.
  function linkName(bytes) {
    return Array.from(bytes, (b) => (b === 0x20 || b === 0x22 || b === 0x23 || b === 0x25 || b === 0x3C || b === 0x3E || b >= 128
      ? `%${b.toString(16).toUpperCase().padStart(2, '0')}` : String.fromCharCode(b))).join('');
  }

  // A link from the bundle only when it is a plain address: no script or data scheme.
  const safeLink = (link) => (/^[a-z][a-z0-9+.-]*:/i.test(link) && !/^(https?|ftp):/i.test(link) ? null : link);

  // ---- Marked words: where the row's file was found ------------------------------------------

  // Whether a keyword that is no phrase and not excluded finds the key (lower case), whole or
  // as a prefix.
  function keywordFinds(keyword, key) {
    if (keyword.phrase || (keyword.flags & FLAG_EXCLUDED)) return false;
    return keyword.flags & FLAG_PREFIX ? beginsWith(key, keyword.key) : sameBytes(key, keyword.key);
  }

  // The spans of the words of each place where a phrase that is not excluded stands, each word
  // without its final '.'.
  function phraseSpans(bytes, keywords) {
    const spans = [];
    const words = wordSpans(bytes);
    for (const keyword of keywords) {
      if (!keyword.phrase || (keyword.flags & FLAG_EXCLUDED)) continue;
      const n = keyword.phrase.words.length;
      for (const at of phraseStarts(words.map((w) => bytes.subarray(w.begin, w.end)), keyword.phrase.words)) {
        for (const w of words.slice(at, at + n)) spans.push({ begin: w.begin, end: w.begin + wordForm(bytes.subarray(w.begin, w.end)).length });
      }
    }
    return spans;
  }

  // Sorted, with the spans that overlap joined.
  function merged(spans) {
    const out = [];
    for (const span of [...spans].sort((a, b) => a.begin - b.begin)) {
      const last = out[out.length - 1];
      if (last && span.begin < last.end) last.end = Math.max(last.end, span.end); else out.push({ ...span });
    }
    return out;
  }

  // A name is marked whole where a keyword names it as the index does, else where phrases stand.
  function nameMarks(name, keywords) {
    if (keywords.some((k) => keywordFinds(k, lowerAscii(name)))) return [{ begin: 0, end: name.length }];
    return merged(phraseSpans(name, keywords));
  }

  // A description marks each word whose index key a keyword finds, and where phrases stand.
  function descriptionMarks(bytes, keywords, manifest) {
    const spans = phraseSpans(bytes, keywords);
    for (const w of wordSpans(bytes)) {
      const key = indexKey(bytes.subarray(w.begin, w.end), manifest);
      if (key && keywords.some((k) => keywordFinds(k, key))) spans.push({ begin: w.begin, end: w.begin + key.length });
    }
    return merged(spans);
  }

  // The text of the bytes as parts [{text, marked}], the blanks at either end left out.
  function markedParts(bytes, spans, chars) {
    const blank = (b) => textOf([b], chars).trim() === '';
    let from = 0, to = bytes.length;
    while (from < to && blank(bytes[from])) from += 1;
    while (to > from && blank(bytes[to - 1])) to -= 1;
    const parts = [];
    let at = from;
    for (const span of spans) {
      const begin = Math.max(span.begin, at), end = Math.min(span.end, to);
      if (begin >= end) continue;
      if (begin > at) parts.push({ text: textOf(bytes.subarray(at, begin), chars), marked: false });
      parts.push({ text: textOf(bytes.subarray(begin, end), chars), marked: true });
      at = end;
    }
    if (at < to) parts.push({ text: textOf(bytes.subarray(at, to), chars), marked: false });
    return parts;
  }

  // The row of a hit for the page: texts and addresses, nothing of it markup; the name and the
  // description also as parts with the words that `keywords` found marked.
  function describeHit(bundle, record, keywords = []) {
    const chars = bundle.manifest.chars;
    const link = safeLink(record.linkPrefix + linkName(record.name));
    const descriptionParts = markedParts(record.description, descriptionMarks(record.description, keywords, bundle.manifest), chars);
    return {
      name: textOf(record.name, chars),
      nameParts: markedParts(record.name, nameMarks(record.name, keywords), chars),
      link,
      contentsLink: record.contents && link ? `${link}?contents` : null,
      areaName: record.areaName,
      areaLink: safeLink(record.areaLink),
      size: record.size,
      sizeText: readableSize(record.size),
      date: packedDate(record.date),
      descriptionParts: descriptionParts.length ? descriptionParts : [{ text: 'No description available', marked: false }],
    };
  }

  const api = { openBundle, readRequest, answer, suggest, describeHit, Unavailable };
  root.ListoraSearch = api;
  if (typeof document !== 'undefined') root.addEventListener('DOMContentLoaded', startPage);

  // ---- The page ------------------------------------------------------------------------------

  function startPage() {
    const script = document.querySelector('script[src$="search.js"]');
    const base = new URL('.', script ? script.src : location.href);
    const fetchBytes = async (path, fresh) => {
      const response = await fetch(new URL(path, base), fresh ? { cache: 'no-store' } : {});
      return response.ok ? new Uint8Array(await response.arrayBuffer()) : null;
    };
    const forms = [...document.querySelectorAll('form')].filter((f) => f.querySelector('input[name=Action]'));
    if (forms.length === 0) return;
    const page = new Page(fetchBytes, forms);
    for (const form of forms) {
      form.addEventListener('submit', (event) => {
        event.preventDefault();
        page.go(submitted(form, event.submitter));
      });
    }
    const words = document.querySelector('input[name=SearchStr]');
    if (words) page.offerSuggestions(words);
    window.addEventListener('hashchange', () => page.showLocation());
    page.showLocation();
  }

  // What the form sends with the button pressed (Last week and Last month name a DateButton
  // before the typed date's hidden one), from the first page. A browser that leaves the button
  // out of the form's data gets its pair first, where the first of a name is the one read.
  function submitted(form, button) {
    const pairs = [...new FormData(form, button || null)];
    if (button && button.name && !pairs.some(([n, v]) => n === button.name && v === button.value)) pairs.unshift([button.name, button.value]);
    const params = new URLSearchParams(pairs);
    params.set('MultiPage', '0');
    return params;
  }

  class Page {
    constructor(fetchBytes, forms) {
      this.fetchBytes = fetchBytes;
      this.forms = forms;
      this.bundle = null;
      this.asked = 0;
    }

    // The bundle, opened again when the pointer names a newer version than the one in use.
    async open(again) {
      if (!this.bundle || again) {
        const bundle = await openBundle(this.fetchBytes);
        if (!this.bundle || bundle.manifestName !== this.bundle.manifestName) this.bundle = bundle;
      }
      return this.bundle;
    }

    // A search is kept in the address's fragment (#Action=Search&SearchStr=...): a static host
    // never sees it, the back button returns to the page, and a page that a server answered
    // with a query of its own keeps that answer until a form is used.
    go(params) {
      const hash = `#${params}`;
      if (location.hash === hash) this.showLocation(); else location.hash = hash;
    }

    showLocation() {
      const params = new URLSearchParams(location.hash.slice(1));
      const lookup = new Map();
      for (const [name, value] of params) if (!lookup.has(name.toLowerCase())) lookup.set(name.toLowerCase(), value);
      if (!lookup.has('action') && !lookup.has('searchstr')) {
        this.showPage(true);
        return;
      }
      const request = readRequest((name) => lookup.get(name.toLowerCase()) ?? null, new Date());
      this.fillForms(request);
      this.showPage(false);
      this.run(request);
    }

    // While a search is shown it takes the place of what follows the forms. Hidden through
    // the style, which a page's own style sheet does not outrank as it does the hidden flag.
    showPage(shown) {
      const view = this.view();
      view.hidden = shown;
      for (let node = view.nextElementSibling; node; node = node.nextElementSibling) node.style.display = shown ? '' : 'none';
      // A result page of the search program tells of its own answer above the forms.
      for (const note of document.querySelectorAll('.note[role=status]')) if (!view.contains(note)) note.style.display = shown ? '' : 'none';
    }

    // The forms show the request, as the search program's pages do: the search text, and the
    // typed date only where the typed date was asked for (a form of choices gets its choice).
    fillForms(request) {
      for (const form of this.forms) {
        const words = form.querySelector('input[name=SearchStr]');
        if (words && request.kind === 'search') words.value = request.searchText;
        if (request.kind !== 'find') continue;
        const value = { date: 'DateStr', week: 'Week', month: 'Month' }[request.dateChoice];
        const choice = form.querySelector(`input[type=radio][name=DateButton][value=${value}]`);
        if (choice) choice.checked = true;
        const date = form.querySelector('input[name=DateStr]');
        if (date) date.value = request.dateChoice === 'date' ? request.dateText : '';
      }
    }

    async run(request) {
      const asked = ++this.asked;
      const view = this.view();
      const address = location.hash;
      delete view.dataset.answered;
      view.replaceChildren(element('p', { class: 'searching' }, 'Searching\u2026'));
      let shown;
      try {
        shown = await this.answer(request);
      } catch (error) {
        if (!(error instanceof Unavailable)) console.error(error);
        shown = element('p', { class: 'note' }, 'Search is unavailable at the moment: this copy of the site is missing part of its search files. Please try again later.');
      }
      if (asked !== this.asked) return;
      view.replaceChildren(shown);
      // Which address the results answer: for a test or a script that waits for them.
      view.dataset.answered = address;
    }

    // A query whose shards are gone (the site was rebuilt twice meanwhile) is asked again of
    // the version the pointer now names.
    async answer(request) {
      try {
        return await this.render(await this.open(false), request);
      } catch (error) {
        if (!(error instanceof Unavailable)) throw error;
        const before = this.bundle && this.bundle.manifestName;
        const bundle = await this.open(true);
        if (bundle.manifestName === before) throw error;
        return this.render(bundle, request);
      }
    }

    async render(bundle, request) {
      const result = await answer(bundle, request);
      const hits = [];
      for (const ref of result.refs) hits.push(describeHit(bundle, await bundle.record(ref), result.keywords));
      return resultView(bundle, request, result, hits);
    }

    view() {
      let view = document.getElementById('listora-results');
      if (!view) {
        view = element('section', { id: 'listora-results', 'aria-live': 'polite' });
        const forms = this.forms[0].closest('.searches') || this.forms[this.forms.length - 1];
        forms.after(view);
      }
      return view;
    }

    offerSuggestions(input) {
      const list = element('datalist', { id: 'listora-suggestions' });
      input.after(list);
      input.setAttribute('list', list.id);
      let timer = 0;
      input.addEventListener('input', () => {
        clearTimeout(timer);
        timer = setTimeout(async () => {
          const text = input.value;
          const m = /^(.*?)([^\s+\-"*]*)$/s.exec(text);
          try {
            const offers = await suggest(await this.open(false), m[2]);
            list.replaceChildren(...offers.map((o) => element('option', { value: m[1] + o.text }, `${o.files} files`)));
          } catch (error) {
            list.replaceChildren();
          }
        }, 150);
      });
    }
  }

  // An element with attributes and text children: every text goes in as text, never as markup.
  function element(tag, attributes, ...children) {
    const node = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes || {})) if (value != null) node.setAttribute(name, value);
    for (const child of children) node.append(child);
    return node;
  }

  // The address of page k (1 for the first) of the results shown.
  function pageAddress(k) {
    const params = new URLSearchParams(location.hash.slice(1));
    params.set('MultiPage', String(k - 1));
    return `#${params}`;
  }

  // Text parts as text, the marked ones in <mark>.
  const partNodes = (parts) => parts.map((p) => (p.marked ? element('mark', {}, p.text) : p.text));

  // « Previous, the first page, the pages beside this one and the last where it is known (a gap
  // wherever pages are left out, and after the next page while the last is not known), Next ».
  function pageLinks(result) {
    const current = result.page + 1;
    const highest = result.lastPage || current + (result.more ? 1 : 0);
    const nav = element('nav', { class: 'pages', 'aria-label': 'Result pages' });
    const gap = () => element('span', { class: 'gap' }, '\u2026');
    if (current > 1) nav.append(element('a', { href: pageAddress(current - 1), rel: 'prev' }, '\u00ab Previous'), ' ');
    let shown = 0;
    for (const k of [1, current - 1, current, current + 1, highest]) {
      if (k < 1 || k > highest || k <= shown) continue;
      if (k > shown + 1) nav.append(gap(), ' ');
      nav.append(k === current ? element('span', { 'aria-current': 'page' }, String(k)) : element('a', { href: pageAddress(k) }, String(k)), ' ');
      shown = k;
    }
    if (!result.lastPage) nav.append(gap(), ' ');
    if (result.more) nav.append(element('a', { href: pageAddress(current + 1), rel: 'next' }, 'Next \u00bb'));
    return nav;
  }

  function resultView(bundle, request, result, hits) {
    const view = document.createDocumentFragment();
    const title = request.kind === 'find' ? `New files from ${result.shownText}` : `For keyword(s) ${result.shownText}`;
    view.append(element('h2', { class: 'results' }, title));
    view.append(element('p', { class: 'lead' }, `Files as the site listed them on ${bundle.manifest.run}.`));
    if (result.notice) {
      const note = element('p', { class: 'note', role: 'status' }, result.notice.text);
      if (result.notice.lastPage > 0) note.append(' ', element('a', { href: pageAddress(result.notice.lastPage) }, `Go to page ${result.notice.lastPage}`));
      view.append(note);
      return view;
    }
    const table = element('div', { class: 'files', role: 'table' },
      element('div', { class: 'row head', role: 'row' }, ...['File', 'Area', 'Size', 'Date', 'Description'].map((h) =>
        element('span', { role: 'columnheader', class: h === 'Size' ? 'num' : null }, h))));
    let bytes = 0;
    for (const hit of hits) {
      bytes += hit.size;
      const name = element('span', { role: 'cell', class: 'fn' }, hit.link ? element('a', { href: hit.link }, ...partNodes(hit.nameParts)) : hit.name);
      if (hit.contentsLink) name.append(element('a', { class: 'in', href: hit.contentsLink, title: 'What the archive holds' }, 'contents'));
      table.append(element('div', { class: 'row', role: 'row' }, name,
        element('span', { role: 'cell' }, element('span', { class: 'lbl' }, 'Area '), hit.areaLink ? element('a', { href: hit.areaLink }, hit.areaName) : hit.areaName),
        element('span', { role: 'cell', class: 'num', title: `${hit.size} bytes` }, element('span', { class: 'lbl' }, 'Size '), hit.sizeText),
        element('span', { role: 'cell', class: 'date' }, element('span', { class: 'lbl' }, 'Date '), hit.date),
        element('span', { role: 'cell', class: 'desc' }, ...partNodes(hit.descriptionParts))));
    }
    view.append(table);
    if (hits.length > 0) {
      view.append(element('p', { class: 'totals' }, `${hits.length} ${hits.length === 1 ? 'file' : 'files'}, ${readableSize(bytes)} on page ${request.page + 1} of the results.`));
    } else {
      view.append(element('div', { class: 'none' }, element('p', {}, element('b', {}, 'Nothing matched.'), ' Try fewer words, words without + and -, the start of a word with * (zip* finds zip, zipper and zip32), or for new files an earlier date.')));
    }
    if (result.page > 0 || result.more) view.append(pageLinks(result));
    return view;
  }
})(typeof window !== 'undefined' ? window : globalThis);
