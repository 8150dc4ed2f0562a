#pragma once

// Qt
#include <QByteArray>
#include <QString>

class QCommandLineParser;

namespace qv::printer
{

// --http [ADDR:]PORT and --http-token FILE: whether the printers have a web page, where, and the token its
// changes need.
class WebOptions
{
public:
    // The most of the token file that is read: a token is one short line.
    static constexpr qint64 MaxTokenFileBytes = 4096;

    static void addTo(QCommandLineParser& parser);
    // False with `error` set for a mistake on the command line; `out` is the out folder given (the page shows
    // the receipts written there).
    bool read(const QCommandLineParser& parser, const QString& out, QString* error);

    // Empty: no page.
    [[nodiscard]] const QString& address() const { return address_; }
    [[nodiscard]] const QByteArray& token() const { return token_; }

private:
    QString address_;
    QByteArray token_;
};

} // namespace qv::printer
