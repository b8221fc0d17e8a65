#!/usr/bin/env bash
# Checks the layering of the sources: which of our folders each folder may include and link, and which
# folders stay free of Qt. Every folder of the product is listed with what it builds on; a folder that
# is not listed fails, so a new one gets its row here. tests/, bench/, fuzz/ and packaging/ may use
# everything.
#   layering.sh SOURCE_DIR
# Prints each fault (file, and the include or link) and exits 1 when there is one.
set -uo pipefail
source_dir=$1
cd "$source_dir" || exit 2

# Folder -> the folders of ours it may include and link (itself always). The rows read bottom-up:
# each builds only on rows above it.
declare -A builds_on=(
  [config]=""
  [base]=""
  [model]="base"
  [net]="config base"
  [resources]=""
  [ui]="config base model resources"
  [dialogs]="config base model resources ui"
  [app]="config base model net resources ui dialogs"
  [cli]="config base model net"
  [service]="config base"
  [whoisprobe]="config base service"
)
# Folders that never include Qt nor link it.
qt_free="config base model net cli service whoisprobe"
# The service's folders, bottom-up: each uses only those before it; the service's own folder uses all.
service_order="common metrics rdap whois dns redis check tlds http"
consumers="tests bench fuzz packaging"

faults=0
fault() {
  echo "$1" >&2
  faults=$((faults + 1))
}

contains() {  # contains WORD LIST
  [[ " $2 " == *" $1 "* ]]
}

sources_of() {  # the C++ sources and generated-header templates below a folder
  find "$1" \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.in' \) -type f
}

# The folder of ours that a source path or an include names: its first component.
top_of() {
  echo "${1%%/*}"
}

# Which of the service's folders a path below service/ is in ("." for the service's own folder).
service_part() {
  local rest=${1#service/}
  [[ $rest == */* ]] && echo "${rest%%/*}" || echo .
}

service_may_use() {  # service_may_use FROM TO: TO comes before FROM in service_order
  local from=$1 to=$2 part
  [ "$from" = "$to" ] || [ "$from" = . ] && return 0
  for part in $service_order; do
    [ "$part" = "$to" ] && return 0
    [ "$part" = "$from" ] && return 1
  done
  return 1
}

for folder in */; do
  folder=${folder%/}
  contains "$folder" "$consumers" && continue
  [ -f "$folder/CMakeLists.txt" ] || continue  # a build tree or a folder of scripts
  [ "${builds_on[$folder]+listed}" ] || fault "$folder/: not in the layering table of tests/layering/layering.sh"
done

# Includes.
for folder in "${!builds_on[@]}"; do
  [ -d "$folder" ] || continue
  allowed="$folder ${builds_on[$folder]}"
  while IFS= read -r file; do
    while IFS=: read -r line text; do
      target=$(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' <<<"$text")
      if [ -n "$target" ]; then
        if [[ $target == ../* || $target == */../* ]]; then
          fault "$file:$line: includes \"$target\" through ..; name the folder instead"
          continue
        fi
        used=$(top_of "$target")
        if [ -d "$used" ] && ! contains "$used" "$allowed"; then
          fault "$file:$line: $folder/ includes $target, but builds only on: ${builds_on[$folder]:-nothing of ours}"
        elif [ "$folder" = service ] && [ "$used" = service ] &&
          ! service_may_use "$(service_part "$file")" "$(service_part "$target")"; then
          fault "$file:$line: service/$(service_part "$file")/ includes $target, a folder after it"
        fi
      elif contains "$folder" "$qt_free" && grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' <<<"$text"; then
        fault "$file:$line: $folder/ has no Qt, but includes ${text#*include}"
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file")
  done < <(sources_of "$folder")
done

# Links: the libraries each folder's targets link, mapped to the folders that define them.
declare -A defined_in=()
while IFS= read -r cmake; do
  for target in $(sed 's/#.*//' "$cmake" | tr '\n' ' ' |
    grep -oE '(add_library|add_executable)\([[:space:]]*[A-Za-z0-9_.+-]+' | sed -E 's/.*\([[:space:]]*//'); do
    defined_in[$target]=$(dirname "$cmake")
  done
done < <(find . -name CMakeLists.txt -not -path './build*' | sed 's|^\./||')

for folder in "${!builds_on[@]}"; do
  [ -d "$folder" ] || continue
  allowed="$folder ${builds_on[$folder]}"
  while IFS= read -r cmake; do
    calls=$(sed 's/#.*//' "$cmake" | tr '\n' ' ' | grep -oE 'target_link_libraries\([^)]*\)')
    for item in $(sed -E 's/target_link_libraries\(//; s/\)//' <<<"$calls"); do
      if contains "$folder" "$qt_free" && [[ $item == Qt6::* || $item == Qt::* ]]; then
        fault "$cmake: $folder/ has no Qt, but links $item"
      fi
      [ "${defined_in[$item]+known}" ] || continue
      used_dir=${defined_in[$item]}
      used=$(top_of "$used_dir")
      if ! contains "$used" "$allowed"; then
        fault "$cmake: $folder/ links $item (from $used_dir/), but builds only on: ${builds_on[$folder]:-nothing of ours}"
      elif [ "$folder" = service ] && [ "$used" = service ] &&
        ! service_may_use "$(service_part "$cmake")" "$(service_part "$used_dir/x")"; then
        fault "$cmake: links $item (from $used_dir/), a folder after it"
      fi
    done
  done < <(find "$folder" -name CMakeLists.txt)
done

[ "$faults" -eq 0 ] || {
  echo "$faults layering fault(s)" >&2
  exit 1
}
echo "layering holds: ${#builds_on[@]} folders"
