// Parses arbitrary bytes as an information text (as an archive comment is parsed) and checks
// that what was understood survives being written and read again unchanged.
#include "format/FileInfoIni.h"

#include <QByteArray>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto ini = TFileInfoIni::CreateFromText(text);
    const QString written = ini->SaveToText();
    const auto again = TFileInfoIni::CreateFromText(written);
    if (again->SaveToText() != written) {
        fprintf(stderr, "information text changed on a second round trip\n");
        abort();
    }
    // The typed readers must cope with whatever text a value holds.
    for (int s = 0; s < ini->SectionCount(); ++s) {
        const TFileInfoIniSection* section = ini->GetSectionAt(s);
        for (int v = 0; v < section->ValueCount(); ++v) {
            const QString key = section->ValueAt(v)->Key;
            (void)section->ReadDate(key);
            (void)section->ReadVersion(key);
            (void)section->ReadStrings(key);
            (void)section->ReadInteger(key);
        }
    }
    return 0;
}
