/*
 * Builds the web side of a run: wraps each station in a WebPrinter, hands those to one WebServer
 * and prints the address it got. Receipts flow from a station's callback into its WebPrinter,
 * which publishes to the event hub shared with the server. The page owns the printers and the
 * server, and the server works with plain pointers to the printers, so it has to stop before they
 * go.
 */
#include "printer/web/webpage.h"

// printer
#include "printer/lines/printerline.h"
#include "printer/station/station.h"
#include "printer/station/stderrline.h"
#include "printer/web/weboptions.h"
#include "printer/web/webprinter.h"
#include "printer/web/webserver.h"

// std
#include <cstdio>

namespace qv::printer
{

std::unique_ptr<WebPage> WebPage::open(const WebOptions& options, const std::vector<Station*>& stations,
                                       QString* error)
{
    // The constructor is private, which std::make_unique cannot reach.
    std::unique_ptr<WebPage> page(new WebPage);
    std::vector<WebPrinter*> shown;
    for (Station* station : stations) {
        auto printer =
            std::make_unique<WebPrinter>(station->name(), station->line().path(), station->folder(),
                                         station->host(), page->events_, station->compared());
        WebPrinter* web = printer.get();
        // The callback keeps a plain pointer, so it may be called only while the page that owns
        // this printer lives.
        station->setWritten([web](int number, const Receipt& receipt, const QString& verdict) {
            web->written(number, receipt, verdict);
        });
        shown.push_back(web);
        page->printers_.push_back(std::move(printer));
    }
    page->server_ = std::make_unique<WebServer>(page->events_, shown);
    if (!page->server_->listen(options.address(), options.token(), error))
        return nullptr;
    if (page->server_->listensOnEveryHost())
        stderrLine(QStringLiteral("warning: the web page listens on every address: every host on the network "
                                  "may now toggle faults and print"));
    // After the lines' own: whoever reads the first lines for the lines reads the page's next.
    std::printf("%s\n", qPrintable(page->server_->url()));
    // Standard output to a pipe is buffered in blocks, so without the flush a program waiting for
    // the address would not see it yet.
    std::fflush(stdout);
    return page;
}

WebPage::~WebPage()
{
    // Stopping joins the server's thread, so its loop has ended before the members are destroyed.
    if (server_)
        server_->stop();
}

} // namespace qv::printer
