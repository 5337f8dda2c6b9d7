/*
 * Checks WinZip-style AES encryption of ZIP entries from the key derivation up to an archive that
 * libzip and 7-Zip read back. The lower tests feed the cipher fixed salts and compare its output
 * with known bytes. The upper ones follow the order a caller has to keep: set the writer's
 * encryption, build the cipher from the writer's key size and password, encrypt the deflated data
 * in place, finish, and hand libzip the assembled result through a callback source. The last test
 * covers entries the writer must turn down.
 */
#include "format/WinZipAes.h"
#include "format/ZipArchive.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <zlib.h>

namespace {

// The non-ASCII letter and the space matter: keys come from the UTF-8 bytes, and the space has to
// survive in a command line argument.
const QString kPassword = QString::fromUtf8("gëheim pass");

// Gives the bytes 1, 2, 3 and so on up to the salt length for this key size, so that the derived
// keys are the same on each run and can be compared with fixed values.
QByteArray Salt(int keyBytes)
{
    QByteArray salt;
    for (int i = 1; i <= WinZipAesSaltSize(keyBytes); ++i)
        salt += char(i);
    return salt;
}

// Gives 37 bytes, two full AES blocks of 16 and a rest of 5, so that a partial last block is
// covered too. The values run 3, 10, 17 up to 36 * 7 + 3 = 255.
QByteArray Plain()
{
    QByteArray data;
    for (int i = 0; i < 37; ++i)
        data += char((i * 7 + 3) & 0xFF);
    return data;
}

// Compresses in one call and returns an empty array on failure, which callers have to check for.
QByteArray RawDeflate(const QByteArray& data)
{
    z_stream stream{};
    // Negative window bits leave out the zlib header and trailer, since a ZIP entry holds the bare
    // deflate stream.
    if (deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the worst case for this stream, so a single deflate call with Z_FINISH
    // has room to end; the surplus is cut off afterwards.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

// Hands libzip deflated data encrypted already, as the backup's entry sources do.
struct TEncryptedSource
{
    // The whole entry body as it lands in the archive: salt, verifier, ciphertext and
    // authentication code.
    QByteArray Encrypted;
    // Length of the data before compression, unlike the length of Encrypted.
    quint64 Size = 0;
    quint32 Crc = 0;
    zip_uint16_t Method = ZIP_EM_AES_256;
    qsizetype Offset = 0;

    // Answers libzip's requests on the object passed as state. The object has to come from new,
    // because the free request deletes it.
    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length,
                                zip_source_cmd_t command)
    {
        auto* self = static_cast<TEncryptedSource*>(state);
        switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            // The list of commands ends with -1. Seeking is not among them, so libzip has to read
            // the data from front to back.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = self->Size;
            st->comp_size = zip_uint64_t(self->Encrypted.size());
            st->crc = self->Crc;
            // Naming a compression and an encryption method here tells libzip that both have been
            // applied already.
            st->comp_method = ZIP_CM_DEFLATE;
            st->encryption_method = self->Method;
            st->mtime = 1700000000;
            // libzip looks at a field only when its bit is set in valid, so each value filled in
            // above needs its flag.
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD |
                         ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_OPEN:
            // Rewinds, so that a source opened again delivers its data from the start.
            self->Offset = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // Hands out at most what is left. With 100 bytes left and room for 8192 it copies 100,
            // and the next call returns 0, which libzip takes as the end.
            const qsizetype n =
                std::min<qsizetype>(qsizetype(length), self->Encrypted.size() - self->Offset);
            memcpy(data, self->Encrypted.constData() + self->Offset, size_t(n));
            self->Offset += n;
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_FREE:
            delete self;
            return 0;
        default:
            return -1;
        }
    }
};

} // namespace

// Each slot runs as a test; a slot whose name ends in _data supplies the rows for the slot named
// before that suffix.
class TestWinZipAes : public QObject
{
    Q_OBJECT

private slots:
    // The expected bytes come from Python (hashlib.pbkdf2_hmac, the cryptography module's
    // AES-ECB over little-endian counters, hmac), not from this code.
    void knownVectors_data()
    {
        // Byte strings in the rows are lower-case hex, as toHex gives them. The MAC key is as long
        // as the AES key, the verifier has 2 bytes and the authentication code 10.
        QTest::addColumn<int>("keyBytes");
        QTest::addColumn<QByteArray>("aesKey");
        QTest::addColumn<QByteArray>("macKey");
        QTest::addColumn<QByteArray>("verifier");
        QTest::addColumn<QByteArray>("ciphertext");
        QTest::addColumn<QByteArray>("authCode");
        QTest::newRow("AES-128")
            << 16 << QByteArray("2ede203e85ab595d2fb8bb8e1b501dfd")
            << QByteArray("5a1288b8d6a50a551549e85b5e5d59fd") << QByteArray("9256")
            << QByteArray("dde93934f9b0c05ac2b3a58f5f57b2262860f9b61233bb6bc2cd03225bb267e58f2b40"
                          "b281")
            << QByteArray("2b3bbf29bfe18b5a742b");
        QTest::newRow("AES-192")
            << 24 << QByteArray("3d0ba0ab7aa5b7f0cbdc8c6983d92fe52eb0fcd2cb5c3b4c")
            << QByteArray("1839afe966deaa4f40c77f4beacc442832e66dd50324d2ed") << QByteArray("82e3")
            << QByteArray("e56569a17269afc535ac87bca1f38ad72447d4eaac6b696ddcb5d850c616f1f480b112"
                          "5c90")
            << QByteArray("0a7c05ab18f33ae7ca40");
        QTest::newRow("AES-256")
            << 32 << QByteArray("a07094866e93daa374486657dfd4e85303493985e5351d5fbb0f6931447c6a7a")
            << QByteArray("9b5f61e739268326f17ed46a1b3ee08e0e99a8d1badadc6fd802c7c1aa90a727")
            << QByteArray("8b4a")
            << QByteArray("fafebf62aac406405c9ea5ea2bd4ec435cb4ff77cb3f17a5204cb0991db9db0418975e"
                          "179b")
            << QByteArray("6de8c686c5f7747ed5cd");
    }
    void knownVectors()
    {
        QFETCH(int, keyBytes);
        QFETCH(QByteArray, aesKey);
        QFETCH(QByteArray, macKey);
        QFETCH(QByteArray, verifier);
        QFETCH(QByteArray, ciphertext);
        QFETCH(QByteArray, authCode);
        const QByteArray password = kPassword.toUtf8();
        // The derivation is checked by itself first, so a mismatch here points to the keys and not
        // to the encryption that follows.
        const TWinZipAesKeys keys = DeriveWinZipAesKeys(keyBytes, password, Salt(keyBytes));
        QCOMPARE(keys.AesKey.toHex(), aesKey);
        QCOMPARE(keys.MacKey.toHex(), macKey);
        QCOMPARE(keys.Verifier.toHex(), verifier);

        // Calls that end inside a counter block must continue the keystream there.
        for (const QList<int>& cuts : {QList<int>{37}, QList<int>{5, 16, 0, 3, 13}}) {
            // A new cipher for each way of cutting, because it carries its place in the keystream
            // from call to call. The second list ends its calls at 5, 21, 21, 24 and 37: one
            // crosses the block border at 16, and the empty one must not move the keystream.
            TWinZipAesCipher encryptor(keyBytes, password, Salt(keyBytes));
            QCOMPARE(encryptor.Header().toHex(), Salt(keyBytes).toHex() + verifier);
            QByteArray data = Plain();
            qsizetype at = 0;
            for (int cut : cuts) {
                encryptor.Encrypt(data.data() + at, cut);
                at += cut;
            }
            // Guards the lists themselves: cuts that do not add up to 37 would leave a tail
            // unencrypted.
            QCOMPARE(at, data.size());
            QCOMPARE(data.toHex(), ciphertext);
            // Finish comes after the last Encrypt, since the code covers the whole ciphertext.
            const auto code = encryptor.Finish();
            QCOMPARE(QByteArray(code.data(), qsizetype(code.size())).toHex(), authCode);
        }
    }

    // Entries that shared a salt would share the keystream.
    void everyEncryptorDrawsItsOwnSalt()
    {
        // Without a salt argument the cipher draws one, which a reader can find again at the front
        // of the header.
        const TWinZipAesCipher first(32, "password");
        const TWinZipAesCipher second(32, "password");
        QCOMPARE(first.Header().size(), WinZipAesSaltSize(32) + kWinZipAesVerifierSize);
        QVERIFY(first.Header().left(WinZipAesSaltSize(32)) !=
                second.Header().left(WinZipAesSaltSize(32)));
        // The verifier belongs to the salt drawn.
        QCOMPARE(DeriveWinZipAesKeys(32, "password", first.Header().left(WinZipAesSaltSize(32)))
                     .Verifier.toHex(),
                 first.Header().mid(WinZipAesSaltSize(32)).toHex());
        // 20 bytes is no AES key size, and a salt made for a 32-byte key does not fit a 16-byte
        // one.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, TWinZipAesCipher(20, "password"));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, TWinZipAesCipher(16, "password", Salt(32)));
    }

    // libzip takes the encrypted data as it is, marks the entry, and reads it back with the
    // password (and 7-Zip checks it, where installed); a wrong password stays a wrong password.
    void libzipTakesEncryptedData_data()
    {
        QTest::addColumn<int>("encryption");
        QTest::addColumn<int>("zipMethod");
        QTest::newRow("AES-128") << int(TZipEncryption::Aes128) << int(ZIP_EM_AES_128);
        QTest::newRow("AES-192") << int(TZipEncryption::Aes192) << int(ZIP_EM_AES_192);
        QTest::newRow("AES-256") << int(TZipEncryption::Aes256) << int(ZIP_EM_AES_256);
    }
    void libzipTakesEncryptedData()
    {
        QFETCH(int, encryption);
        QFETCH(int, zipMethod);
        QTemporaryDir dir;
        const QString archive = dir.filePath("e.kvb");
        QByteArray data;
        // Lines that differ in their number but share the rest, so the text deflates well without
        // being one repeated block.
        for (int i = 0; i < 3000; ++i)
            data += "line " + QByteArray::number(i * 7919 % 1000) + " of the mailbox\n";
        {
            TZipWriter writer;
            writer.Create(archive);
            writer.SetCompressionLevel(6);
            writer.SetEncryption(TZipEncryption(encryption), kPassword);
            // Belongs to libzip once the source is made, and is deleted by the callback's free
            // request.
            auto* state = new TEncryptedSource;
            // Has to follow SetEncryption, which decides the key size reported here.
            TWinZipAesCipher encryptor(writer.AesKeyBytes(), writer.PasswordBytes());
            QByteArray deflated = RawDeflate(data);
            QVERIFY(!deflated.isEmpty());
            encryptor.Encrypt(deflated.data(), deflated.size());
            const auto code = encryptor.Finish();
            state->Encrypted =
                encryptor.Header() + deflated + QByteArray(code.data(), qsizetype(code.size()));
            state->Size = quint64(data.size());
            // Size and checksum describe the plain data, which libzip cannot work out from the
            // encrypted bytes it is given.
            state->Crc = quint32(
                crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
            state->Method = zip_uint16_t(zipMethod);
            zip_source_t* source =
                zip_source_function(writer.Handle(), TEncryptedSource::Callback, state);
            QVERIFY(source);
            // The two flags say that the data is compressed already and encrypted already.
            writer.AddSource(ZipSourceHandle(source), "Inbox", QString(), true, true);
            writer.Close();
        }
        TZipReader reader;
        reader.Open(archive, true);
        const TZipEntry entry = reader.Entry(0);
        QCOMPARE(int(entry.EncryptionMethod), zipMethod);
        // An AES entry carries a marker method in its header and the real one in an extra field;
        // libzip reports the real one.
        QCOMPARE(entry.CompressionMethod, uint16_t(ZIP_CM_DEFLATE));
        QCOMPARE(entry.Size, qint64(data.size()));
        QCOMPARE(reader.ExtractToMemory(0, kPassword), data);
        try {
            reader.ExtractToMemory(0, QStringLiteral("wrong"));
            QFAIL("a wrong password was accepted");
        } catch (const EZipError& e) {
            QVERIFY2(e.IsWrongPassword(), e.what());
        }
        // Returns instead of skipping, so that the libzip checks above still count as passed.
        if (QStandardPaths::findExecutable("7z").isEmpty())
            return;
        QProcess tool;
        // No shell is involved, so the password with its space arrives as one argument.
        tool.start("7z", {"t", "-p" + kPassword, archive});
        QVERIFY(tool.waitForFinished(60000));
        QVERIFY2(tool.exitCode() == 0, tool.readAll().constData());
    }

    // libzip would write a wrong size for a stored entry taken this way, and has no such path
    // for traditional encryption: the writer refuses both.
    void writerRefusesWhatLibzipCannotTake()
    {
        QTemporaryDir dir;
        TZipWriter writer;
        writer.Create(dir.filePath("e.kvb"));
        // Makes a fresh source for each attempt, because AddSource takes the handle over. The
        // final 0 keeps libzip from freeing the literal.
        const auto buffer = [&] {
            return ZipSourceHandle(zip_source_buffer(writer.Handle(), "x", 1, 0));
        };
        writer.SetEncryption(TZipEncryption::TraditionalPkware, kPassword);
        // A key size of 0 tells callers that there is no AES to do.
        QCOMPARE(writer.AesKeyBytes(), 0);
        QVERIFY_THROWS_EXCEPTION(EZipError, writer.AddSource(buffer(), "a", QString(), true, true));
        writer.SetEncryption(TZipEncryption::Aes192, kPassword);
        QCOMPARE(writer.AesKeyBytes(), 24);
        // Here the encryption is AES, so the refusal comes from the first flag, which says that
        // the data is not compressed.
        QVERIFY_THROWS_EXCEPTION(EZipError,
                                 writer.AddSource(buffer(), "b", QString(), false, true));
        writer.Discard();
    }
};

// Runs without a GUI. The moc output is included below because the Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(TestWinZipAes)
#include "TestWinZipAes.moc"
