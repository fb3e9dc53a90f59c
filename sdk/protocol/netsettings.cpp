#include "netsettings.h"

#include <QMessageAuthenticationCode>

namespace orvadex::proto {

// Keyed with the device's PBKDF2 password verifier (see PROTOCOL.md), not the password itself.
QByteArray netSettingsProof(const QByteArray &verifier, const QByteArray &challenge, const QByteArray &request)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, verifier);
    mac.addData(challenge);
    mac.addData(request);
    return mac.result();
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace orvadex::proto
