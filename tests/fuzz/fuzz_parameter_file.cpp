// Reads arbitrary bytes as a parameter file and checks that whatever was accepted is written
// and read back to the same values.
#include "engine/ParameterFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TParameterFile file(24);
    if (!file.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))))
        return 0;
    const QByteArray written = file.ToBytes();
    TParameterFile again(24);
    if (!again.LoadFromBytes(written) || again.ToBytes() != written ||
        again.CategoryFlags != file.CategoryFlags ||
        again.BackupInfo.Password != file.BackupInfo.Password ||
        again.FileSelections.size() != file.FileSelections.size()) {
        fprintf(stderr, "parameter file changed on a round trip\n");
        abort();
    }
    return 0;
}
