#!/usr/bin/env bash
# Rebuilds the real Thunderbird profile fixture in this folder: profiles.ini, installs.ini and
# tb-real/. Thunderbird itself creates the profile and writes prefs.js, the mail store folders
# and the address books; this script only supplies the accounts (through a user.js that is
# removed afterwards), drops a few tiny messages into the mbox files and strips caches.
#
# Needs: thunderbird (Debian package), sqlite3. No network is used: every host is *.invalid.
# Usage: tests/data/profiles/make-fixture.sh   (replaces the committed fixture)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=/tmp/kavoren-tb-fixture
. "$here/fixture-common.sh"
root="$HOME/.thunderbird"
prof="$root/tb-real"

thunderbird --headless -CreateProfile "tb-real $prof" >"$work/create.log" 2>&1

# Accounts in the order Thunderbird's account manager lists them. Local Folders is the
# POP3 account's deferred-to target only through Thunderbird's own defaults (not deferred here).
cat >"$prof/user.js" <<'JS'
user_pref("mail.accountmanager.accounts", "account2,account3,account4,account5,account1");
user_pref("mail.accountmanager.defaultaccount", "account2");
user_pref("mail.accountmanager.localfoldersserver", "server1");
user_pref("mail.account.lastKey", 5);
user_pref("mail.account.account1.server", "server1");
user_pref("mail.server.server1.type", "none");
user_pref("mail.server.server1.hostname", "Local Folders");
user_pref("mail.server.server1.userName", "nobody");
user_pref("mail.server.server1.name", "Local Folders");
user_pref("mail.account.account2.server", "server2");
user_pref("mail.account.account2.identities", "id1");
user_pref("mail.server.server2.type", "pop3");
user_pref("mail.server.server2.hostname", "pop.example.invalid");
user_pref("mail.server.server2.userName", "alice");
user_pref("mail.server.server2.name", "alice@example.invalid");
user_pref("mail.server.server2.port", 995);
user_pref("mail.server.server2.socketType", 3);
user_pref("mail.server.server2.login_at_startup", false);
user_pref("mail.server.server2.check_new_mail", false);
user_pref("mail.identity.id1.fullName", "Alice Müller");
user_pref("mail.identity.id1.useremail", "alice@example.invalid");
user_pref("mail.identity.id1.smtpServer", "smtp1");
user_pref("mail.identity.id1.valid", true);
user_pref("mail.account.account3.server", "server3");
user_pref("mail.account.account3.identities", "id2");
user_pref("mail.server.server3.type", "imap");
user_pref("mail.server.server3.hostname", "imap.example.invalid");
user_pref("mail.server.server3.userName", "bob");
user_pref("mail.server.server3.name", "bob@example.invalid");
user_pref("mail.server.server3.port", 993);
user_pref("mail.server.server3.socketType", 3);
user_pref("mail.server.server3.login_at_startup", false);
user_pref("mail.server.server3.check_new_mail", false);
user_pref("mail.identity.id2.fullName", "Bob Example");
user_pref("mail.identity.id2.useremail", "bob@example.invalid");
user_pref("mail.identity.id2.smtpServer", "smtp2");
user_pref("mail.identity.id2.valid", true);
user_pref("mail.account.account4.server", "server4");
user_pref("mail.account.account4.identities", "id3");
user_pref("mail.server.server4.type", "nntp");
user_pref("mail.server.server4.hostname", "news.example.invalid");
user_pref("mail.server.server4.name", "news.example.invalid");
user_pref("mail.server.server4.port", 119);
user_pref("mail.server.server4.login_at_startup", false);
user_pref("mail.identity.id3.fullName", "Alice Müller");
user_pref("mail.identity.id3.useremail", "alice@example.invalid");
user_pref("mail.identity.id3.smtpServer", "smtp1");
user_pref("mail.identity.id3.valid", true);
user_pref("mail.account.account5.server", "server5");
user_pref("mail.server.server5.type", "rss");
user_pref("mail.server.server5.hostname", "Feeds");
user_pref("mail.server.server5.userName", "nobody");
user_pref("mail.server.server5.name", "Blogs & News Feeds");
user_pref("mail.smtpservers", "smtp1,smtp2");
user_pref("mail.smtp.defaultserver", "smtp1");
user_pref("mail.smtpserver.smtp1.hostname", "smtp.example.invalid");
user_pref("mail.smtpserver.smtp1.port", 465);
user_pref("mail.smtpserver.smtp1.try_ssl", 3);
user_pref("mail.smtpserver.smtp1.username", "alice");
user_pref("mail.smtpserver.smtp1.description", "Alice's mail");
user_pref("mail.smtpserver.smtp2.hostname", "smtp2.example.invalid");
user_pref("mail.smtpserver.smtp2.port", 587);
user_pref("mail.smtpserver.smtp2.try_ssl", 2);
user_pref("mail.smtpserver.smtp2.username", "bob");
user_pref("mail.identity.id1.attach_signature", true);
user_pref("mail.identity.id1.sig_file", "/tmp/kavoren-tb-fixture/home/.thunderbird/tb-real/signature-alice.txt");
user_pref("mail.identity.id2.attach_signature", true);
user_pref("mail.identity.id2.sig_file", "/tmp/kavoren-tb-fixture/home/signatures/bob.sig");
user_pref("ldap_2.servers.Work.description", "Work");
user_pref("ldap_2.servers.Work.dirType", 101);
user_pref("ldap_2.servers.Work.filename", "abook-1.sqlite");
user_pref("calendar.registry.0c1b2a39-5e1e-4d5e-9a5e-00000000a1c5.name", "Holidays");
user_pref("calendar.registry.0c1b2a39-5e1e-4d5e-9a5e-00000000a1c5.type", "ics");
user_pref("calendar.registry.0c1b2a39-5e1e-4d5e-9a5e-00000000a1c5.uri", "file:///tmp/kavoren-tb-fixture/home/.thunderbird/tb-real/calendar-data/holidays.ics");
user_pref("calendar.registry.79738dbe-746a-4346-b210-b91833cbd7f1.name", "Home");
user_pref("calendar.registry.79738dbe-746a-4346-b210-b91833cbd7f1.type", "storage");
user_pref("calendar.registry.79738dbe-746a-4346-b210-b91833cbd7f1.uri", "moz-storage-calendar://");
user_pref("mail.shell.checkDefaultClient", false);
user_pref("mail.provider.suppress_dialog_on_startup", true);
user_pref("mailnews.start_page.enabled", false);
user_pref("app.update.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.enabled", false);
JS

# Two signature files: one inside the profile, one outside it (which a backup finds only while
# it exists at that absolute path). A local iCalendar file in calendar-data/.
printf -- '-- \r\nAlice M\xc3\xbcller\r\n' >"$prof/signature-alice.txt"
mkdir -p "$HOME/signatures" "$prof/calendar-data"
printf -- '-- \r\nBob\r\n' >"$HOME/signatures/bob.sig"
printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Kavoren//Fixture//EN\r\nBEGIN:VEVENT\r\nUID:holiday-1@example.invalid\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:20260501\r\nSUMMARY:Labour Day\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' \
  >"$prof/calendar-data/holidays.ics"

# First run on the profile folder itself: Thunderbird computes the store folders, writes them
# to prefs.js and records in compatibility.ini that this installation used the profile.
run_tb -profile "$prof"

# A few tiny messages: Local Folders Inbox with a sub-folder, the POP3 Inbox and Sent.
msg() { # from subject date-line body
  printf 'From - %s\r\nX-Mozilla-Status: 0001\r\nX-Mozilla-Status2: 00000000\r\nFrom: %s\r\nTo: Alice Müller <alice@example.invalid>\r\nSubject: %s\r\nDate: %s\r\nMessage-ID: <%s@example.invalid>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n%b\r\n\r\n' \
    "$3" "$1" "$2" "$4" "$(echo "$2$4" | md5sum | cut -c1-16)" "$5"
}
local_dir="$prof/Mail/Local Folders"
pop_dir="$prof/Mail/pop.example.invalid"
mkdir -p "$local_dir/Inbox.sbd" "$pop_dir"
{
  msg "Carol <carol@example.invalid>" "Welcome" "Mon Jan  5 10:00:00 2026" "Mon, 05 Jan 2026 10:00:00 +0100" "Hello Alice,\r\nthis is the first message."
  msg "Dave <dave@example.invalid>" "Größen und Maße" "Tue Jan  6 11:30:00 2026" "Tue, 06 Jan 2026 11:30:00 +0100" "Non-ASCII body: äöü ß €."
} >"$local_dir/Inbox"
msg "Erin <erin@example.invalid>" "Project plan" "Wed Jan  7 09:15:00 2026" "Wed, 07 Jan 2026 09:15:00 +0100" "Plan attached in spirit." \
  >"$local_dir/Inbox.sbd/Projects"
{
  msg "Frank <frank@example.invalid>" "Lunch?" "Thu Jan  8 12:00:00 2026" "Thu, 08 Jan 2026 12:00:00 +0100" "Lunch at noon?"
  msg "Grace <grace@example.invalid>" "Re: Lunch?" "Thu Jan  8 12:05:00 2026" "Thu, 08 Jan 2026 12:05:00 +0100" "> Lunch at noon?\r\nYes."
} >"$pop_dir/Inbox"
msg "Alice Müller <alice@example.invalid>" "Re: Welcome" "Fri Jan  9 08:00:00 2026" "Fri, 09 Jan 2026 08:00:00 +0100" "Thanks, Carol." \
  >"$pop_dir/Sent"

# The accounts now live in prefs.js; a real profile has no user.js. The second run starts
# without naming a profile, as a user would: Thunderbird claims the profile as this
# installation's default (installs.ini), discovers the new mbox files and writes their
# summary (.msf) files.
rm -f "$prof/user.js"
run_tb -addressbook

# One contact in the personal address book that Thunderbird created on the second run.
if [ -f "$prof/abook.sqlite" ]; then
  sqlite3 "$prof/abook.sqlite" <<'SQL'
INSERT INTO properties (card, name, value) VALUES
 ('5f1e0c2a-0000-4000-8000-000000000001', 'DisplayName', 'Carol Example'),
 ('5f1e0c2a-0000-4000-8000-000000000001', 'PrimaryEmail', 'carol@example.invalid'),
 ('5f1e0c2a-0000-4000-8000-000000000001', 'vCard', 'BEGIN:VCARD' || char(13,10) || 'VERSION:4.0' || char(13,10) || 'FN:Carol Example' || char(13,10) || 'EMAIL;PREF=1:carol@example.invalid' || char(13,10) || 'UID:5f1e0c2a-0000-4000-8000-000000000001' || char(13,10) || 'END:VCARD' || char(13,10)),
 ('5f1e0c2a-0000-4000-8000-000000000001', 'LastModifiedDate', '1767600000');
SQL
fi
# The second address book "Work": Thunderbird creates its file when it loads the directory;
# where this run did not, an empty copy of the personal book's schema stands in.
if [ ! -f "$prof/abook-1.sqlite" ] && [ -f "$prof/abook.sqlite" ]; then
  sqlite3 "$prof/abook.sqlite" ".schema" | sqlite3 "$prof/abook-1.sqlite"
fi
if [ -f "$prof/abook-1.sqlite" ]; then
  sqlite3 "$prof/abook-1.sqlite" <<'SQL'
INSERT INTO properties (card, name, value) VALUES
 ('5f1e0c2a-0000-4000-8000-000000000002', 'DisplayName', 'Dana Work'),
 ('5f1e0c2a-0000-4000-8000-000000000002', 'PrimaryEmail', 'dana@work.invalid');
SQL
fi
# A headless Thunderbird cannot be made to save a password: a made-up logins.json in the form
# Thunderbird writes stands beside its real logins.db.
cat >"$prof/logins.json" <<'JSON'
{"nextId":2,"logins":[{"id":1,"hostname":"imap://imap.example.invalid","httpRealm":"imap://imap.example.invalid","formSubmitURL":null,"usernameField":"","passwordField":"","encryptedUsername":"MDoEEPgAAAAAAAAAAAAAAAAAAAEwFAYIKoZIhvcNAwcECAAAAAAAAAAABBAAAAAAAAAAAAAAAAAAAAAA","encryptedPassword":"MDoEEPgAAAAAAAAAAAAAAAAAAAEwFAYIKoZIhvcNAwcECAAAAAAAAAAABBAAAAAAAAAAAAAAAAAAAAAA","guid":"{00000000-0000-4000-8000-000000000001}","encType":1,"timeCreated":1767600000000,"timeLastUsed":1767600000000,"timePasswordChanged":1767600000000,"timesUsed":1}],"potentiallyVulnerablePasswords":[],"dismissedBreachAlertsByLoginGUID":{},"version":3}
JSON

# Keep the fixture small: drop caches, telemetry, crash data, the search index, chat and
# browser databases; keep the files that backup categories look at.
rm -rf "$prof/startupCache" "$prof/crashes" "$prof/minidumps" "$prof/datareporting" \
  "$prof/saved-telemetry-pings" "$prof/security_state" "$prof/storage" "$prof/cache2" \
  "$prof/gmp-"* "$prof/safebrowsing" "$prof/shader-cache" "$prof/settings" \
  "$prof/.parentlock" "$prof/lock" "$prof/sessionCheckpoints.json" "$prof/Telemetry.ShutdownTime.txt" \
  "$prof/global-messages-db.sqlite" "$prof/blist.sqlite" "$prof/cookies.sqlite" \
  "$prof/permissions.sqlite" "$prof/storage.sqlite"
for db in global-messages-db blist cookies permissions storage; do
  rm -f "$prof/$db.sqlite-wal" "$prof/$db.sqlite-shm"
done
# Fold the write-ahead logs into the databases (closing the last connection removes them)
# and rewrite each database with small pages; its journal mode stays as Thunderbird set it.
find "$prof" \( -name '*.sqlite' -o -name '*.db' \) -print0 | while IFS= read -r -d '' db; do
  mode=$(sqlite3 "$db" 'PRAGMA journal_mode;')
  sqlite3 "$db" "PRAGMA journal_mode=DELETE; PRAGMA page_size=4096; VACUUM; PRAGMA journal_mode=$mode;" >/dev/null
done

rm -rf "$here/tb-real"
cp -a "$prof" "$here/tb-real"
cp "$root/profiles.ini" "$here/profiles.ini"
if [ -f "$root/installs.ini" ]; then cp "$root/installs.ini" "$here/installs.ini"; fi
echo "fixture written to $here (Thunderbird $(thunderbird --version 2>/dev/null | tail -1))"
du -sh "$here/tb-real"
