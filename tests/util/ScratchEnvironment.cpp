#include "util/ScratchEnvironment.h"

#include <QDir>

namespace {
const char* const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                  "KAVOREN_REGISTRY"};
}

ScratchEnvironment::ScratchEnvironment()
{
    for (const char* name : kVariables)
        m_saved.append({name, qgetenv(name)});
    const QString home = m_dir.path();
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/.local/share"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + "/.cache"));
    qputenv("KAVOREN_REGISTRY", QFile::encodeName(home + "/registry.reg"));
    QDir().mkpath(home + "/.config");
}

ScratchEnvironment::~ScratchEnvironment()
{
    for (const auto& [name, value] : m_saved)
        qputenv(name.constData(), value);
}
