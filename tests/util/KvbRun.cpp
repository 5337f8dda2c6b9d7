/*
 * Runs the kvb command inside the calling process, catching its two output streams in scratch
 * files that are read back once it returns.
 */
#include "util/KvbRun.h"

#include "cli/KvbTool.h"

QString ReadBack(FILE* file)
{
    fflush(file);
    rewind(file);
    QByteArray bytes;
    char buffer[4096];
    size_t n;
    // Appending by count keeps zero bytes in the output.
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, qsizetype(n));
    fclose(file);
    return QString::fromUtf8(bytes);
}

TKvbResult RunKvbInProcess(QStringList args, const QString& program)
{
    args.prepend(program);
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    TKvbResult result;
    result.Code = RunKvb(args, out, err);
    result.Out = ReadBack(out);
    result.Err = ReadBack(err);
    return result;
}
