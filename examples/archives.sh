#!/usr/bin/env bash
# Writes the sample BBS's real archives over the placeholders that `mkbbs --placeholders` left
# for them, so that the demo's contents pages have something to show: a ZIP with a FILE_ID.DIZ
# in code page 437 and a member name in it, a gzipped tar with folders, and a 7z with Unicode
# names. Debian's zip, tar, gzip and 7z (p7zip-full) make them; every date is fixed, so each run
# writes the same members. Usage: archives.sh BBS-ROOT (the folder holding c/max/file).
set -euo pipefail
bbs=${1:?usage: archives.sh BBS-ROOT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stamp=199705171345.30

# Every file below `folder` dated alike, then packed by the command that follows.
files_of() {
  local folder=$work/$1
  mkdir -p "$folder"
  (cd "$folder" && find . -exec touch -h -t "$stamp" {} +)
}

# Writes `text` (printf escapes allowed, lines ending in CR LF as on DOS) to a member file.
member() {
  mkdir -p "$(dirname "$work/$1")"
  printf "$2" >"$work/$1"
}

# ARCE41A.ZIP (DOS archivers): the FILE_ID.DIZ of a BBS upload, drawn in code page 437.
member arce/FILE_ID.DIZ '\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb\r\n\xba  ARCE 4.1a \xfa fast ARC extractor        \xba\r\n\xba  for DOS 2.0 and later, 1993           \xba\r\n\xc8\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbc\r\n Extracts ARC and PAK archives; about\r\n twice as fast as ARC itself.\r\n'
member arce/ARCE.DOC 'ARCE extracts every member of an ARC archive: ARCE NAME.ARC\r\n'
member arce/READ.ME 'Sample archive of the Lighthouse BBS demo: text members only.\r\n'
member arce/$'F\x81R_DOS.TXT' 'A member name in code page 437: F\x81R_DOS.TXT is \"F\xc3\xbcR_DOS.TXT\".\r\n'
member arce/SOURCE/ARCE.C '/* ARCE: the extractor, in C. */\r\nint main(void) { return 0; }\r\n'
files_of arce
(cd "$work/arce" && zip -q -X -r "$work/ARCE41A.ZIP" FILE_ID.DIZ ARCE.DOC READ.ME \
   $'F\x81R_DOS.TXT' SOURCE)

# CLIBSRC.TGZ (OS/2 C and C++): sources in folders, gzipped tar.
member clib/clibsrc/README 'A small C library for OS/2 (EMX), sources only.\n'
member clib/clibsrc/Makefile 'all: clib.a\n\nclib.a: string.o memory.o\n\tar rc $@ $^\n'
member clib/clibsrc/src/string.c '#include <string.h>\n\nsize_t strlen(const char *s) {\n  const char *p = s;\n  while (*p) ++p;\n  return p - s;\n}\n'
member clib/clibsrc/src/memory.c '#include <string.h>\n\nvoid *memset(void *d, int c, size_t n) {\n  unsigned char *p = d;\n  while (n--) *p++ = c;\n  return d;\n}\n'
member clib/clibsrc/include/clib.h '#define CLIB_VERSION "1.0"\n'
files_of clib
tar -C "$work/clib" --owner=0 --group=0 --numeric-owner --sort=name -cf - clibsrc |
  gzip -9n >"$work/CLIBSRC.TGZ"

# OS2TOOLS.7Z (OS/2 utilities): 7-Zip keeps names in Unicode.
member tools/FILE_ID.DIZ 'OS/2 command line tools: caf\xc3\xa9 timer, na\xc3\xafve diff,\r\nand the \xe2\x82\xac converter. Packed with 7-Zip.\r\n'
member tools/$'caf\xc3\xa9.cmd' '@echo off\r\necho Coffee is ready.\r\n'
member tools/$'na\xc3\xafve-diff.cmd' '@echo off\r\nrem compares two files line by line\r\n'
member tools/$'\xe2\x82\xac-rates.txt' 'EUR 1.00 = DEM 1.95583\r\n'
files_of tools
(cd "$work/tools" && 7z a -bd -y -mtm=on "$work/OS2TOOLS.7Z" . >/dev/null)

cp "$work/ARCE41A.ZIP" "$bbs/c/max/file/dosarc/"
cp "$work/CLIBSRC.TGZ" "$bbs/c/max/file/os2c/"
cp "$work/OS2TOOLS.7Z" "$bbs/c/max/file/os2util/"
