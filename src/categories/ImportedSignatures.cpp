#include "categories/ImportedSignatures.h"

#include "categories/SignatureFiles.h"
#include "prefs/PrefsFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <optional>

namespace {

// The file as the file system resolves it, so that "../" steps or a link out of the profile do
// not pass for a file inside it.
QString ResolvedPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

bool LiesInside(const QString& path, const QString& folder)
{
    QString root = ResolvedPath(folder);
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return ResolvedPath(path).startsWith(root);
}

} // namespace

QStringList PointImportedSignatures(TTBPrefsFile& prefs, const QString& profileFolder,
                                    const QHash<QString, QString>& identities,
                                    const QHash<QString, QString>& restoredFiles,
                                    const QStringList& writtenFiles)
{
    // Resolving a path looks up each of its parts: the written files (all of a restore's, a
    // hundred thousand in a large one) are resolved only for a signature outside the profile.
    std::optional<QSet<QString>> written;
    QStringList outside;
    for (auto it = identities.cbegin(); it != identities.cend(); ++it) {
        const QString key = QStringLiteral("mail.identity.") + it.value();
        const QString restored = restoredFiles.value(it.key());
        if (!restored.isEmpty()) {
            prefs.SetString(key, QStringLiteral("sig_file"), restored);
            if (LiesInside(restored, profileFolder))
                prefs.SetString(key, QStringLiteral("sig_file-rel"),
                                prefs.MakeRelativePath(restored));
            else
                prefs.DeleteValue(key, QStringLiteral("sig_file-rel"));
            continue;
        }
        if (prefs.GetValue(key, QStringLiteral("attach_signature")) != QStringLiteral("true"))
            continue;
        const QString used = SignaturePath(prefs, key, profileFolder);
        if (used.isEmpty() || LiesInside(used, profileFolder))
            continue;
        if (!written) {
            written.emplace();
            for (const QString& file : writtenFiles)
                written->insert(ResolvedPath(file));
        }
        if (written->contains(ResolvedPath(used)))
            continue;
        outside.append(prefs.GetValue(key, QStringLiteral("useremail")) + QStringLiteral(": ") +
                       used);
    }
    outside.sort();
    return outside;
}
