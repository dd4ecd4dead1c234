#!/usr/bin/env bash
# clang-format in check mode, clang-tidy over the project's sources, and the include rules.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files -co --exclude-standard -- '*.h' '*.cpp' | grep -v '^build/')
clang-format --dry-run --Werror "${files[@]}"

# Includes point one way: the plug-in reaches neither the harness nor the stand-in's test-only
# headers, and the stand-in knows nothing of the plug-in or the harness.
if grep -rnE '#include +"(harness|testing)/' src --include='*.h' --include='*.cpp' ||
   grep -rnE '#include +"(harness|support|creator|xform|modelgen|lut|dsm|refactor|scripting)/' host \
     --include='*.h' --include='*.cpp'; then
  echo "lint: an include points the wrong way" >&2
  exit 1
fi

cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" >/dev/null
mapfile -t tidy < <(printf '%s\n' "${files[@]}" | grep -E '^(src|host|harness|examples)/.*\.cpp$' || true)
[ ${#tidy[@]} -eq 0 ] && exit 0
run-clang-tidy -quiet -p build/dev -j "$(nproc)" "${tidy[@]}" > build/clang-tidy.log 2>&1 || {
  grep -E 'warning:|error:' build/clang-tidy.log | sort -u >&2
  echo "lint: clang-tidy found problems (build/clang-tidy.log)" >&2
  exit 1
}
echo "lint: clean"
