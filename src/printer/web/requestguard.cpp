#include "printer/web/requestguard.h"

// Qt
#include <QNetworkInterface>
#include <QUrl>

namespace qv::printer
{
namespace
{

QString originOf(const QHostAddress& address, quint16 port)
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                             : address.toString();
    return QStringLiteral("http://%1:%2").arg(host).arg(port);
}

} // namespace

RequestGuard::RequestGuard(const QHostAddress& host, quint16 port, const QByteArray& token) : token_(token)
{
    QList<QHostAddress> addresses;
    if (host == QHostAddress::AnyIPv4 || host == QHostAddress::AnyIPv6 || host == QHostAddress::Any)
        addresses = QNetworkInterface::allAddresses();
    else
        addresses << host;
    for (const QHostAddress& address : addresses) {
        QHostAddress plain = address;
        plain.setScopeId(QString());
        origins_ << originOf(plain, port);
        // "localhost" names the loopback on every machine: no other site can have a page there.
        if (plain.isLoopback())
            origins_ << QStringLiteral("http://localhost:%1").arg(port);
    }
    origins_.removeDuplicates();
}

bool RequestGuard::originAllowed(const QByteArray& origin) const
{
    // A request without an Origin comes from no web page (curl, a CI job); a browser sends one with every
    // request that changes something. "null" is an opaque origin (a sandboxed page, a file): never ours.
    if (origin.isEmpty())
        return true;
    return origins_.contains(QString::fromLatin1(origin).toLower());
}

bool RequestGuard::authorized(const QByteArray& authorization) const
{
    if (token_.isEmpty())
        return true;
    const QByteArray expected = QByteArrayLiteral("Bearer ") + token_;
    // Compared in time that does not depend on where the first difference is.
    if (authorization.size() != expected.size())
        return false;
    unsigned char differ = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        differ |= static_cast<unsigned char>(authorization[i] ^ expected[i]);
    return differ == 0;
}

bool RequestGuard::pathAllowed(const QByteArray& target)
{
    QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    // Decoded until nothing changes: %252e%252e is ".." too, after two decodings. A path still changing
    // after a few rounds is no path of ours.
    for (int round = 0;; ++round) {
        const QByteArray decoded = QByteArray::fromPercentEncoding(path);
        if (decoded == path)
            break;
        if (round == 8)
            return false;
        path = decoded;
    }
    if (path.contains('\\') || path.contains('\0'))
        return false;
    for (const QByteArray& segment : path.split('/'))
        if (segment == "..")
            return false;
    return true;
}

} // namespace qv::printer
