/*
 * Derives an Ed25519 key pair from a 32-byte seed with libsodium and returns detached signatures
 * as Base64 text. The constructor is the only place the keys are set, so the same seed always
 * yields the same public key and the same signatures.
 */
#include "ed25519_signer.h"

#include <sodium.h>

#include <stdexcept>

namespace veltvpn::devbackend {

Ed25519Signer::Ed25519Signer(const QByteArray& seed) {
    // sodium_init returns 1 when libsodium is already initialised, so only a negative result is
    // treated as failure and constructing several signers is fine.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    if (seed.size() != crypto_sign_SEEDBYTES) throw std::invalid_argument("an Ed25519 seed has 32 bytes");
    _secretKey.resize(crypto_sign_SECRETKEYBYTES);
    _publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(_publicKey.data()),
                             reinterpret_cast<unsigned char*>(_secretKey.data()),
                             reinterpret_cast<const unsigned char*>(seed.constData()));
}

Ed25519Signer Ed25519Signer::fromBase64Seed(const QByteArray& base64) {
    // Trimming drops surrounding white space such as a trailing newline; any decoded length other
    // than 32 still throws from the constructor.
    return Ed25519Signer(QByteArray::fromBase64(base64.trimmed()));
}

QString Ed25519Signer::publicKeyBase64() const { return QString::fromLatin1(_publicKey.toBase64()); }

QString Ed25519Signer::sign(const QByteArray& message) const {
    QByteArray signature(crypto_sign_BYTES, '\0');
    // The signature-length out-parameter is passed as nullptr because a detached signature always
    // fills crypto_sign_BYTES (64) bytes.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char*>(_secretKey.constData()));
    return QString::fromLatin1(signature.toBase64());
}

}  // namespace veltvpn::devbackend
