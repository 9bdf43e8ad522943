#!/usr/bin/env bash
# Publishes the sample BBS: writes its Maximus file base from examples/sample-bbs.txt with mkbbs,
# maps its drive letters the way an operator who copied an OS/2 BBS would, and runs listora on
# examples/Listora.Ini. Usage: demo.sh [BUILD-DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
demo=$root/demo-site

rm -rf "$demo"
mkdir -p "$demo/bbs" "$demo/www/files"
"$build/tools/mkbbs/mkbbs" "$root/examples/sample-bbs.txt" "$demo/bbs"

# C: held Maximus and its file areas, E: the CD-ROM, W: the web server's document tree.
export LISTORA_DRIVES="C=$demo/bbs/c,E=$demo/bbs/e,W=$demo"
unset LISTORA_INI
cd "$demo"
"$build/src/generator/listora" -I"$root/examples/Listora.Ini"

echo
echo "The sample site is ready. Open it in a browser:"
echo "  file://$demo/www/files/Index.Html"
echo
echo "The search indexes are in $demo/www/files. Ask the search program by hand, as a web server"
echo "would (a keyword search for zip, first page):"
echo "  cd $demo && LISTORA_DRIVES='$LISTORA_DRIVES' LISTORA_INI=$root/examples/Listora.Ini \\"
echo "    REQUEST_METHOD=GET QUERY_STRING='Action=Search&SearchStr=zip&MultiPage=0' \\"
echo "    $build/src/search/sorvind"
