#!/usr/bin/env bash
# Rebuilds tb-exchange/: the prefs.js and mail store folders of a profile that Thunderbird
# itself set up with an Exchange (EWS) account, a POP3 account whose store keeps one file per
# message (maildir) and an IMAP account that has not downloaded anything yet. Only prefs.js and
# the store folders are kept; everything else of the profile is covered by tb-real/.
#
# Needs: thunderbird (Debian package). No network is used: every host is *.invalid.
# Usage: tests/data/profiles/make-exchange-fixture.sh   (replaces the committed fixture)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=/tmp/kavoren-tb-exchange
. "$here/fixture-common.sh"
prof="$HOME/.thunderbird/tb-exchange"

thunderbird --headless -CreateProfile "tb-exchange $prof" >"$work/create.log" 2>&1

# The EWS account as the account hub writes one: server type "ews" with "ews_url", its
# outgoing server "ews1" (type in mail.smtpserver.ews1, settings in mail.outgoingserver.ews1).
cat >"$prof/user.js" <<'JS'
user_pref("mail.accountmanager.accounts", "account2,account3,account4,account1");
user_pref("mail.accountmanager.defaultaccount", "account2");
user_pref("mail.accountmanager.localfoldersserver", "server1");
user_pref("mail.account.account1.server", "server1");
user_pref("mail.server.server1.type", "none");
user_pref("mail.server.server1.hostname", "Local Folders");
user_pref("mail.server.server1.userName", "nobody");
user_pref("mail.server.server1.name", "Local Folders");
user_pref("mail.account.account2.server", "server2");
user_pref("mail.account.account2.identities", "id1");
user_pref("mail.server.server2.type", "ews");
user_pref("mail.server.server2.hostname", "outlook.example.invalid");
user_pref("mail.server.server2.userName", "erika@example.invalid");
user_pref("mail.server.server2.name", "erika@example.invalid");
user_pref("mail.server.server2.ews_url", "https://outlook.example.invalid/EWS/Exchange.asmx");
user_pref("mail.server.server2.login_at_startup", false);
user_pref("mail.server.server2.check_new_mail", false);
user_pref("mail.identity.id1.fullName", "Erika Muster");
user_pref("mail.identity.id1.useremail", "erika@example.invalid");
user_pref("mail.identity.id1.smtpServer", "ews1");
user_pref("mail.identity.id1.valid", true);
user_pref("mail.account.account3.server", "server3");
user_pref("mail.account.account3.identities", "id2");
user_pref("mail.server.server3.type", "imap");
user_pref("mail.server.server3.hostname", "imap.example.invalid");
user_pref("mail.server.server3.userName", "bob");
user_pref("mail.server.server3.name", "bob@example.invalid");
user_pref("mail.server.server3.login_at_startup", false);
user_pref("mail.server.server3.check_new_mail", false);
user_pref("mail.identity.id2.fullName", "Bob Example");
user_pref("mail.identity.id2.useremail", "bob@example.invalid");
user_pref("mail.identity.id2.smtpServer", "smtp1");
user_pref("mail.identity.id2.valid", true);
user_pref("mail.account.account4.server", "server4");
user_pref("mail.account.account4.identities", "id3");
user_pref("mail.server.server4.type", "pop3");
user_pref("mail.server.server4.hostname", "pop.example.invalid");
user_pref("mail.server.server4.userName", "carol");
user_pref("mail.server.server4.name", "carol@example.invalid");
user_pref("mail.server.server4.storeContractID", "@mozilla.org/msgstore/maildirstore;1");
user_pref("mail.server.server4.login_at_startup", false);
user_pref("mail.server.server4.check_new_mail", false);
user_pref("mail.identity.id3.fullName", "Carol Example");
user_pref("mail.identity.id3.useremail", "carol@example.invalid");
user_pref("mail.identity.id3.smtpServer", "smtp1");
user_pref("mail.identity.id3.valid", true);
user_pref("mail.smtpservers", "smtp1,ews1");
user_pref("mail.smtp.defaultserver", "smtp1");
user_pref("mail.smtpserver.smtp1.hostname", "smtp.example.invalid");
user_pref("mail.smtpserver.smtp1.port", 465);
user_pref("mail.smtpserver.smtp1.try_ssl", 3);
user_pref("mail.smtpserver.smtp1.username", "bob");
user_pref("mail.smtpserver.ews1.type", "ews");
user_pref("mail.outgoingserver.ews1.ews_url", "https://outlook.example.invalid/EWS/Exchange.asmx");
user_pref("mail.outgoingserver.ews1.username", "erika@example.invalid");
user_pref("mail.outgoingserver.ews1.description", "Erika Muster");
user_pref("mail.shell.checkDefaultClient", false);
user_pref("mail.provider.suppress_dialog_on_startup", true);
user_pref("mailnews.start_page.enabled", false);
user_pref("app.update.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.enabled", false);
JS

TB_RUN_SECONDS=${TB_RUN_SECONDS:-25} run_tb -profile "$prof"

# One message in the maildir Inbox of the POP3 account.
pop="$prof/Mail/pop.example.invalid"
mkdir -p "$pop/Inbox/cur" "$pop/Inbox/tmp"
printf 'From: Dave <dave@example.invalid>\r\nTo: carol@example.invalid\r\nSubject: Maildir\r\nDate: Mon, 05 Jan 2026 10:00:00 +0100\r\nMessage-ID: <maildir-1@example.invalid>\r\n\r\nOne file per message.\r\n' \
  >"$pop/Inbox/cur/1767603600000.eml"
# The IMAP account has downloaded nothing: its store folder is empty.
find "$prof/ImapMail/imap.example.invalid" -type f -delete

rm -rf "$here/tb-exchange"
mkdir -p "$here/tb-exchange"
cp "$prof/prefs.js" "$here/tb-exchange/"
cp -a "$prof/Mail" "$prof/ImapMail" "$here/tb-exchange/"
# Git keeps no empty folders: a hidden file, which no scan takes for mail, holds the two
# store folders that have no mail; the maildir folders' empty tmp/ and cur/ are left out.
find "$here/tb-exchange" -type d -empty -delete
mkdir -p "$here/tb-exchange/Mail/outlook.example.invalid" "$here/tb-exchange/ImapMail/imap.example.invalid"
touch "$here/tb-exchange/Mail/outlook.example.invalid/.keep" "$here/tb-exchange/ImapMail/imap.example.invalid/.keep"
echo "fixture written to $here/tb-exchange"
