#include "engine/ReadAheadPipeline.h"

#include <QFileInfo>
#include <algorithm>
#include <zip.h>

namespace {

// The pieces may be small (one per small file), so their number is bounded apart from their
// bytes: enough to keep every worker fed while the writing thread waits for the oldest one.
// Every piece may hold up to two megabytes of buffers, so the count is capped as well: memory
// stays under about 50 MB on any number of cores.
int MaxPiecesInFlight(int threads)
{
    return std::min(4 * threads + 4, 24);
}

qsizetype WindowBytes(int threads)
{
    return std::min(2 * threads + 2, 16) * kDeflateChunkSize;
}

} // namespace

TReadAheadPipeline::TReadAheadPipeline(int threads)
    : m_pool(threads), m_windowBytes(WindowBytes(m_pool.ThreadCount()))
{
}

TReadAheadPipeline::~TReadAheadPipeline()
{
    m_pool.WaitForDone();
}

int TReadAheadPipeline::AddEntry(const QString& path, int level, int aesKeyBytes,
                                 const QByteArray& password)
{
    m_entries.push_back({path, level, aesKeyBytes, password});
    return int(m_entries.size() - 1);
}

const TEntryPiece* TReadAheadPipeline::Start(int slot, int& zipError)
{
    // Entries before this one were never asked for (libzip skipped them): their pieces go.
    while (!m_queue.empty() && m_queue.front()->Slot < slot) {
        m_queuedBytes -= m_queue.front()->Input.Size();
        m_queue.pop_front();
    }
    const bool queued =
        !m_queue.empty() && m_queue.front()->Slot == slot && m_queue.front()->Sequence == 0;
    const bool nextToRead = m_queue.empty() && m_readSlot == slot && m_readSequence == 0;
    if (!queued && !nextToRead)
        RestartAt(slot); // asked for again, or out of order: read it anew
    if (!Fill(zipError))
        return nullptr;
    if (m_queue.empty() || m_queue.front()->Slot != slot || m_queue.front()->Sequence != 0) {
        zipError = ZIP_ER_INTERNAL;
        return nullptr;
    }
    return m_queue.front().get();
}

std::shared_ptr<TEntryPiece> TReadAheadPipeline::Next(int slot, int& zipError)
{
    if (!Fill(zipError))
        return nullptr;
    if (m_queue.empty() || m_queue.front()->Slot != slot) {
        zipError = ZIP_ER_INTERNAL;
        return nullptr;
    }
    std::shared_ptr<TEntryPiece> piece = std::move(m_queue.front());
    m_queue.pop_front();
    m_queuedBytes -= piece->Input.Size();
    {
        std::unique_lock lock(piece->Mutex);
        piece->Ready.wait(lock, [&] { return piece->Done; });
    }
    if (piece->Failed) {
        zipError = ZIP_ER_COMPRESSED_DATA;
        return nullptr;
    }
    // Room in the window again: keep the workers busy while libzip copies this piece.
    if (!Fill(zipError))
        return nullptr;
    return piece;
}

void TReadAheadPipeline::Recycle(std::shared_ptr<TEntryPiece> piece)
{
    // Spares and queued pieces together stay within the bound, so that memory does too.
    if (!piece)
        return;
    piece->Aes.reset(); // a spare piece keeps no keys of an entry that is done
    if (int(m_spare.size() + m_queue.size()) < MaxPiecesInFlight(m_pool.ThreadCount()))
        m_spare.push_back(std::move(piece));
}

void TReadAheadPipeline::RestartAt(int slot)
{
    // Pieces still with a worker keep themselves alive and are dropped when it is done.
    m_queue.clear();
    m_queuedBytes = 0;
    m_file.close();
    m_readSlot = slot;
    m_readSequence = 0;
}

std::shared_ptr<TEntryPiece> TReadAheadPipeline::NewPiece()
{
    if (m_spare.empty())
        return std::make_shared<TEntryPiece>();
    std::shared_ptr<TEntryPiece> piece = std::move(m_spare.back());
    m_spare.pop_back();
    piece->Opening = TEntryPiece::TOpening::Opened;
    piece->FileSize = 0;
    piece->Failed = piece->Done = false;
    piece->Aes.reset();
    return piece;
}

bool TReadAheadPipeline::Fill(int& zipError)
{
    const int maxPieces = MaxPiecesInFlight(m_pool.ThreadCount());
    while (m_readSlot < int(m_entries.size()) && m_queuedBytes < m_windowBytes &&
           int(m_queue.size()) < maxPieces) {
        const TEntry& entry = m_entries[size_t(m_readSlot)];
        std::shared_ptr<TEntryPiece> piece = NewPiece();
        piece->Slot = m_readSlot;
        piece->Sequence = m_readSequence;
        bool readable = true;
        if (m_readSequence == 0) {
            m_dictionary.Truncate(0);
            m_file.setFileName(entry.Path);
            if (!QFileInfo(entry.Path).isFile()) {
                piece->Opening = TEntryPiece::TOpening::Missing;
                readable = false;
            } else if (!m_file.open(QIODevice::ReadOnly)) {
                piece->Opening = TEntryPiece::TOpening::Unreadable;
                readable = false;
            } else {
                piece->FileSize = m_file.size();
            }
        }
        qint64 n = 0;
        bool last = true; // an empty entry still needs a valid deflate stream
        if (readable) {
            // A piece no larger than what is left, so that small files take small buffers.
            const qint64 left = m_file.size() - m_file.pos();
            const qint64 wanted =
                left > 0 ? std::min<qint64>(left, kDeflateChunkSize) : kDeflateChunkSize;
            piece->Input.Resize(wanted);
            n = m_file.read(piece->Input.Data(), wanted);
            if (n < 0) {
                m_file.close();
                zipError = ZIP_ER_READ;
                return false;
            }
            // A file that grew while it was read is read on to its new end, like the plain
            // source does.
            last = n < wanted || m_file.atEnd();
        }
        piece->Input.Truncate(n);
        piece->Dictionary.Assign(m_dictionary.Data(), m_dictionary.Size());
        piece->Last = last;
        if (last) {
            m_file.close();
            ++m_readSlot;
            m_readSequence = 0;
        } else {
            const qsizetype tail = std::min<qsizetype>(n, kDeflateWindow);
            m_dictionary.Assign(piece->Input.Data() + n - tail, tail);
            ++m_readSequence;
        }
        m_queuedBytes += n;
        Submit(piece, entry);
        m_queue.push_back(std::move(piece));
    }
    return true;
}

void TReadAheadPipeline::Submit(std::shared_ptr<TEntryPiece> piece, const TEntry& entry)
{
    // The first piece's offset in the encrypted stream is 0, so its worker can encrypt it; the
    // later pieces' offsets are known only once the pieces before them are deflated. The key
    // derivation (a millisecond per entry, with a fresh salt each) is the larger share for
    // small files, and it happens here for every entry.
    const bool encrypt = entry.AesKeyBytes > 0 && piece->Sequence == 0;
    m_pool.Submit([piece, level = entry.Level, keyBytes = entry.AesKeyBytes,
                   password = encrypt ? entry.Password : QByteArray(), encrypt] {
        // One deflater per worker thread, reset between pieces instead of rebuilt.
        thread_local TChunkDeflater deflater;
        bool failed = false;
        try {
            piece->Crc =
                deflater.Deflate(piece->Input.Data(), piece->Input.Size(), piece->Dictionary.Data(),
                                 piece->Dictionary.Size(), level, piece->Last, piece->Output);
            if (encrypt) {
                piece->Aes = std::make_shared<TWinZipAesCipher>(keyBytes, password);
                piece->Aes->Encrypt(piece->Output.Data(), piece->Output.Size());
            }
        } catch (const std::exception&) {
            failed = true;
        }
        std::lock_guard lock(piece->Mutex);
        piece->Failed = failed;
        piece->Done = true;
        piece->Ready.notify_all();
    });
}
