# Sourced by the tests that read what the Windows tool shows on a console.
# wine_console DIR WINE_RUN EXE ARGS... runs EXE ARGS in DIR on a pty, which
# Wine makes a console of (shown in UTF-8), and prints what it showed, line
# by line, without terminal escapes. The console is 80 columns wide: a
# longer line comes as two.
wine_console() {
  local dir=$1 wine_run=$2 exe=$3
  shift 3
  script -qec "cd '$dir' && '$wine_run' '$exe' $*" /dev/null </dev/null 2>&1 |
    sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r'
}
