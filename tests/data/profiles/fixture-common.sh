# Shared by the fixture scripts: a scratch HOME below $work (fixed, so that the absolute paths
# Thunderbird writes into prefs.js come out the same on every rebuild) and a way to run
# Thunderbird headless for a while.
set -euo pipefail

rm -rf "$work"
mkdir -p "$work"
trap '[ -n "${KEEP_WORK:-}" ] && echo "work folder kept: $work" || rm -rf "$work"' EXIT

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export MOZ_CRASHREPORTER_DISABLE=1
mkdir -p "$HOME"

# Runs Thunderbird headless for a few seconds and stops it the way a session ends (SIGTERM),
# so that it writes prefs.js and its folder caches as on a normal exit.
run_tb() {
  thunderbird --headless "$@" >"$work/tb.log" 2>&1 &
  local pid=$!
  sleep "${TB_RUN_SECONDS:-20}"
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 30); do kill -0 "$pid" 2>/dev/null || break; sleep 1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
