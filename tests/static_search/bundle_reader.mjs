// The static search's script under Node.js, reading a bundle folder from disk (the same file the
// pages load, run in this process's global scope), and sorvind's answer to the same request.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import vm from 'node:vm';

// Loads search.js and returns its ListoraSearch.
export function loadScript(scriptPath) {
  vm.runInThisContext(readFileSync(scriptPath, 'utf8'), { filename: scriptPath });
  return globalThis.ListoraSearch;
}

// A reader of the bundle's files, as the page's fetch would give them; null for a missing file.
// `log`, when given, gets the path and size of every file read.
export function diskReader(folder, log) {
  return async (path) => {
    try {
      const bytes = new Uint8Array(readFileSync(join(folder, path)));
      if (log) log(path, bytes.length);
      return bytes;
    } catch (error) {
      if (error.code === 'ENOENT') return null;
      throw error;
    }
  };
}

const unescapeHtml = (text) => text.replace(/&(amp|lt|gt|quot|#35);/g,
  (_, e) => ({ amp: '&', lt: '<', gt: '>', quot: '"', '#35': '#' })[e]);

// sorvind's answer as a CGI program, with the configuration `ini` and this process's
// LISTORA_DRIVES: the download links of its rows in order, whether it links a next page, the
// words its rows mark, and the words of its notice to the visitor (without the link a notice may end with); the bytes read
// as ISO 8859-1, one character a byte.
export function sorvindAnswer(sorvind, ini, params) {
  const query = Object.entries(params).map(([k, v]) => `${k}=${encodeURIComponent(v)}`).join('&');
  const page = execFileSync(sorvind, [], {
    env: { ...process.env, REQUEST_METHOD: 'GET', QUERY_STRING: query, LISTORA_INI: ini },
    encoding: 'latin1', maxBuffer: 1 << 26, stdio: ['ignore', 'pipe', 'ignore'],
  });
  if (page.includes('The search was stopped')) throw new Error(`sorvind hit its work limit: ${query}`);
  const notice = /<P CLASS="note" ROLE="status">(.*?)(?: <A [^>]*>[^<]*<\/A>)?<\/P>/.exec(page);
  return {
    links: [...page.matchAll(/CLASS="fn"><A HREF="([^"]*)"/g)].map((m) => unescapeHtml(m[1])),
    more: /REL="next">/.test(page),
    marked: [...page.matchAll(/<MARK>([^<]*)<\/MARK>/g)].map((m) => unescapeHtml(m[1])),
    message: notice ? unescapeHtml(notice[1]) : null,
    query,
  };
}
