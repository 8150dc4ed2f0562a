#pragma once

// printer
#include "printer/web/eventhub.h"

// Qt
#include <QObject>

// std
#include <memory>
#include <vector>

namespace qv::printer
{

class Station;
class WebOptions;
class WebPrinter;
class WebServer;

// The web page of a run: a WebPrinter for each station, the events they publish, and the server. Made once
// the stations have started; the server stops first when it goes, so that no request reaches a printer
// that is going away.
class WebPage : public QObject
{
    Q_OBJECT
public:
    // Listens as the options say and prints the page's address on standard output (a warning on standard
    // error when every host may reach it); null with `error` set when it cannot listen.
    [[nodiscard]] static std::unique_ptr<WebPage> open(const WebOptions& options,
                                                       const std::vector<Station*>& stations, QString* error);
    ~WebPage() override;

private:
    WebPage() = default;

    EventHub events_;
    std::vector<std::unique_ptr<WebPrinter>> printers_;
    std::unique_ptr<WebServer> server_;
};

} // namespace qv::printer
