// The static search's script under Node.js, reading a bundle folder from disk: the same file the
// pages load, run in this process's global scope.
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
