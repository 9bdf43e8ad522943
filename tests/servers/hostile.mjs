// Puts the costliest contents pages we know how to make over twelve listed files of the demo
// site in SITE-DIR (area dosarc), three copies of each, each copy a file of its own so that a
// process reads each once, and prints the addresses of their contents pages, one a line. Each is
// read until its time is up (CONTENTSOTHERSECONDS), within its memory:
//   ZEROS.TBZ  a tar.bz2 whose first member is 7 GB of zeros: 70 bzip2 streams of 113 bytes
//   LYING.ZIP  a ZIP of MEMBERS empty members whose end record says the directory takes 100 bytes,
//              so that it is read member by member
//   MANY.TGZ   a tar.gz of two million empty members
//   SOLID.7Z   a solid 7z whose FILE_ID.DIZ lies behind 1 GB of zeros
// They are made in SITE-DIR/hostile. Usage: node hostile.mjs SITE-DIR [MEMBERS] (1000000 unless
// given)
import { execFileSync } from 'node:child_process';
import { closeSync, copyFileSync, mkdirSync, openSync, truncateSync, writeFileSync, writeSync }
  from 'node:fs';
import { gzipSync } from 'node:zlib';

const [site, membersText] = process.argv.slice(2);
const members = Number(membersText ?? 1000000);
const folder = `${site}/hostile`;

// A ustar header of a regular file of `size` bytes.
function tarHeader(name, size) {
  const header = Buffer.alloc(512);
  header.write(name, 0, 'latin1');
  header.write('0000644\0', 100);
  header.write('0000000\0', 108);
  header.write('0000000\0', 116);
  header.write(size.toString(8).padStart(11, '0') + '\0', 124);
  header.write('07300000000\0', 136);
  header.write('0', 156);
  header.write('ustar\0' + '00', 257, 'latin1');
  header.fill(' ', 148, 156);
  let sum = 0;
  for (const byte of header) sum += byte;
  header.write(sum.toString(8).padStart(6, '0') + '\0 ', 148);
  return header;
}

function bzip2(bytes) {
  return execFileSync('bzip2', ['-9c'], { input: bytes, maxBuffer: 1 << 30 });
}

function zerosTbz() {
  const streams = 70, zeros = 100 << 20;
  const stream = bzip2(Buffer.alloc(zeros));
  const diz = Buffer.from('Behind 7 GB of zeros\r\n');
  const parts = [bzip2(tarHeader('ZEROS.BIN', streams * zeros))];
  for (let i = 0; i < streams; i++) parts.push(stream);
  parts.push(bzip2(Buffer.concat([tarHeader('FILE_ID.DIZ', diz.length), diz,
                                  Buffer.alloc(512 - diz.length + 1024)])));
  writeFileSync(`${folder}/ZEROS.TBZ`, Buffer.concat(parts));
}

// Local headers of stored empty members, their central directory, and an end record whose
// directory size is 100 (offsets: 10 count, 12 size, 16 offset).
function lyingZip() {
  const file = openSync(`${folder}/LYING.ZIP`, 'w');
  const central = [];
  let offset = 0, size = 0;
  for (let i = 0; i < members; i++) {
    const name = Buffer.from(`M${i}`);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(10, 4);
    local.writeUInt16LE(name.length, 26);
    writeSync(file, Buffer.concat([local, name]));
    const entry = Buffer.alloc(46);
    entry.writeUInt32LE(0x02014b50, 0);
    entry.writeUInt16LE(20, 4);
    entry.writeUInt16LE(10, 6);
    entry.writeUInt16LE(name.length, 28);
    entry.writeUInt32LE(offset, 42);
    central.push(entry, name);
    size += 46 + name.length;
    offset += 30 + name.length;
    if (central.length >= 20000) writeSync(file, Buffer.concat(central.splice(0)));
  }
  writeSync(file, Buffer.concat(central));
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(Math.min(members, 0xffff), 8);
  end.writeUInt16LE(Math.min(members, 0xffff), 10);
  end.writeUInt32LE(100, 12);
  end.writeUInt32LE(offset, 16);
  writeSync(file, end);
  closeSync(file);
  if (size < 100) throw new Error('the directory must be larger than it claims');
}

// Gzip members may follow one another: one of a thousand headers, repeated.
function manyTgz() {
  const thousand = gzipSync(Buffer.concat(Array.from({ length: 1000 },
                                                     () => tarHeader('EMPTY.TXT', 0))));
  const parts = Array.from({ length: 2000 }, () => thousand);
  parts.push(gzipSync(Buffer.alloc(1024)));
  writeFileSync(`${folder}/MANY.TGZ`, Buffer.concat(parts));
}

// 7-Zip puts both files in one solid block, the zeros (a sparse file) first.
function solid7z() {
  const zeros = `${folder}/AAAA.BIN`;
  writeFileSync(zeros, '');
  truncateSync(zeros, 1 << 30);
  writeFileSync(`${folder}/FILE_ID.DIZ`, 'Behind 1 GB of zeros\r\n');
  execFileSync('7z', ['a', '-bd', '-ms=on', '-mx=1', '-m0=lzma2:d=8m', 'SOLID.7Z', 'AAAA.BIN',
                      'FILE_ID.DIZ'], { cwd: folder, stdio: 'ignore' });
  truncateSync(zeros, 0);
}

mkdirSync(folder);
zerosTbz();
lyingZip();
manyTgz();
solid7z();
const made = ['ZEROS.TBZ', 'LYING.ZIP', 'MANY.TGZ', 'SOLID.7Z'];
const listed = ['ARCE41A.ZIP', 'ARCMAN.ZIP', 'ARJFIX11.ZIP', 'AV201.ZIP', 'CMPRSS43.ZIP',
                'DIET144.ZIP', 'GZIP124.ZIP', 'HA098.ZIP', 'LZEXE91.ZIP', 'SEA-ARC.ZIP',
                'SHEZ107.ZIP', 'TAR320G.ZIP'];
listed.forEach((name, i) => {
  copyFileSync(`${folder}/${made[i % made.length]}`, `${site}/bbs/c/max/file/dosarc/${name}`);
  console.log(`/download/dosarc/${name}?contents`);
});
