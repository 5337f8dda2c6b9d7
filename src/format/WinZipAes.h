#pragma once

// WinZip AES encryption of one ZIP entry's data, done with OpenSSL's libcrypto (the library
// Debian's libzip encrypts with), so that the backup can encrypt its entries on its worker
// threads and hand libzip data that is encrypted already.
//
// An entry's encrypted data is: salt, a 2-byte password verifier, the compressed data in AES
// CTR mode, and 10 bytes of HMAC-SHA1 over that ciphertext. The keys come from the password and
// the salt by PBKDF2-HMAC-SHA1 with 1000 rounds. Every entry needs a salt of its own: entries
// with the same keys would share the CTR keystream.

#include <QByteArray>
#include <QtGlobal>
#include <array>

struct evp_cipher_ctx_st;
struct evp_mac_ctx_st;

// The key length in bytes (16, 24 or 32 for AES-128, -192, -256) fixes the salt's length.
constexpr int WinZipAesSaltSize(int keyBytes)
{
    return keyBytes / 2;
}
constexpr int kWinZipAesVerifierSize = 2;
constexpr int kWinZipAesAuthCodeSize = 10;

// What PBKDF2 derives from password and salt.
struct TWinZipAesKeys
{
    QByteArray AesKey;
    QByteArray MacKey;
    QByteArray Verifier; // 2 bytes, stored beside the salt
};

// Raises std::runtime_error when libcrypto fails (or keyBytes is not 16, 24 or 32).
TWinZipAesKeys DeriveWinZipAesKeys(int keyBytes, const QByteArray& password,
                                   const QByteArray& salt);

// Encrypts or decrypts one entry's data, front to back, in any number of calls. Not
// thread-safe, but it may pass from one thread to another between calls (the caller orders
// them).
class TWinZipAesCipher
{
public:
    // Derives the keys for a fresh random salt. Raises std::runtime_error when libcrypto fails.
    TWinZipAesCipher(int keyBytes, const QByteArray& password);
    // With the salt given (it must be WinZipAesSaltSize(keyBytes) long): an entry's own, to
    // decrypt it, or a fixed one for tests.
    TWinZipAesCipher(int keyBytes, const QByteArray& password, const QByteArray& salt);
    ~TWinZipAesCipher();
    TWinZipAesCipher(const TWinZipAesCipher&) = delete;
    TWinZipAesCipher& operator=(const TWinZipAesCipher&) = delete;

    // Salt and password verifier: what precedes the ciphertext.
    const QByteArray& Header() const { return m_header; }
    // Encrypts the next size bytes of the entry's data in place.
    void Encrypt(char* data, qsizetype size);
    // Decrypts the next size bytes of the entry's ciphertext in place.
    void Decrypt(char* data, qsizetype size);
    // The authentication code over all ciphertext so far; ends the entry.
    std::array<char, kWinZipAesAuthCodeSize> Finish();
    // Bytes the encryption adds to the compressed data.
    static qsizetype Overhead(int keyBytes)
    {
        return WinZipAesSaltSize(keyBytes) + kWinZipAesVerifierSize + kWinZipAesAuthCodeSize;
    }

private:
    void Start(int keyBytes, const QByteArray& password, const QByteArray& salt);
    void ApplyKeystream(char* data, qsizetype size);
    void Authenticate(const char* ciphertext, qsizetype size);

    evp_cipher_ctx_st* m_cipher = nullptr;
    evp_mac_ctx_st* m_mac = nullptr;
    QByteArray m_header;
    quint64 m_offset = 0; // bytes encrypted so far
};
