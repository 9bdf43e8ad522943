#!/usr/bin/env bash
# Publishes the sample BBS: writes its Maximus file base from examples/sample-bbs.txt with mkbbs
# (with a small placeholder for every file, so that the download links work, and a few real
# archives from examples/archives.sh, so that the contents pages have something to show), maps
# its drive letters the way an operator who copied an OS/2 BBS would, and runs listora on
# examples/Listora.Ini. Usage: demo.sh [BUILD-DIR [SITE-DIR]]; the site goes to demo-site/ unless
# SITE-DIR names another folder (whatever it holds is replaced).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
demo=${2:-$root/demo-site}

rm -rf "$demo"
mkdir -p "$demo/bbs" "$demo/www/files"
demo=$(cd "$demo" && pwd)
"$build/tools/mkbbs/mkbbs" --placeholders "$root/examples/sample-bbs.txt" "$demo/bbs"
# A few real archives over their placeholders, for the contents pages.
bash "$root/examples/archives.sh" "$demo/bbs"

# The sample configuration with the address `make serve` publishes the site at (PORT, 8080 unless
# set), so that the feed and the search description lead there; serve.sh does the same for its
# port.
ini=$demo/Listora.Ini
sed -e "s|^FEEDBASEURL=.*|FEEDBASEURL=http://127.0.0.1:${PORT:-8080}/files/|" \
    "$root/examples/Listora.Ini" >"$ini"

# C: held Maximus and its file areas, E: the CD-ROM, W: the web server's document tree.
export LISTORA_DRIVES="C=$demo/bbs/c,E=$demo/bbs/e,W=$demo"
unset LISTORA_INI
cd "$demo"
"$build/src/generator/listora" -I"$ini"

echo
echo "The sample site is ready in $demo/www/files: New.Html lists the files of the last 14 days,"
echo "new.xml is their Atom feed and opensearch.xml lets a browser add the site's search."
echo "The search indexes are in $demo/www/files. Ask the search program by hand, as a web server"
echo "would (a keyword search for zip, first page):"
echo "  cd $demo && LISTORA_DRIVES='$LISTORA_DRIVES' LISTORA_INI=$ini \\"
echo "    REQUEST_METHOD=GET QUERY_STRING='Action=Search&SearchStr=zip&MultiPage=0' \\"
echo "    $build/src/search/sorvind"
echo
echo "Serve it with lighttpd on this machine (pages, search, downloads; Ctrl-C stops it):"
echo "  make serve            (or: PORT=8081 make serve)"
