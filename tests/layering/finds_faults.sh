#!/usr/bin/env bash
# The layering check finds each kind of fault: a small tree that holds, then the same tree with one
# forbidden include or link planted at a time, each of which must fail and be named.
#   finds_faults.sh LAYERING_SH
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A folder with one library and one source that includes what the rows allow.
folder() {  # folder PATH TARGET INCLUDE...
  local path=$1 target=$2
  shift 2
  mkdir -p "$work/clean/$path"
  echo "add_library($target STATIC a.cpp)" >"$work/clean/$path/CMakeLists.txt"
  printf '#include "%s"\n' "$@" >"$work/clean/$path/a.cpp"
}
folder config kalvora_config config/a.cpp
folder base base base/a.h
folder model model base/a.h
folder net net config/a.h base/a.h
folder ui ui model/a.h
folder dialogs dialogs ui/a.h
folder app app net/a.h dialogs/a.h
folder service/common service_common base/a.h
folder service/rdap service_rdap service/common/a.h
echo 'target_link_libraries(app PUBLIC net dialogs
    ui)' >>"$work/clean/app/CMakeLists.txt"
echo '#include <QWidget>' >>"$work/clean/ui/a.cpp"
bash "$check" "$work/clean" >/dev/null 2>"$work/clean.err" || fail "a tree that holds fails: $(cat "$work/clean.err")"

# file | line appended to it | words the fault report must hold
cases=(
  "base/a.cpp|#include \"config/kalvora_config.h\"|base/a.cpp:2: base/ includes config/kalvora_config.h"
  "model/a.cpp|#include <QString>|model/a.cpp:2: model/ has no Qt"
  "dialogs/a.cpp|  #  include \"net/inetfile.h\"|dialogs/ includes net/inetfile.h"
  "ui/a.cpp|#include \"dialogs/about.h\"|ui/ includes dialogs/about.h"
  "ui/a.cpp|#include \"app/mainwindow.h\"|ui/ includes app/mainwindow.h"
  "app/a.cpp|#include \"service/common/a.h\"|app/ includes service/common/a.h"
  "app/a.cpp|#include \"../service/common/a.h\"|through .."
  "service/common/a.cpp|#include \"service/rdap/a.h\"|service/common/ includes service/rdap/a.h, a folder after it"
  "app/CMakeLists.txt|target_link_libraries(app PRIVATE
    model service_common)|app/ links service_common (from service/common/)"
  "service/common/CMakeLists.txt|target_link_libraries(service_common PUBLIC service_rdap)|links service_rdap (from service/rdap/), a folder after it"
  "net/CMakeLists.txt|target_link_libraries(net PRIVATE Qt6::Core)|net/ has no Qt, but links Qt6::Core"
  "gadget/CMakeLists.txt|add_library(gadget STATIC a.cpp)|gadget/: not in the layering table"
)
for case in "${cases[@]}"; do
  IFS='|' read -r -d '' file line expected <<<"$case" || true
  expected=${expected%$'\n'}
  rm -rf "$work/tree"
  cp -r "$work/clean" "$work/tree"
  mkdir -p "$(dirname "$work/tree/$file")"
  echo "$line" >>"$work/tree/$file"
  if bash "$check" "$work/tree" >/dev/null 2>"$work/err"; then
    fail "$file + '$line' passes the check"
  fi
  grep -qF -- "$expected" "$work/err" || fail "$file + '$line': report lacks '$expected': $(cat "$work/err")"
done
echo "${#cases[@]} planted faults found"
