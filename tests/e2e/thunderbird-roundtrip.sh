#!/usr/bin/env bash
# Round trip through the real mail client: Thunderbird makes two profiles, kvb backs up the
# first, tests the file and restores it into the second; what must be equal is compared byte
# for byte, and Thunderbird, started on the restored profile, must keep the restored account.
# Usage: thunderbird-roundtrip.sh <path of kvb>. Exit 77 (skipped) without Thunderbird.
set -euo pipefail
kvb=$1
if ! command -v thunderbird >/dev/null; then
    echo "SKIP: thunderbird is not installed (.ci/run installs it)"
    exit 77
fi

work=$(mktemp -d)
tb_pid=
cleanup() {
    if [ -n "$tb_pid" ]; then kill -TERM "$tb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache KAVOREN_REGISTRY=$work/home/registry.reg
mkdir -p "$HOME"
tb=$HOME/.thunderbird

# Thunderbird never ends by itself when headless: it runs for a while and gets SIGTERM, upon
# which it writes prefs.js.
run_thunderbird() {
    thunderbird --headless --profile "$1" >/dev/null 2>&1 &
    tb_pid=$!
    sleep "$2"
    kill -TERM "$tb_pid" 2>/dev/null || true
    wait "$tb_pid" 2>/dev/null || true
    tb_pid=
}

fail() {
    echo "FAIL: $*"
    exit 1
}

thunderbird --headless -CreateProfile "source $tb/source" >/dev/null 2>&1
thunderbird --headless -CreateProfile "target $tb/target" >/dev/null 2>&1

common='user_pref("mail.shell.checkDefaultClient", false);
user_pref("mail.accountmanager.localfoldersserver", "server1");
user_pref("mail.account.account1.server", "server1");
user_pref("mail.server.server1.hostname", "Local Folders");
user_pref("mail.server.server1.name", "Local Folders");
user_pref("mail.server.server1.type", "none");
user_pref("mail.server.server1.userName", "nobody");'
cat >"$tb/source/user.js" <<JS
$common
user_pref("mail.accountmanager.accounts", "account1,account2");
user_pref("mail.accountmanager.defaultaccount", "account2");
user_pref("mail.account.account2.server", "server2");
user_pref("mail.account.account2.identities", "id1");
user_pref("mail.identity.id1.fullName", "Alice");
user_pref("mail.identity.id1.useremail", "alice@example.invalid");
user_pref("mail.server.server2.hostname", "pop.example.invalid");
user_pref("mail.server.server2.name", "alice@example.invalid");
user_pref("mail.server.server2.type", "pop3");
user_pref("mail.server.server2.userName", "alice");
user_pref("mail.server.server2.login_at_startup", false);
JS
# The target is a profile Thunderbird started once before any account was set up: it has no
# Local Folders yet, and the backup's become its own.
cat >"$tb/target/user.js" <<JS
user_pref("mail.shell.checkDefaultClient", false);
JS
run_thunderbird "$tb/source" 30
run_thunderbird "$tb/target" 30
# From now on prefs.js alone speaks: user.js would put the account list back on every start.
rm "$tb/source/user.js" "$tb/target/user.js"

inbox=$tb/source/Mail/pop.example.invalid/Inbox
[ -f "$inbox" ] || fail "Thunderbird made no POP3 store"
printf 'From - Mon Jan  5 10:00:00 2026\r\nFrom: Carol <carol@example.invalid>\r\nTo: Alice <alice@example.invalid>\r\nSubject: Round trip\r\n\r\nHello from the source profile.\r\n\r\n' >>"$inbox"

backup=$("$kvb" backup --profile source --to "$work/backups" --name roundtrip) ||
    [ $? -eq 3 ] || fail "kvb backup"
[ "$backup" = "$work/backups/roundtrip.kvb" ] || fail "kvb backup printed '$backup'"
"$kvb" test "$backup" >/dev/null || fail "kvb test"
"$kvb" restore "$backup" --profile target --yes 2>/dev/null || [ $? -eq 3 ] || fail "kvb restore"

restored=$tb/target/Mail/pop.example.invalid
cmp "$inbox" "$restored/Inbox" || fail "mailbox differs"
for file in abook.sqlite key4.db cert9.db; do
    if [ -f "$tb/source/$file" ]; then
        cmp "$tb/source/$file" "$tb/target/$file" || fail "$file differs"
    fi
done
grep -q "alice@example.invalid" "$tb/target/prefs.js" || fail "restored account not in prefs.js"

grep -q '"mail.accountmanager.localfoldersserver"' "$tb/target/prefs.js" ||
    fail "the restored Local Folders are not the target's Local Folders"

run_thunderbird "$tb/target" 30
grep -q "Mail/pop.example.invalid" "$tb/target/prefs.js" ||
    fail "Thunderbird dropped the restored store from prefs.js"
[ "$(grep -c '\.type", "none"' "$tb/target/prefs.js")" -eq 1 ] ||
    fail "Thunderbird made Local Folders of its own beside the restored ones"
grep -q '"mail.accountmanager.localfoldersserver"' "$tb/target/prefs.js" ||
    fail "Thunderbird dropped the restored Local Folders"
grep -q '"pop.example.invalid"' "$tb/target/prefs.js" ||
    fail "Thunderbird dropped the restored server from prefs.js"
echo "PASS: round trip through Thunderbird"
