#include "engine/ParallelEntrySource.h"

#include "engine/ReadAheadPipeline.h"
#include "engine/ZipFunctionSource.h"

#include <cstring>

namespace {

// libzip's view of one entry: its pieces come deflated (and, with aesKeyBytes > 0, encrypted)
// out of the shared pipeline, and the entry's events are told as libzip takes them, not when
// the file was read ahead.
class TPipelineSourceState : public TZipFunctionSource
{
public:
    TPipelineSourceState(std::shared_ptr<TReadAheadPipeline> pipeline, int slot, int aesKeyBytes,
                         const QString& path, int index, IEntryReadEvents& events)
        : TZipFunctionSource(path, index, events), m_pipeline(std::move(pipeline)), m_slot(slot),
          m_aesKeyBytes(aesKeyBytes)
    {
    }

private:
    void Stat(zip_stat_t* st) override
    {
        st->comp_method = ZIP_CM_DEFLATE;
        st->valid |= ZIP_STAT_COMP_METHOD;
        if (m_aesKeyBytes > 0) {
            st->encryption_method = WinZipAesEncryptionMethod(m_aesKeyBytes);
            st->valid |= ZIP_STAT_ENCRYPTION_METHOD;
        }
        if (m_finished) {
            // libzip asks again once the data is written and takes the entry's CRC and
            // sizes from here: the bytes actually read, even if the file changed meanwhile.
            StatFile(st, false);
            st->size = zip_uint64_t(m_bytesIn);
            st->comp_size = zip_uint64_t(
                m_bytesOut + (m_aesKeyBytes > 0 ? TWinZipAesCipher::Overhead(m_aesKeyBytes) : 0));
            st->crc = m_crc;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
        } else {
            // The size up front lets libzip decide on ZIP64 before the local header.
            StatFile(st, true);
            if (!(st->valid & ZIP_STAT_SIZE)) {
                st->size = 0;
                st->valid |= ZIP_STAT_SIZE;
            }
        }
    }

    bool Open() override
    {
        m_finished = false;
        m_bytesIn = m_bytesOut = 0;
        m_crc = quint32(crc32(0, nullptr, 0));
        Close();
        m_reading = std::make_unique<TReading>();
        int zipError = ZIP_ER_OK;
        const TEntryPiece* first = m_pipeline->Start(m_slot, zipError);
        if (!first)
            return Fail(zipError);
        switch (first->Opening) {
        case TEntryPiece::TOpening::Opened:
            m_events.EntryOpened(m_index, first->FileSize);
            break;
        case TEntryPiece::TOpening::Missing:
            m_events.EntryMissing(m_index);
            break;
        case TEntryPiece::TOpening::Unreadable:
            m_events.EntryUnreadable(m_index);
            break;
        }
        return true;
    }

    zip_int64_t Read(char* data, zip_uint64_t length) override
    {
        if (!m_reading) {
            Fail(ZIP_ER_INTERNAL);
            return -1;
        }
        TReading& r = *m_reading;
        // An encrypted entry's salt and verifier go before its first piece, the
        // authentication code after its last.
        if (r.ExtraOffset < r.Extra.size()) {
            const qsizetype n = qsizetype(
                std::min<zip_uint64_t>(length, zip_uint64_t(r.Extra.size() - r.ExtraOffset)));
            memcpy(data, r.Extra.constData() + r.ExtraOffset, size_t(n));
            r.ExtraOffset += n;
            return n;
        }
        while (!r.Current || r.Offset == r.Current->Output.Size()) {
            if (r.Current && r.Current->Last) {
                if (r.Aes) {
                    const auto code = r.Aes->Finish();
                    r.Aes.reset();
                    r.Extra = QByteArray(code.data(), qsizetype(code.size()));
                    r.ExtraOffset = 0;
                    return Read(data, length);
                }
                m_finished = true;
                return 0;
            }
            m_pipeline->Recycle(std::move(r.Current));
            int zipError = ZIP_ER_OK;
            r.Current = m_pipeline->Next(m_slot, zipError);
            if (!r.Current) {
                Fail(zipError);
                return -1;
            }
            const qsizetype inputSize = r.Current->Input.Size();
            m_crc = quint32(crc32_combine(m_crc, r.Current->Crc, inputSize));
            m_bytesIn += inputSize;
            m_bytesOut += r.Current->Output.Size();
            r.Offset = 0;
            if (inputSize > 0)
                m_events.BytesRead(inputSize);
            if (m_aesKeyBytes > 0) {
                if (r.Current->Sequence == 0) {
                    // Its worker derived the keys and encrypted this piece.
                    r.Aes = r.Current->Aes;
                    if (!r.Aes) {
                        Fail(ZIP_ER_INTERNAL);
                        return -1;
                    }
                    r.Extra = r.Aes->Header();
                    r.ExtraOffset = 0;
                    return Read(data, length);
                }
                // Where the pieces join in order, the CTR position and the HMAC are known.
                r.Aes->Encrypt(r.Current->Output.Data(), r.Current->Output.Size());
            }
        }
        const qsizetype n = qsizetype(
            std::min<zip_uint64_t>(length, zip_uint64_t(r.Current->Output.Size() - r.Offset)));
        memcpy(data, r.Current->Output.Data() + r.Offset, size_t(n));
        r.Offset += n;
        return n;
    }

    // libzip frees the sources only when the whole archive is done, so nothing of a finished
    // entry may stay here.
    void Close() override
    {
        if (m_reading)
            m_pipeline->Recycle(std::move(m_reading->Current));
        m_reading.reset();
    }

    // What only an open entry needs, made by Open and let go by Close: a source stays with
    // libzip until the archive is closed, one for every entry.
    struct TReading
    {
        std::shared_ptr<TWinZipAesCipher> Aes;
        QByteArray Extra; // salt and verifier, or the authentication code, still to hand out
        qsizetype ExtraOffset = 0;
        std::shared_ptr<TEntryPiece> Current;
        qsizetype Offset = 0;
    };

    std::shared_ptr<TReadAheadPipeline> m_pipeline;
    int m_slot;
    const int m_aesKeyBytes;
    std::unique_ptr<TReading> m_reading;
    bool m_finished = false;
    qint64 m_bytesIn = 0;
    qint64 m_bytesOut = 0;
    quint32 m_crc = 0;
};

} // namespace

TParallelEntrySourceFactory::TParallelEntrySourceFactory(int threads)
    : m_pipeline(std::make_shared<TReadAheadPipeline>(threads))
{
}

TParallelEntrySourceFactory::~TParallelEntrySourceFactory() = default;

TEntrySource TParallelEntrySourceFactory::MakeSource(TZipWriter& writer, int index,
                                                     const QString& path, int compressionLevel,
                                                     IEntryReadEvents& events)
{
    if (compressionLevel <= 0)
        return m_stored.MakeSource(writer, index, path, compressionLevel, events);
    // WinZip AES is done here, on the workers; libzip encrypts traditional PKWARE itself.
    const int aesKeyBytes = writer.AesKeyBytes();
    const int slot = m_pipeline->AddEntry(path, compressionLevel, aesKeyBytes,
                                          aesKeyBytes > 0 ? writer.PasswordBytes() : QByteArray());
    return {
        TZipFunctionSource::MakeSource(
            writer, new TPipelineSourceState(m_pipeline, slot, aesKeyBytes, path, index, events)),
        true, aesKeyBytes > 0};
}
