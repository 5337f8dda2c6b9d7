#pragma once

#include "engine/DeflateChunk.h"
#include "engine/WorkerPool.h"
#include "format/WinZipAes.h"

#include <QFile>
#include <QString>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

// One piece of an entry's file: read on the archive's writing thread, deflated by a worker.
// The first piece of an encrypted entry is encrypted by its worker as well.
struct TEntryPiece
{
    enum class TOpening
    {
        Opened,
        Missing,
        Unreadable
    };

    int Slot = 0;     // the entry's place in the pipeline
    int Sequence = 0; // 0: the file's first piece
    bool Last = false;
    TByteBuffer Input;
    TByteBuffer Dictionary; // the tail of the previous piece of the same file
    // How opening the file went; set on the first piece only.
    TOpening Opening = TOpening::Opened;
    qint64 FileSize = 0;

    // Written by the worker, read once Done.
    TByteBuffer Output;
    quint32 Crc = 0;
    // The first piece of an encrypted entry: the entry's encryption, which has encrypted this
    // piece's output; the entry's later pieces are encrypted with it in order.
    std::shared_ptr<TWinZipAesCipher> Aes;
    bool Failed = false;
    std::mutex Mutex;
    std::condition_variable Ready;
    bool Done = false;
};

// Reads the files of a backup ahead, in archive order and across entries, and has their pieces
// deflated on a pool of worker threads. All calls come from the thread that writes the archive;
// only the deflating (and for encrypted entries the key derivation and the encryption of the
// first piece) runs elsewhere. At most a few pieces are in flight, so memory stays flat.
//
// libzip takes the entries one after another in the order they were added, so reading ahead in
// that order means each entry's pieces are usually done when libzip comes to them. Should libzip
// ever open an entry out of that order (or again), the read-ahead is dropped and starts over at
// that entry, so the bytes are right in any case.
class TReadAheadPipeline
{
public:
    // threads <= 0: WorkerThreadCount's default.
    explicit TReadAheadPipeline(int threads);
    // Waits for pieces still with a worker.
    ~TReadAheadPipeline();

    // Registers a file to be read and deflated at level; returns its slot. aesKeyBytes > 0:
    // the entry is encrypted with WinZip AES of that key length under password.
    int AddEntry(const QString& path, int level, int aesKeyBytes = 0,
                 const QByteArray& password = QByteArray());

    // Makes the slot's first piece the next one to come out and returns it (perhaps not yet
    // deflated) so that the caller can see how opening the file went. Null when the file could
    // not be read; zipError says why.
    const TEntryPiece* Start(int slot, int& zipError);
    // The slot's next piece, deflated (waits for its worker). Null on failure; zipError says why.
    std::shared_ptr<TEntryPiece> Next(int slot, int& zipError);
    // Hands back a piece that was taken with Next, so that its buffers serve again.
    void Recycle(std::shared_ptr<TEntryPiece> piece);

private:
    struct TEntry
    {
        QString Path;
        int Level = 6;
        int AesKeyBytes = 0;
        QByteArray Password;
    };

    // Reads pieces until the window is full or every entry has been read.
    bool Fill(int& zipError);
    // Starts reading at slot, dropping what was read ahead.
    void RestartAt(int slot);
    std::shared_ptr<TEntryPiece> NewPiece();
    void Submit(std::shared_ptr<TEntryPiece> piece, const TEntry& entry);

    TWorkerPool m_pool;
    qsizetype m_windowBytes;
    // A deque: one entry for every file of the backup, added one by one, never moved.
    std::deque<TEntry> m_entries;
    std::deque<std::shared_ptr<TEntryPiece>> m_queue;
    qsizetype m_queuedBytes = 0;
    std::vector<std::shared_ptr<TEntryPiece>> m_spare;

    // The reading position: the file of m_readSlot, its next piece's number, and the tail of
    // its previous piece.
    int m_readSlot = 0;
    int m_readSequence = 0;
    QFile m_file;
    TByteBuffer m_dictionary;
};
