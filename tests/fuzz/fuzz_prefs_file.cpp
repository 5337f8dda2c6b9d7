// Reads arbitrary bytes as a prefs.js from a backup (the settings and account files a restore
// imports), queries it as the categories do and imports its accounts into an empty profile's
// prefs. Input past the reader's limits must be refused as damaged, never crash or exhaust it.
#include "prefs/PrefsFile.h"

#include <QByteArray>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<TTBPrefsFile> source;
    try {
        source = TTBPrefsFile::CreateFromBytes(
            QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
            QStringLiteral("fuzz.js"));
    } catch (const EPrefsFileDamaged&) {
        return 0;
    }
    for (const QString& identity : source->GetChildren(QStringLiteral("mail.identity"), false, true))
        (void)source->GetValue(QStringLiteral("mail.identity.") + identity,
                               QStringLiteral("sig_file"));
    (void)source->GetLines({QStringLiteral("mail")}, true);
    QStringList accounts = source->GetValueList(QStringLiteral("mail.accountmanager"),
                                                QStringLiteral("accounts"));
    const std::unique_ptr<TTBPrefsFile> target = TTBPrefsFile::CreateFromLines({});
    (void)target->ImportAccounts(source.get(), accounts, QString(),
                                 QStringLiteral("/profile/Mail/imported"));
    return 0;
}
