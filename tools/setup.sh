#!/usr/bin/env bash
# Installs the build and test tools this project needs, only those that are missing.
set -euo pipefail
packages=(g++ cmake ninja-build make libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev faketime time)
# zlib compresses the static search's shards; its browser test serves them with Python's
# http.server, a server of files only.
packages+=(zlib1g-dev python3)
# The search benchmarks load their SQLite FTS5 peer's table with the sqlite3 shell.
packages+=(sqlite3)
# libarchive reads the archives that gangway's contents pages show; zip, gzip and 7-Zip make the
# sample BBS's archives and those of the tests.
packages+=(libarchive-dev zip gzip bzip2 xz-utils zstd p7zip-full)
# The demo server, the browser test and the page check: lighttpd, Chromium, tidy, curl; xmllint
# (libxml2-utils) reads the feed and the OpenSearch description back in the tests.
packages+=(lighttpd chromium tidy curl libxml2-utils)
# The manual pages' check (mandoc), and the cross-built test of arm64 and armhf (the two cross
# compilers, and qemu-user to run what they build).
packages+=(mandoc g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user)
# systemd-analyze verifies the shipped units in the install test.
packages+=(systemd)
# The other two web servers the downloads are tested behind: nginx, and Apache (its
# mod_proxy_fcgi comes with it).
packages+=(nginx apache2)
# FastCGI: libfcgi for the web programs, cgi-fcgi (libfcgi-bin) to send test requests to them,
# spawn-fcgi to start them behind nginx and Apache.
packages+=(libfcgi-dev libfcgi-bin spawn-fcgi)
# The load benchmark (bench/load/wrk.sh).
packages+=(wrk)
# `setup.sh fuzz` adds what the libFuzzer build needs: clang and its runtime libraries.
if [ "${1:-}" = fuzz ]; then packages+=(clang libclang-rt-14-dev); fi
# `setup.sh package` adds what the Debian package needs: dpkg-shlibdeps (dpkg-dev), which needs
# file, and lintian.
if [ "${1:-}" = package ]; then packages+=(dpkg-dev file lintian); fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
# Node.js and npm run the browser test; either may come from elsewhere than Debian, so a
# working command counts as installed.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
# The web servers are only started by the tests and `make serve`, on loopback: their packages
# must not start them as services on port 80 while they are installed (policy-rc.d's 101 says
# "not now" to every service start), and one cannot fail for the port the other took.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
  "${sudo_cmd[@]}" chmod 755 "$policy"
  trap '"${sudo_cmd[@]}" rm -f "$policy"' EXIT
fi
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
