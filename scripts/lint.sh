#!/usr/bin/env bash
# clang-format in check mode, clang-tidy over the project's sources, and the include rules.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files -co --exclude-standard -- '*.h' '*.cpp' | grep -v '^build/')
clang-format --dry-run --Werror "${files[@]}"

# The plug-in and the stand-in reach nothing of the harness, and the plug-in nothing of the
# stand-in's test-only headers.
if grep -rnE '#include +"(harness|testing)/' src host --include='*.h' --include='*.cpp' | grep -v '^host/testing/'; then
  echo "lint: a library source includes a test-only header" >&2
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
