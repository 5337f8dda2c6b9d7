/*
 * Encrypts or decrypts the data of one ZIP entry in place and computes the authentication code
 * over its ciphertext. Both constructors check the key length, get a salt and pass it to Start,
 * which derives the keys, builds the header and sets up one AES and one HMAC context. Encrypt and
 * Decrypt then run the same two steps in opposite order, so that the HMAC sees ciphertext either
 * way. The position in the keystream is kept in m_offset between calls, so pieces must come in
 * stream order, with Finish last.
 */
#include "format/WinZipAes.h"

#include <QScopeGuard>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int kRounds = 1000;
constexpr int kBlock = 16;
// Counter blocks encrypted per libcrypto call: enough to make the call's cost vanish, small
// enough for the stack.
constexpr int kBatchBlocks = 1024;

// Runs before anything is computed from the length: the salt size, the layout of the derived bytes
// and the choice of cipher all build on it.
void CheckKeyBytes(int keyBytes)
{
    if (keyBytes != 16 && keyBytes != 24 && keyBytes != 32)
        throw std::invalid_argument("WinZip AES key length");
}

// The default branch stands for 32 bytes; Start has had the length checked by DeriveWinZipAesKeys
// before it gets here.
const EVP_CIPHER* EcbCipher(int keyBytes)
{
    switch (keyBytes) {
    case 16:
        return EVP_aes_128_ecb();
    case 24:
        return EVP_aes_192_ecb();
    default:
        return EVP_aes_256_ecb();
    }
}

} // namespace

TWinZipAesKeys DeriveWinZipAesKeys(int keyBytes, const QByteArray& password, const QByteArray& salt)
{
    CheckKeyBytes(keyBytes);
    // One PBKDF2 run yields all three parts back to back. For AES-256 that is 66 bytes: 0 to 31
    // the AES key, 32 to 63 the HMAC key, 64 and 65 the verifier.
    QByteArray derived(2 * keyBytes + kWinZipAesVerifierSize, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()),
                               reinterpret_cast<const unsigned char*>(salt.constData()),
                               int(salt.size()), kRounds, int(derived.size()),
                               reinterpret_cast<unsigned char*>(derived.data())) != 1)
        throw std::runtime_error("PKCS5_PBKDF2_HMAC_SHA1 failed");
    TWinZipAesKeys keys{derived.left(keyBytes), derived.mid(keyBytes, keyBytes),
                        derived.right(kWinZipAesVerifierSize)};
    // The three parts are copies, so this buffer still holds both keys. OPENSSL_cleanse is used
    // because a compiler may drop a plain memset on memory that is about to be freed.
    OPENSSL_cleanse(derived.data(), size_t(derived.size()));
    return keys;
}

TWinZipAesCipher::TWinZipAesCipher(int keyBytes, const QByteArray& password)
{
    CheckKeyBytes(keyBytes);
    QByteArray salt(WinZipAesSaltSize(keyBytes), Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), int(salt.size())) != 1)
        throw std::runtime_error("RAND_bytes failed");
    Start(keyBytes, password, salt);
}

TWinZipAesCipher::TWinZipAesCipher(int keyBytes, const QByteArray& password, const QByteArray& salt)
{
    CheckKeyBytes(keyBytes);
    // The salt's length depends on the key length, for example 8 bytes for AES-128 and 16 for
    // AES-256; another length would shift everything that follows it in the entry.
    if (salt.size() != WinZipAesSaltSize(keyBytes))
        throw std::invalid_argument("WinZip AES salt length");
    Start(keyBytes, password, salt);
}

TWinZipAesCipher::~TWinZipAesCipher()
{
    EVP_CIPHER_CTX_free(m_cipher);
    EVP_MAC_CTX_free(m_mac);
}

void TWinZipAesCipher::Start(int keyBytes, const QByteArray& password, const QByteArray& salt)
{
    TWinZipAesKeys keys = DeriveWinZipAesKeys(keyBytes, password, salt);
    // The contexts keep what they need; no copy of the keys outlives the set-up.
    const auto wipe = qScopeGuard([&] {
        OPENSSL_cleanse(keys.AesKey.data(), size_t(keys.AesKey.size()));
        OPENSSL_cleanse(keys.MacKey.data(), size_t(keys.MacKey.size()));
    });
    // For AES-256 this makes 18 bytes: 16 of salt and 2 of verifier.
    m_header = salt + keys.Verifier;
    // A constructor that throws runs no destructor: what was made before a failure goes here.
    auto release = qScopeGuard([this] {
        EVP_CIPHER_CTX_free(m_cipher);
        EVP_MAC_CTX_free(m_mac);
        m_cipher = nullptr;
        m_mac = nullptr;
    });

    // WinZip's counter is a little-endian number in the block, which OpenSSL's CTR mode (big
    // endian) cannot count: the counter blocks are made here and encrypted in ECB mode.
    m_cipher = EVP_CIPHER_CTX_new();
    // Padding is off because the input is whole blocks and as many bytes must come out as went in.
    if (!m_cipher ||
        EVP_EncryptInit_ex(m_cipher, EcbCipher(keyBytes), nullptr,
                           reinterpret_cast<const unsigned char*>(keys.AesKey.constData()),
                           nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(m_cipher, 0) != 1)
        throw std::runtime_error("AES set-up failed");

    // A failed fetch is not tested by itself: it leaves m_mac null, which the check before
    // EVP_MAC_init catches.
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    if (hmac)
        m_mac = EVP_MAC_CTX_new(hmac);
    EVP_MAC_free(hmac); // the context keeps its own reference
    // A writable array, since the parameter constructor takes a char pointer; the length 0 below
    // tells it to measure the string.
    char digest[] = OSSL_DIGEST_NAME_SHA1;
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_END};
    if (!m_mac ||
        EVP_MAC_init(m_mac, reinterpret_cast<const unsigned char*>(keys.MacKey.constData()),
                     size_t(keys.MacKey.size()), params) != 1)
        throw std::runtime_error("HMAC set-up failed");
    // From here on the destructor frees the contexts.
    release.dismiss();
}

void TWinZipAesCipher::Encrypt(char* data, qsizetype size)
{
    ApplyKeystream(data, size);
    Authenticate(data, size);
}

void TWinZipAesCipher::Decrypt(char* data, qsizetype size)
{
    // The HMAC covers ciphertext, so it has to read the buffer before decryption overwrites it.
    Authenticate(data, size);
    ApplyKeystream(data, size);
}

void TWinZipAesCipher::Authenticate(const char* ciphertext, qsizetype size)
{
    if (size > 0 && EVP_MAC_update(m_mac, reinterpret_cast<const unsigned char*>(ciphertext),
                                   size_t(size)) != 1)
        throw std::runtime_error("HMAC failed");
}

void TWinZipAesCipher::ApplyKeystream(char* data, qsizetype size)
{
    // Filled with counter blocks first, then encrypted in place to become the keystream; 1024
    // blocks of 16 bytes make 16 KiB per round.
    unsigned char stream[kBatchBlocks * kBlock];
    while (size > 0) {
        // The keystream from the block that holds m_offset on; the counter of block n is n + 1.
        const quint64 firstBlock = m_offset / kBlock;
        // A call may start inside a block. With m_offset 20 and size 30, firstBlock is 1, skip is
        // 4 and blocks is (4 + 30 + 15) / 16 = 3, so counters 2, 3 and 4 are encrypted and bytes 4
        // to 33 of the stream are used.
        const qsizetype skip = qsizetype(m_offset % kBlock);
        const qsizetype blocks =
            std::min<qsizetype>(kBatchBlocks, (skip + size + kBlock - 1) / kBlock);
        for (qsizetype b = 0; b < blocks; ++b) {
            unsigned char* counter = stream + b * kBlock;
            quint64 n = firstBlock + quint64(b) + 1;
            // Lowest byte first: counter 258 is stored as 2, 1 and then zeros.
            for (int i = 0; i < 8; ++i) {
                counter[i] = static_cast<unsigned char>(n & 0xFF);
                n >>= 8;
            }
            memset(counter + 8, 0, 8);
        }
        int produced = 0;
        if (EVP_EncryptUpdate(m_cipher, stream, &produced, stream, int(blocks * kBlock)) != 1 ||
            produced != int(blocks * kBlock))
            throw std::runtime_error("AES encryption failed");
        // The skipped bytes shorten what a full batch covers: 16384 - skip in the first round.
        // Later rounds start on a block boundary, so their skip is 0.
        const qsizetype n = std::min<qsizetype>(size, blocks * kBlock - skip);
        for (qsizetype i = 0; i < n; ++i)
            data[i] = char(static_cast<unsigned char>(data[i]) ^ stream[skip + i]);
        data += n;
        size -= n;
        m_offset += quint64(n);
    }
}

std::array<char, kWinZipAesAuthCodeSize> TWinZipAesCipher::Finish()
{
    unsigned char mac[EVP_MAX_MD_SIZE];
    size_t length = 0;
    // HMAC-SHA1 gives 20 bytes, of which the format stores the first 10. The context is not set up
    // again afterwards, so another entry needs a new object.
    if (EVP_MAC_final(m_mac, mac, &length, sizeof mac) != 1 || length < kWinZipAesAuthCodeSize)
        throw std::runtime_error("HMAC failed");
    std::array<char, kWinZipAesAuthCodeSize> code{};
    memcpy(code.data(), mac, code.size());
    return code;
}
