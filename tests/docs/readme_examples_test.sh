#!/usr/bin/env bash
# Runs the README's shell examples in the order written, as a new user would
# type them into one shell, and fails naming the first block that fails.
#   readme_examples_test.sh README.md TOOL SANDBOX
#
# Every fenced block marked ```sh or ```bash runs, except one whose fence is
# preceded (blank lines aside) by the line
#     <!-- not run by the README test -->
# Before a block runs, three things in it are replaced, and nothing else:
#   build/src/cli/tolumbra           -> TOOL
#   build/sandbox/tolumbra-sandbox   -> SANDBOX
#   the number 8731 (the sandbox's default port) -> a free loopback port
# Each block runs with bash `set -e` in a fresh temporary folder (the same
# for all blocks), for at most 60 seconds, with the demo account's key
# (demo-key-0001) on standard input for whatever asks for one. Exported
# variables and the working folder carry over to the next block, as in one
# shell. Whatever a block leaves running (the sandbox) is stopped at the end.
set -u

readme=$1 tool=$2 sandbox=$3
name=$(basename "$readme")
blockSeconds=60
skipMark='<!-- not run by the README test -->'

work=$(mktemp -d -t tolumbra-readme.XXXXXX)
groups=()
finish() {
  # Each block ran in a process group of its own (timeout makes one); end
  # what is left of them, the sandbox first among them.
  for group in "${groups[@]}"; do
    kill -TERM -- "-$group" 2>/dev/null || true
  done
  for group in "${groups[@]}"; do
    for _ in $(seq 50); do
      kill -0 -- "-$group" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL -- "-$group" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# A loopback port nothing listens on (a connection to it is refused), below
# the system's range for outgoing connections, so that no client socket
# holds it either.
port=''
for _ in $(seq 100); do
  candidate=$((20000 + RANDOM % 12000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
    port=$candidate
    break
  fi
done
if [ -z "$port" ]; then
  echo "no free loopback port found" >&2
  exit 1
fi

# Splits the README into blocks/N.sh, and blocks/N.line with the line of its
# fence, leaving out the marked ones.
mkdir "$work/blocks" "$work/home"
awk -v dir="$work/blocks" -v mark="$skipMark" '
  inside && /^```/ { inside = 0; close(file); next }
  inside { print > file; next }
  /^```(sh|bash)[[:space:]]*$/ {
    if (skip) { skip = 0; skipping = 1; next }
    n++; file = sprintf("%s/%03d.sh", dir, n); inside = 1
    printf "%d\n", NR > sprintf("%s/%03d.line", dir, n); close(sprintf("%s/%03d.line", dir, n))
    printf "" > file
    next
  }
  skipping && /^```/ { skipping = 0; next }
  skipping { next }
  $0 == mark { skip = 1; next }
  /^[[:space:]]*$/ { next }
  { skip = 0 }
' "$readme"

shopt -s nullglob
blocks=("$work"/blocks/*.sh)
if [ "${#blocks[@]}" -eq 0 ]; then
  echo "no runnable shell block found in $readme" >&2
  exit 1
fi

printf 'demo-key-0001\n' >"$work/stdin"
: >"$work/state.env"
printf '%s\n' "$work/run" >"$work/state.pwd"
mkdir "$work/run"

for block in "${blocks[@]}"; do
  line=$(cat "${block%.sh}.line")
  script="${block%.sh}.run"
  output="${block%.sh}.out"
  {
    printf 'set -e\n'
    printf '. %q\n' "$work/state.env"
    printf 'cd "$(cat %q)"\n' "$work/state.pwd"
    sed -e "s|build/src/cli/tolumbra|$tool|g" \
        -e "s|build/sandbox/tolumbra-sandbox|$sandbox|g" \
        -e "s|\\b8731\\b|$port|g" "$block"
    printf '\nexport -p >%q\npwd >%q\n' "$work/state.env" "$work/state.pwd"
  } >"$script"
  # HOME is the temporary folder's, so that nothing lands in the user's.
  HOME=$work/home timeout --kill-after=5 "$blockSeconds" bash "$script" \
    <"$work/stdin" >"$output" 2>&1 &
  pid=$!
  groups+=("$pid")
  wait "$pid"
  status=$?
  if [ "$status" -ne 0 ]; then
    if [ "$status" -eq 124 ]; then
      echo "$name: the block at line $line did not finish within $blockSeconds seconds:" >&2
    else
      echo "$name: the block at line $line exited with $status:" >&2
    fi
    sed 's/^/    | /' "$block" >&2
    echo "  its output:" >&2
    sed 's/^/    > /' "$output" >&2
    exit 1
  fi
  echo "$name: the block at line $line ran"
done
