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
        m_pipeline->Recycle(std::move(m_current));
        m_offset = 0;
        m_aes.reset();
        m_extra.clear();
        m_extraOffset = 0;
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
        // An encrypted entry's salt and verifier go before its first piece, the
        // authentication code after its last.
        if (m_extraOffset < m_extra.size()) {
            const qsizetype n = qsizetype(
                std::min<zip_uint64_t>(length, zip_uint64_t(m_extra.size() - m_extraOffset)));
            memcpy(data, m_extra.constData() + m_extraOffset, size_t(n));
            m_extraOffset += n;
            return n;
        }
        while (!m_current || m_offset == m_current->Output.Size()) {
            if (m_current && m_current->Last) {
                if (m_aes) {
                    const auto code = m_aes->Finish();
                    m_aes.reset();
                    m_extra = QByteArray(code.data(), qsizetype(code.size()));
                    m_extraOffset = 0;
                    return Read(data, length);
                }
                m_finished = true;
                return 0;
            }
            m_pipeline->Recycle(std::move(m_current));
            int zipError = ZIP_ER_OK;
            m_current = m_pipeline->Next(m_slot, zipError);
            if (!m_current) {
                Fail(zipError);
                return -1;
            }
            const qsizetype inputSize = m_current->Input.Size();
            m_crc = quint32(crc32_combine(m_crc, m_current->Crc, inputSize));
            m_bytesIn += inputSize;
            m_bytesOut += m_current->Output.Size();
            m_offset = 0;
            if (inputSize > 0)
                m_events.BytesRead(inputSize);
            if (m_aesKeyBytes > 0) {
                if (m_current->Sequence == 0) {
                    // Its worker derived the keys and encrypted this piece.
                    m_aes = m_current->Aes;
                    if (!m_aes) {
                        Fail(ZIP_ER_INTERNAL);
                        return -1;
                    }
                    m_extra = m_aes->Header();
                    m_extraOffset = 0;
                    return Read(data, length);
                }
                // Where the pieces join in order, the CTR position and the HMAC are known.
                m_aes->Encrypt(m_current->Output.Data(), m_current->Output.Size());
            }
        }
        const qsizetype n = qsizetype(
            std::min<zip_uint64_t>(length, zip_uint64_t(m_current->Output.Size() - m_offset)));
        memcpy(data, m_current->Output.Data() + m_offset, size_t(n));
        m_offset += n;
        return n;
    }

    // libzip frees the sources only when the whole archive is done, so nothing of a finished
    // entry may stay here.
    void Close() override
    {
        m_pipeline->Recycle(std::move(m_current));
        m_aes.reset();
    }

    std::shared_ptr<TReadAheadPipeline> m_pipeline;
    int m_slot;
    const int m_aesKeyBytes;
    std::shared_ptr<TWinZipAesCipher> m_aes;
    QByteArray m_extra; // salt and verifier, or the authentication code, still to hand out
    qsizetype m_extraOffset = 0;
    std::shared_ptr<TEntryPiece> m_current;
    qsizetype m_offset = 0;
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
