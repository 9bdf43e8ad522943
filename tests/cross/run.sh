#!/usr/bin/env bash
# The programs cross-built for another architecture (arm64, or armhf as on a Raspberry Pi) and run
# under qemu-user publish and search a BBS exactly as the native build does: the sample BBS, its
# database files renamed to mixed case so that every one is found through a folder listing, goes
# through the native and the cross-built listora at the same faked time; the pages, the index
# files, the console output and the exit code must be the same, and so must sorvind's answers.
# Only listora and sorvind are built, in Release without sanitizers, in BUILD-DIR/cross/ARCH.
# Exit code 77 (skipped) when the cross compiler or qemu-user is not installed; under CI=true that
# is a failure.
# Usage: run.sh arm64|armhf BUILD-DIR SOURCE-DIR
set -euo pipefail
arch=$1
build=$(cd "$2" && pwd)
source=$(cd "$3" && pwd)
# shellcheck source=../support/skip.sh
source "$source/tests/support/skip.sh"
case $arch in
  arm64) triplet=aarch64-linux-gnu processor=aarch64 qemu=qemu-aarch64 ;;
  armhf) triplet=arm-linux-gnueabihf processor=arm qemu=qemu-arm ;;
  *) echo "unknown architecture $arch" >&2; exit 2 ;;
esac
for tool in "$triplet-g++" "$qemu"; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (tools/setup.sh installs it)"
done

cross=$build/cross/$arch
mkdir -p "$cross"
start=$(date +%s)
cmake -S "$source" -B "$cross" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLISTORA_TESTS=OFF \
  -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=$processor \
  -DCMAKE_CXX_COMPILER="$triplet-g++" >"$build/cross/$arch-configure.log"
cmake --build "$cross" -j1 --target listora sorvind >"$build/cross/$arch-build.log" ||
  { tail -50 "$build/cross/$arch-build.log"; exit 1; }
echo "built for $arch in $(($(date +%s) - start)) s"
# qemu runs the guest's own dynamic loader and libraries; libfaketime stays with qemu itself,
# whose clock calls the guest's time calls end in.
emulate=("$qemu" -L "/usr/$triplet" -U LD_PRELOAD)

work=$cross/test
rm -rf "$work"
mkdir -p "$work"
"$build/tools/mkbbs/mkbbs" "$source/examples/sample-bbs.txt" "$work/bbs" >/dev/null
# The sample names its area file FAREA.dat and the configuration FAREA.DAT; the databases get
# three more spellings. None is all lower or all upper case, so each is found in a listing.
renamed=0
while IFS= read -r -d '' idx; do
  folder=${idx%/*}
  mv "$idx" "$folder/Files.Idx"
  mv "$folder/files.dat" "$folder/files.DAT"
  mv "$folder/files.dmp" "$folder/Files.dmp"
  renamed=$((renamed + 1))
done < <(find "$work/bbs" -name files.idx -print0)
[ $renamed -gt 0 ] || { echo "the sample BBS has no file areas"; exit 1; }

when='2024-03-10 12:00:00'
run() {  # run NAME PROGRAM...: publishes into $work/NAME; console, errors and exit code beside it
  mkdir -p "$work/$1/www/files"
  local status=0
  (cd "$work/$1" &&
   LISTORA_DRIVES="C=$work/bbs/c,E=$work/bbs/e,W=$work/$1" TZ=UTC \
     ASAN_OPTIONS=verify_asan_link_order=0 faketime "$when" "${@:2}" \
     -I"$source/examples/Listora.Ini" >console.txt 2>errors.txt) || status=$?
  echo $status >"$work/$1/status.txt"
}
ask() {  # ask NAME QUERY PROGRAM...: sorvind's answer over the pages of NAME
  (cd "$work/$1" &&
   REQUEST_METHOD=GET QUERY_STRING="$2" LISTORA_DRIVES="C=$work/bbs/c,E=$work/bbs/e,W=$work/$1" \
     LISTORA_INI="$source/examples/Listora.Ini" TZ=UTC ASAN_OPTIONS=verify_asan_link_order=0 \
     faketime "$when" "${@:3}")
}
start=$(date +%s)
run native "$build/src/generator/listora"
run "$arch" "${emulate[@]}" "$cross/src/generator/listora"
echo "listora under $qemu took $(($(date +%s) - start)) s with the native run"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
for name in native "$arch"; do
  status=$(cat "$work/$name/status.txt")
  [ "$status" = 0 ] || fail "the $name listora ended with $status: $(cat "$work/$name/errors.txt")"
done
cmp "$work/native/console.txt" "$work/$arch/console.txt" || fail "the console output differs"
cmp "$work/native/errors.txt" "$work/$arch/errors.txt" ||
  fail "standard error differs: $(cat "$work/$arch/errors.txt")"
diff -r "$work/native/www" "$work/$arch/www" || fail "the pages or index files differ"
pages=$(find "$work/native/www/files" -type f | wc -l)
[ -s "$work/native/www/files/lrasrch.idx" ] && [ -s "$work/native/www/files/lrafind.idx" ] ||
  fail "the native run wrote no index files"
for query in 'Action=Search&SearchStr=zip+-dos&MultiPage=0' 'Action=Find&DateStr=1995-06-01'; do
  [ "$(ask native "$query" "$build/src/search/sorvind")" = \
    "$(ask "$arch" "$query" "${emulate[@]}" "$cross/src/search/sorvind")" ] ||
    fail "sorvind answers $query otherwise"
done
[ $failures -eq 0 ] || exit 1
echo "$arch: the $pages files written, the console output and sorvind's answers are the native's"
