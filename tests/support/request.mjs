// One GET of `path` from the server on 127.0.0.1:`port`, on a connection of its own: its status,
// headers, body and the milliseconds it took, or { error } when it failed or took longer than
// `timeoutMs`.
import http from 'node:http';

export function request(port, path, timeoutMs = 30000) {
  return new Promise((resolve) => {
    const start = process.hrtime.bigint();
    const req = http.get({ host: '127.0.0.1', port: Number(port), path, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({
        status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks),
        ms: Number(process.hrtime.bigint() - start) / 1e6,
      }));
      res.on('error', (e) => resolve({ error: e.message }));
    });
    req.setTimeout(timeoutMs, () => req.destroy(new Error('no answer in time')));
    req.on('error', (e) => resolve({ error: e.message }));
  });
}
