#!/usr/bin/env bash
# Soak of the resident web programs: the demo site served by lighttpd through examples/serve.sh
# (sorvind, dicecast and gangway under FastCGI) under steady load from wrk (4 connections, a mix
# of keyword searches, a Last Month find, a later result page, random links, a download and a
# static page) while `listora -A` rebuilds the site and both indexes in a loop. After a warm-up it
# samples every 10 s the resident memory (VmRSS) and the open descriptors of each program process
# (the server's children) into a table, then prints the first and last sample of each process.
# Passes only if no process grew by more than 1 MB, none holds more or fewer descriptors at the
# end than at the first sample, none ended or was replaced, and wrk saw no answer other than 2xx.
#   bench/load/soak.sh [BUILD-DIR] [SECONDS]   (defaults: build-bench 600; `make bench` builds it)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
seconds=${2:-600}
interval=10
warmup=10
allowed_growth_kb=1024
export PATH=$PATH:/usr/sbin
for program in wrk lighttpd node; do
  command -v $program >/dev/null || { echo "$program is needed (tools/setup.sh)"; exit 1; }
done
mkdir -p "$build/load"
table=$build/load/soak.txt
work=$(mktemp -d "${TMPDIR:-/tmp}/soak.XXXXXX")
# The server's account (nobody, when this runs as root) reads the site through this folder.
chmod 755 "$work"
site=$work/site
server= rebuild= load=
status=0
finish() {
  # The rebuild loop ends after its current run, before the folder goes.
  : >"$work/stop"
  [ -n "$load" ] && kill "$load" 2>/dev/null
  [ -n "$rebuild" ] && wait "$rebuild" 2>/dev/null
  [ -n "$server" ] && kill -TERM "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

bash "$root/examples/demo.sh" "$build" "$site" >"$work/demo.log" 2>&1 ||
  { cat "$work/demo.log"; exit 1; }
port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",
  () => { console.log(s.address().port); s.close(); })')
# The smallest index memory (1 MB) for sorvind: a resident search fills its block cache as the
# rebuilds replace the indexes, and a small one is full before the first sample, so that any
# growth after it is memory that no cache accounts for. lighttpd passes its environment on.
export LISTORA_INDEX_CACHE=1
PORT=$port bash "$root/examples/serve.sh" "$build" "$site" >"$work/serve.log" 2>&1 &
server=$!
until grep -q '^Serving with ' "$work/serve.log"; do
  kill -0 $server 2>/dev/null || { cat "$work/serve.log"; exit 1; }
  sleep 0.1
done

# Rebuilds as serve.sh published the site: in its folder, with its copy of the configuration.
(cd "$site" && export LISTORA_DRIVES="C=$site/bbs/c,E=$site/bbs/e,W=$site" &&
 while [ ! -e "$work/stop" ]; do
   "$build/src/generator/listora" -A -Q "-I$site/run/Listora.Ini" >/dev/null
   echo >>"$work/rebuilds"
 done) &
rebuild=$!

cat >"$work/mix.lua" <<'LUA'
local paths = {
  "/cgi-bin/sorvind?Action=Search&SearchStr=zip&MultiPage=0",
  "/cgi-bin/sorvind?Action=Search&SearchStr=pro*+dig*+tra*&MultiPage=0",
  "/cgi-bin/sorvind?Action=Find&DateButton=Month",
  "/cgi-bin/sorvind?Action=Find&DateStr=1980-01-01&MultiPage=1",
  "/cgi-bin/dicecast?Path=/art/&Name=pic*.gif&Count=12",
  "/download/dosgame/ADVNTR.ZIP",
  "/files/Dos.Archive.Html",
}
local next = 0
request = function()
  next = next % #paths + 1
  return wrk.format("GET", paths[next])
end
LUA
wrk -t2 -c4 -d"$((warmup + seconds + interval))s" -s "$work/mix.lua" \
  "http://127.0.0.1:$port" >"$work/wrk.log" 2>&1 &
load=$!

# The program processes: lighttpd's children, as "PID NAME" lines.
lighttpd_pid=$(ps -o pid= -o comm= --ppid "$server" | awk '$2 == "lighttpd" { print $1 }')
programs() {
  ps -o pid= -o comm= --ppid "$lighttpd_pid" |
    awk '$2 == "sorvind" || $2 == "dicecast" || $2 == "gangway"'
}

# One row per process: seconds since the first sample, pid, program, VmRSS in kB, descriptors.
# wrk is held still for a moment first, so that no program is inside a request and holds that
# request's connection and files.
sample() {
  local at=$1 pid name rss fds
  kill -0 "$load" 2>/dev/null || { echo "soak: wrk ended before the last sample" >&2; exit 1; }
  kill -STOP "$load"
  sleep 0.5
  while read -r pid name; do
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || continue
    fds=$(ls "/proc/$pid/fd" 2>/dev/null | wc -l) || continue
    printf '%6s %8s %-9s %8s %4s\n' "$at" "$pid" "$name" "$rss" "$fds"
  done < <(programs)
  kill -CONT "$load"
}

echo "== soak: demo site, lighttpd with FastCGI, wrk 4 connections, listora -A in a loop," \
     "${seconds} s after ${warmup} s of warm-up; $(uptime)"
sleep "$warmup"
printf '%6s %8s %-9s %8s %4s\n' seconds pid program rss_kB fds >"$table"
# Each sample at its own time from the first, however long the ones before took.
start=$SECONDS
for ((at = 0; at <= seconds; at += interval)); do
  if ((start + at > SECONDS)); then sleep $((start + at - SECONDS)); fi
  sample "$at" >>"$table"
done
wait "$load" || true
load=
echo "rebuilds: $(wc -l <"$work/rebuilds"); $(uptime)"
grep -E 'requests in|Requests/sec|Non-2xx|Socket errors' "$work/wrk.log" || cat "$work/wrk.log"
echo "table: $table"

# First and last sample of each process seen at the first sample; a process missing at the end
# ended or was replaced, one missing at the start was started meanwhile.
awk -v last="$seconds" -v allowed="$allowed_growth_kb" '
  NR == 1 { next }
  $1 == 0 { first[$2] = $0; rss0[$2] = $4; fds0[$2] = $5; name[$2] = $3; processes++ }
  $1 == last { final[$2] = $0; rss1[$2] = $4; fds1[$2] = $5 }
  $1 == last && !($2 in first) { print "started meanwhile: " $0; failed = 1 }
  END {
    for (pid in first) {
      if (!(pid in final)) { print "gone at the end: " first[pid]; failed = 1; continue }
      verdict = "ok"
      if (rss1[pid] - rss0[pid] > allowed) { verdict = "FAILED: grew"; failed = 1 }
      if (fds1[pid] != fds0[pid]) { verdict = "FAILED: descriptors"; failed = 1 }
      printf "%-9s pid %-8s rss %6d -> %6d kB (%+d)  fds %3d -> %3d  %s\n", name[pid], pid,
             rss0[pid], rss1[pid], rss1[pid] - rss0[pid], fds0[pid], fds1[pid], verdict
    }
    if (processes == 0) { print "no program process found"; failed = 1 }
    exit failed
  }' "$table" || status=1
if grep -q 'Non-2xx' "$work/wrk.log"; then status=1; fi
if [ "$status" -ne 0 ]; then echo "soak: FAILED"; exit 1; fi
echo "soak: passed"
