#include "platform/comm/porttarget.h"

// Qt
#include <QFile>
#include <QRegularExpression>

// std
#include <climits>

// system
#include <arpa/inet.h>

namespace qv
{

namespace
{

const QString kTcpScheme = QStringLiteral("tcp://");

bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// A host name as DNS allows it: labels of letters, digits and hyphens, joined by dots.
bool isHostName(const QString& host)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-"
                                                        "Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    return host.size() <= 253 && name.match(host).hasMatch();
}

// A name whose last label is all digits is no host name (no top-level domain is numeric): it is meant as an
// IPv4 address, and must be one, or the resolver reads "999.1.1.1" as some other address or as a name.
bool looksNumeric(const QString& host)
{
    static const QRegularExpression digits(QStringLiteral("(^|\\.)[0-9]+\\.?$"));
    return digits.match(host).hasMatch();
}

} // namespace

PortTarget PortTarget::invalid(const QString& why)
{
    PortTarget target;
    target.error_ = why;
    return target;
}

PortTarget PortTarget::device(const QString& path)
{
    PortTarget target;
    target.kind_ = Kind::Device;
    target.path_ = path;
    return target;
}

PortTarget PortTarget::parse(const QString& text)
{
    if (text.isEmpty())
        return invalid(QStringLiteral("empty target"));
    if (hasControlCharacter(text))
        return invalid(QStringLiteral("a control character (a line break?) in the target"));
    if (text.startsWith(kTcpScheme, Qt::CaseInsensitive))
        return parseTcp(text.mid(kTcpScheme.size()));
    // Another scheme is a mistake rather than a file name: say so instead of opening a file "udp:".
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (scheme.match(text).hasMatch())
        return invalid(QStringLiteral("unknown scheme (only tcp://HOST:PORT or a device path)"));
    if (text.trimmed() != text)
        return invalid(QStringLiteral("blanks around the path"));
    // The system refuses such a path at the open; refused here, the mistake is named where it was made.
    if (const qsizetype bytes = QFile::encodeName(text).size(); bytes >= PATH_MAX)
        return invalid(QStringLiteral("a path of %1 bytes, longer than the system allows (%2)")
                           .arg(bytes)
                           .arg(PATH_MAX - 1));
    return device(text);
}

PortTarget PortTarget::parseTcp(const QString& rest)
{
    QString host;
    QString portText;
    bool portGiven = false;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return invalid(QStringLiteral("an IPv6 address without its closing ]"));
        host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':')))
                return invalid(QStringLiteral("text after the IPv6 address that is not :PORT"));
            portGiven = true;
            portText = after.mid(1);
        }
        in6_addr address{};
        if (host.isEmpty() || ::inet_pton(AF_INET6, host.toLatin1().constData(), &address) != 1)
            return invalid(QStringLiteral("\"%1\" is not an IPv6 address").arg(host));
    } else {
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        host = colon < 0 ? rest : rest.left(colon);
        if (colon >= 0) {
            portGiven = true;
            portText = rest.mid(colon + 1);
            if (portText.contains(QLatin1Char(':')))
                return invalid(QStringLiteral("an IPv6 address needs brackets: tcp://[ADDRESS]:PORT"));
        }
        if (host.isEmpty())
            return invalid(QStringLiteral("no host (tcp://HOST:PORT)"));
        if (!isHostName(host))
            return invalid(QStringLiteral("\"%1\" is not a host name or address").arg(host));
        in_addr address{};
        if (looksNumeric(host) && ::inet_pton(AF_INET, host.toLatin1().constData(), &address) != 1)
            return invalid(QStringLiteral("\"%1\" is not an IPv4 address").arg(host));
    }
    quint16 port = kDefaultTcpPort;
    if (portGiven) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
        if (portText.isEmpty())
            return invalid(QStringLiteral("no port number after the colon"));
        if (!digits.match(portText).hasMatch())
            return invalid(QStringLiteral("port \"%1\" is not a number").arg(portText));
        const int value = portText.toInt();
        if (value < 1 || value > 65535)
            return invalid(QStringLiteral("port %1 is out of range (1 to 65535)").arg(value));
        port = quint16(value);
    }
    PortTarget target;
    target.kind_ = Kind::Tcp;
    target.host_ = host;
    target.port_ = port;
    return target;
}

QString PortTarget::text() const
{
    switch (kind_) {
    case Kind::Device:
        return path_;
    case Kind::Tcp: {
        const QString host =
            host_.contains(QLatin1Char(':')) ? QLatin1Char('[') + host_ + QLatin1Char(']') : host_;
        return kTcpScheme + host + QLatin1Char(':') + QString::number(port_);
    }
    case Kind::Invalid:
        break;
    }
    return {};
}

} // namespace qv
