/*
 * Answers libzip's requests for one entry's data by passing them to a derived class, which
 * supplies Stat, Open, Read and Close. MakeSource gives libzip the object together with Callback.
 * From then on each request comes in through Callback, which turns an exception into an error
 * return, and goes on to Handle, which picks the method. A failing command leaves its reason in
 * m_error, and libzip fetches it with a later ZIP_SOURCE_ERROR. ZIP_SOURCE_FREE ends the object's
 * life.
 */
#include "engine/ZipFunctionSource.h"

#include "platform/Clock.h"

#include <QFileInfo>

TZipFunctionSource::TZipFunctionSource(const QString& path, int index, IEntryReadEvents& events)
    : m_path(path), m_index(index), m_events(events)
{
    zip_error_init(&m_error);
}

TZipFunctionSource::~TZipFunctionSource()
{
    zip_error_fini(&m_error);
}

// Takes ownership of state whatever the outcome: libzip deletes it after success, this method
// before it throws.
ZipSourceHandle TZipFunctionSource::MakeSource(TZipWriter& writer, TZipFunctionSource* state)
{
    zip_t* archive = writer.Handle();
    // Set before libzip learns of the callback, because Callback's catch block uses it without a
    // test.
    state->m_failure = writer.CallbackFailure();
    zip_source_t* source = archive ? zip_source_function(archive, Callback, state) : nullptr;
    if (!source) {
        if (!archive) {
            delete state;
            throw EZipError::FromCode(ZIP_ER_INVAL, QStringLiteral("no archive open"));
        }
        // Copied first, since the message needs the path after state is gone.
        const QString path = state->m_path;
        delete state;
        throw EZipError::FromError(zip_get_error(archive), path);
    }
    return ZipSourceHandle(source);
}

void TZipFunctionSource::StatFile(zip_stat_t* st, bool withSize) const
{
    const QFileInfo info(m_path);
    // A file that has gone is written empty with the time of the backup; left to libzip, that
    // time would come from the system clock instead of the program's.
    st->mtime = time_t((info.isFile() ? info.lastModified() : TheClock().Now()).toSecsSinceEpoch());
    st->valid |= ZIP_STAT_MTIME;
    if (!info.isFile())
        return;
    if (withSize) {
        st->size = zip_uint64_t(info.size());
        st->valid |= ZIP_STAT_SIZE;
    }
}

bool TZipFunctionSource::Fail(int zipError, int systemError)
{
    zip_error_set(&m_error, zipError, systemError);
    return false;
}

zip_int64_t TZipFunctionSource::Handle(void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    switch (command) {
    case ZIP_SOURCE_SUPPORTS:
        // ZIP_SOURCE_FREE is listed although Callback answers it before Handle is reached; the -1
        // ends the list.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
    case ZIP_SOURCE_STAT: {
        if (length < sizeof(zip_stat_t)) {
            Fail(ZIP_ER_INVAL);
            return -1;
        }
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        Stat(st);
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_OPEN:
        return Open() ? 0 : -1;
    case ZIP_SOURCE_READ:
        if (m_events.CancelRequested()) {
            Fail(ZIP_ER_CANCELLED);
            return -1;
        }
        return Read(static_cast<char*>(data), length);
    case ZIP_SOURCE_CLOSE:
        Close();
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&m_error, data, length);
    default:
        Fail(ZIP_ER_OPNOTSUPP);
        return -1;
    }
}

zip_int64_t TZipFunctionSource::Callback(void* state, void* data, zip_uint64_t length,
                                         zip_source_cmd_t command)
{
    auto* self = static_cast<TZipFunctionSource*>(state);
    // Dealt with outside the try block: once self is deleted, the catch block could not touch it.
    if (command == ZIP_SOURCE_FREE) {
        delete self;
        return 0;
    }
    try {
        return self->Handle(data, length, command);
    } catch (...) {
        // libzip asks for the error next and fails the archive; the writer's Close raises
        // what was kept instead.
        self->m_failure->Keep(std::current_exception());
        zip_error_set(&self->m_error, ZIP_ER_INTERNAL, 0);
        return -1;
    }
}
