#pragma once

// Qt
#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace qv::printer
{

// Which requests the printer's web server takes, decided from the request alone. A request that changes
// the printer is refused when it comes from another site's page: its Origin must name the address the
// server listens on (not the Host the request claims, which a rebinding page sets as it likes). With a
// token, such requests also need "Authorization: Bearer TOKEN". No path may step out of the served tree:
// "..", however often it is percent-encoded, or a backslash, never reaches a route.
class RequestGuard
{
public:
    // The server listens on `host`:`port` (an "any" address: every address of the machine).
    RequestGuard(const QHostAddress& host, quint16 port, const QByteArray& token = {});

    // Whether a page of `origin` ("http://127.0.0.1:8080", empty when the request has none, as from curl)
    // may change the printer.
    [[nodiscard]] bool originAllowed(const QByteArray& origin) const;
    // Whether `authorization` (the header's value) carries the token; true when there is no token.
    [[nodiscard]] bool authorized(const QByteArray& authorization) const;
    [[nodiscard]] bool needsToken() const { return !token_.isEmpty(); }
    // Whether the request target (path and query as sent) stays inside the tree.
    [[nodiscard]] static bool pathAllowed(const QByteArray& target);

    // The origins the server's own pages have.
    [[nodiscard]] QStringList origins() const { return origins_; }

private:
    QStringList origins_;
    QByteArray token_;
};

} // namespace qv::printer
