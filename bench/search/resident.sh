#!/usr/bin/env bash
# The resident search beside SQLite FTS5, both behind one lighttpd on 127.0.0.1 through
# mod_fastcgi, two processes each: sorvind over the indexes of a mkbbs base published with the
# sample templates, and bench/search/fts_peer over an FTS5 table of the same file names and
# descriptions (bench/search/export_files), its database open and its statement prepared. wrk
# sends each query for SECONDS with 20 connections to one server, then to the other; printed are
# requests/s, p50 and p99 of both and the ratio of their requests/s. The peer answers each query
# twice: with its own small rows (reference, name, description: a page of about 43 KB where ours
# is about 170 KB), and with the rows of the sample templates' result page (links, name, area,
# size, date, description: rows=full), whose pages are as large as ours; both figures and both
# ratios are printed. The date queries are the last month's new files (none on a base of mkbbs's
# dates, so that they measure what a request costs beside its rows) and a page of 200 files from
# a day on, oldest first.
#   bench/search/resident.sh [BUILD-DIR] [AREAS] [FILES] [SECONDS] [BASE-DIR]
#   (defaults: build-bench 1000 2000 10, and a base in a temporary folder, removed at the end;
#   a BASE-DIR is generated the first time and then reused)
# The servers run on the CPUs SERVER_CPUS names and wrk on WRK_CPUS (taskset lists; by default
# 0,1 and 2,3 when the machine has four or more, so that the servers have two cores as on CI);
# SORVIND=path runs another build of sorvind, to compare two builds on the same base.
# Goals: sorvind at least twice the peer's requests/s on each keyword query, p99 at most 10 ms.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
areas=${2:-1000}
files=${3:-2000}
seconds=${4:-10}
export PATH=$PATH:/usr/sbin
for program in wrk lighttpd sqlite3 curl taskset; do
  command -v $program >/dev/null || { echo "$program is needed (tools/setup.sh)"; exit 1; }
done
if [ "$(nproc)" -ge 4 ]; then
  server_cpus=${SERVER_CPUS:-0,1}
  wrk_cpus=${WRK_CPUS:-2,3}
else
  server_cpus=${SERVER_CPUS:-0-$(($(nproc) - 1))}
  wrk_cpus=${WRK_CPUS:-$server_cpus}
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/resident-bench.XXXXXX")
base=${5:-$work/base}
server=
finish() {
  [ -n "$server" ] && kill -TERM "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

# shellcheck source=base.sh
source "$root/bench/search/base.sh"
build_and_publish "$build" "$base" "$areas" "$files" sorvind export_files fts_peer
sorvind=${SORVIND:-$build/src/search/sorvind}
ini=$root/examples/Listora.Ini
drives="C=$base/bbs/c,W=$base/out"
if [ ! -f "$base/fts-rows.db" ]; then
  echo "== Loading the same names and descriptions into SQLite FTS5"
  "$build/bench/search/export_files" 'C:\MAX' Extra --rows >"$base/files.tsv"
  sqlite3 "$base/fts.tmp" >/dev/null <<SQL
PRAGMA journal_mode=OFF;
PRAGMA synchronous=OFF;
CREATE TABLE t(name, date, desc, area, size);
.mode tabs
.import $base/files.tsv t
CREATE VIRTUAL TABLE f USING fts5(ref UNINDEXED, name, desc, area UNINDEXED, size UNINDEXED,
                                  date UNINDEXED);
INSERT INTO f(rowid, ref, name, desc, area, size, date)
  SELECT rowid, rowid, name, desc, area, size, date FROM t;
CREATE TABLE d(date TEXT, ref INTEGER);
INSERT INTO d(rowid, date, ref) SELECT rowid, date, rowid FROM t;
CREATE INDEX d_date ON d(date, ref);
DROP TABLE t;
INSERT INTO f(f) VALUES('optimize');
SQL
  mv "$base/fts.tmp" "$base/fts-rows.db"
  rm "$base/files.tsv"
fi

lighttpd_on_free_port "$base/out/WWW" "$work/error.log" >"$work/lighttpd.conf"
cat >>"$work/lighttpd.conf" <<CONF
fastcgi.server = (
  "/fcgi/sorvind" => ((
    "socket" => "$work/sorvind.socket", "bin-path" => "$sorvind",
    "max-procs" => 2, "check-local" => "disable",
    "bin-environment" => ( "LISTORA_INI" => "$ini", "LISTORA_DRIVES" => "$drives" ),
  )),
  "/fcgi/fts" => ((
    "socket" => "$work/fts.socket", "bin-path" => "$build/bench/search/fts_peer $base/fts-rows.db",
    "max-procs" => 2, "check-local" => "disable",
  )),
)
CONF
taskset -c "$server_cpus" lighttpd -D -f "$work/lighttpd.conf" &
server=$!
site=http://127.0.0.1:$port
until curl -sf -o /dev/null "$site/FILES/Index.Html"; do sleep 0.1; done

# wrk's requests/s, p50 and p99 (ms) of one address; its errors, if any, after them.
measure() {
  taskset -c "$wrk_cpus" wrk -t2 -c20 -d"${seconds}s" --latency "$1" >"$work/wrk.txt"
  awk '
    function ms(t) {
      if (t ~ /us$/) return t / 1000; if (t ~ /ms$/) return t + 0; if (t ~ /s$/) return t * 1000
      return t
    }
    /Requests\/sec/ { rps = $2 }
    /^ +50%/ { p50 = ms($2) }
    /^ +99%/ { p99 = ms($2) }
    /Non-2xx|Socket errors/ { errors = errors " [" $0 "]" }
    END { printf "%8.0f %7.2f %7.2f%s\n", rps, p50, p99, errors }' "$work/wrk.txt"
}

lastMonth=$(date -d '30 days ago' +%Y-%m-%d)
echo "== $areas x $files files; servers on CPUs $server_cpus, wrk on $wrk_cpus; wrk 20" \
     "connections x $seconds s a query; $(uptime | sed 's/.*load/load/')"
echo "   sorvind: $sorvind"
printf '   %-22s %7s | %8s %6s %6s | %8s %6s %6s %5s | %8s %6s %6s %5s | %s\n' query hits \
  "sorvind/s" p50 p99 "FTS5/s" p50 p99 ratio "rows/s" p50 p99 ratio "page KB"
while IFS='|' read -r label ours theirs; do
  hits=$(curl -sf "$site/fcgi/sorvind?$ours" | grep -c 'CLASS="fn"' || true)
  peerHits=$(curl -sf "$site/fcgi/fts?$theirs" | grep -c '^<TR>' || true)
  pageKb=$(($(curl -sf "$site/fcgi/sorvind?$ours" | wc -c) / 1024))
  peerKb=$(($(curl -sf "$site/fcgi/fts?$theirs" | wc -c) / 1024))
  rowsKb=$(($(curl -sf "$site/fcgi/fts?$theirs&rows=full" | wc -c) / 1024))
  read -r oursRps oursP50 oursP99 oursErrors < <(measure "$site/fcgi/sorvind?$ours")
  read -r theirRps theirP50 theirP99 theirErrors < <(measure "$site/fcgi/fts?$theirs")
  read -r rowsRps rowsP50 rowsP99 rowsErrors < <(measure "$site/fcgi/fts?$theirs&rows=full")
  printf '   %-22s %7s | %8s %6s %6s | %8s %6s %6s %5s | %8s %6s %6s %5s | %s %s\n' "$label" \
    "$hits/$peerHits" "$oursRps" "$oursP50" "$oursP99" "$theirRps" "$theirP50" "$theirP99" \
    "$(echo "scale=2; $oursRps / $theirRps" | bc)" "$rowsRps" "$rowsP50" "$rowsP99" \
    "$(echo "scale=2; $oursRps / $rowsRps" | bc)" "$pageKb/$peerKb/$rowsKb" \
    "$oursErrors$theirErrors$rowsErrors"
done <<EOF2
zip|SearchStr=zip|q=zip
+zip +dos +source|SearchStr=%2Bzip+%2Bdos+%2Bsource|q=zip+AND+dos+AND+source
lib*|SearchStr=lib*|q=lib*
zip, page 6|SearchStr=zip&MultiPage=5|q=zip&o=1000
zip -dos|SearchStr=zip+-dos|q=zip+NOT+dos
"shareware dos"|SearchStr=%22shareware+dos%22|q=%22shareware+dos%22
new files, last month|Action=Find&DateButton=Month|d=$lastMonth
files since 2000|Action=Find&DateButton=DateStr&DateStr=2000-01-01|d=2000-01-01
EOF2
