#!/usr/bin/env bash
# Every kind of page of the demo site through `tidy -e`: the main index, a division, listing pages
# of one and of two pages, the sites page, the new-files page, and the search program's pages
# (hits with a next page, no hits, new files, a refused query, a phrase with its words marked,
# page links, a page past the end, a date that is no date), and gangway's contents pages of
# a ZIP, a 7z and a file that is no archive. Warnings are shown; an error fails. Usage: tidy.sh BUILD-DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$build/tidy
bash "$root/examples/demo.sh" "$build" "$work/site" >"$work.log" 2>&1 || { cat "$work.log"; exit 1; }
files=$work/site/www/files
mkdir -p "$work/results"

# The search program as the web server runs it; the page is what follows the response header.
search() {
  (cd "$work/site" &&
   LISTORA_INI=$root/examples/Listora.Ini LISTORA_DRIVES="C=$work/site/bbs/c,E=$work/site/bbs/e,W=$work/site" \
   REQUEST_METHOD=GET QUERY_STRING=$2 "$build/src/search/sorvind") |
    sed '1,/^\r$/d' >"$work/results/$1.html"
  grep -q '</HTML>' "$work/results/$1.html" || { echo "$1: no complete page"; exit 1; }
  echo "$work/results/$1.html"
}

# gangway's contents page of a listed file, as the web server runs it.
contents() {
  (cd "$work/site" &&
   LISTORA_INI=$root/examples/Listora.Ini LISTORA_DRIVES="C=$work/site/bbs/c,E=$work/site/bbs/e,W=$work/site" \
   REQUEST_METHOD=GET REQUEST_URI="$2?contents" "$build/src/download/gangway") |
    sed '1,/^\r$/d' >"$work/results/$1.html"
  grep -q '</HTML>' "$work/results/$1.html" || { echo "$1: no complete page"; exit 1; }
  echo "$work/results/$1.html"
}

pages=(Index.Html Dos.Html Dos.Archive.Html Uncheck.Html Uncheck01.Html Sites.Html New.Html)
checked=()
for p in "${pages[@]}"; do checked+=("$files/$p"); done
checked+=("$(search keywords 'Action=Search&SearchStr=pro*+dig*+tra*+-rexx&MultiPage=0')")
checked+=("$(search keywords-page-2 'Action=Search&SearchStr=pro*+dig*+tra*+-rexx&MultiPage=1')")
checked+=("$(search no-hits 'Action=Search&SearchStr=%2Bzip+%2Bnothing-like-it')")
checked+=("$(search no-keyword 'Action=Search&SearchStr=')")
checked+=("$(search find-month 'Action=Find&DateButton=Month')")
checked+=("$(search find-date 'Action=Find&DateButton=DateStr&DateStr=1997-01-01')")
checked+=("$(search phrase 'Action=Search&SearchStr=%22shareware+episode%22')")
checked+=("$(search page-numbers 'Action=Find&DateStr=1980&MultiPage=2')")
checked+=("$(search past-the-end 'Action=Search&SearchStr=zip&MultiPage=9')")
checked+=("$(search not-a-date 'Action=Find&DateButton=DateStr&DateStr=1995-13-45')")
checked+=("$(contents contents-zip /download/dosarc/ARCE41A.ZIP)")
checked+=("$(contents contents-7z /download/os2util/OS2TOOLS.7Z)")
checked+=("$(contents contents-no-archive /download/dosarc/SHEZ107.ZIP)")

failed=0
for page in "${checked[@]}"; do
  status=0
  report=$(tidy -e -q "$page" 2>&1) || status=$?
  if [ $status -ge 2 ]; then
    echo "FAIL $page"; echo "$report"; failed=1
  else
    echo "ok   ${page#$work/}${report:+ (warnings: $(grep -c Warning <<<"$report"))}"
  fi
done
exit $failed
