#pragma once

#include <QByteArray>
#include <QString>

namespace veltvpn::devbackend {

// Signs texts the way the backend signs profiles: Ed25519 over the UTF-8 bytes, Base64 out.
// Lives in the stand-in backends only; the application holds nothing but the public half.
class Ed25519Signer {
public:
    // A 32-byte seed; throws std::invalid_argument on any other length.
    explicit Ed25519Signer(const QByteArray& seed);
    // The seed as Base64 text (surrounding white space ignored).
    static Ed25519Signer fromBase64Seed(const QByteArray& base64);

    QString publicKeyBase64() const;
    // Base64 of the 64-byte signature over the bytes.
    QString sign(const QByteArray& message) const;

private:
    QByteArray _secretKey;  // 64 bytes: seed and public key
    QByteArray _publicKey;  // 32 bytes
};

}  // namespace veltvpn::devbackend
