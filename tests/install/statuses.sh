# shellcheck shell=bash
# Sourced by the install and guide tests; needs $url and a fail function.
# The programs' CGI status lines become the statuses of the server at $url, the bodies as they
# are: check_statuses SERVER-NAME
check_statuses() {
  local code method path answer
  while IFS='|' read -r code method path; do
    # A POST carries a body: lighttpd wants its length before it passes the request on.
    case $method in
      HEAD) set -- "$1" -I ;;
      POST) set -- "$1" --data x ;;
      *) set -- "$1" ;;
    esac
    answer=$(curl -s -o /dev/null -w '%{http_code}' "${@:2}" "$url$path")
    [ "$answer" = "$code" ] || fail "$1 answers $answer, not $code, to $method $path"
  done <<'STATUSES'
405|POST|/cgi-bin/sorvind?SearchStr=zip
404|GET|/cgi-bin/sorvind?SearchStr=zip&MultiPage=99
400|GET|/cgi-bin/sorvind?Action=Find&DateStr=1995-13-45
200|HEAD|/cgi-bin/sorvind?SearchStr=zip
400|GET|/cgi-bin/dicecast?Path=/art
405|POST|/cgi-bin/dicecast?Path=/a&Name=b&Count=1
STATUSES
}
