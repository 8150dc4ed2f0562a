// Input: a description of a starting pane, receive events with their bursts and failures, and what happens
// in the yields, read byte by byte (missing bytes read as 0). The receive path on the dump pane's content and
// the byte-by-byte algorithm on the plain reference pane run the same description; any difference aborts.
// The receive path runs it twice: handed the waiting bytes one at a time, and in runs lent in place.
// dump
#include "dump/dumptext.h"
#include "dump/tests/dumpscenario.h"
#include "dump/tests/plainpane.h"

// std
#include <cstdio>
#include <cstdlib>

using namespace qv;
using namespace qv::test;

namespace
{

// Hands out the input front to back through one position, pos_, which no method moves past size_.
// So any input, even an empty one, describes a whole scenario. The order in which setup() and
// scenario() call it decides what each byte means, so changing that order gives saved inputs
// another meaning.
class Reader
{
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }
    int wide() { return next() | (next() << 8); }
    QByteArray take(std::size_t n)
    {
        // pos_ is at most size_, so the subtraction cannot wrap. A request past the end gives a
        // shorter or empty array, not one filled up with zeros.
        n = std::min(n, size_ - pos_);
        QByteArray out(reinterpret_cast<const char*>(data_ + pos_), static_cast<qsizetype>(n));
        pos_ += n;
        return out;
    }
    // n counts pieces, one input byte each, not UTF-16 units: bytes 6 and 2 give a surrogate pair
    // and a CR LF, four units. Past the end, the zeros of next() add "a".
    QString text(int n)
    {
        static const QString pieces[] = {QStringLiteral("a"),
                                         QStringLiteral(" "),
                                         QStringLiteral("\r\n"),
                                         QStringLiteral("\n"),
                                         QStringLiteral("\r"),
                                         QStringLiteral("한"),
                                         QString::fromUtf8("\xF0\x9F\x98\x80"),
                                         QStringLiteral("0F")};
        QString out;
        for (int i = 0; i < n; ++i)
            out += pieces[next() % std::size(pieces)];
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

Scenario::Setup setup(Reader& r)
{
    Scenario::Setup s;
    switch (r.next() % 6) {
    case 0:
        s.kind = Scenario::Setup::Dump;
        s.bytes = r.take(r.next());
        break;
    case 1:
        s.kind = Scenario::Setup::UserText;
        s.text = r.text(r.next() % 40);
        break;
    case 2:
        s.kind = Scenario::Setup::Click;
        s.where = r.wide();
        break;
    case 3:
        s.kind = Scenario::Setup::Clear;
        break;
    case 4:
        s.kind = Scenario::Setup::DumpColumn;
        // Values from 32768 up become negative columns: 65535 gives -1.
        s.dumpColumn = static_cast<std::int16_t>(r.wide());
        break;
    default:
        s.kind = Scenario::Setup::MoveCaret;
        s.where = r.wide();
        s.length = r.next() % 6;
        break;
    }
    return s;
}

Scenario scenario(Reader& r)
{
    Scenario sc;
    for (int i = r.next() % 5; i > 0; --i)
        sc.setup.push_back(setup(r));
    for (int i = 0; i < 16; ++i) {
        YieldAction a;
        const int kind = r.next() % 12;
        // Values 8 to 11 fold into Nothing, while 0 to 7 are cast as they stand, so reordering
        // YieldAction::Kind changes what saved inputs do.
        a.kind = kind >= 8 ? YieldAction::Nothing : static_cast<YieldAction::Kind>(kind);
        a.count = r.next();
        a.where = r.wide();
        if (a.kind == YieldAction::Type)
            a.text = r.text(r.next() % 8);
        sc.yields.push_back(std::move(a));
    }
    const int events = 1 + r.next() % 4;
    for (int i = 0; i < events; ++i) {
        Scenario::Event e;
        // The first event reads no byte here, since i > 0 is tested first; its preparation is in
        // sc.setup.
        if (i > 0 && r.next() % 2 == 0)
            e.before.push_back(setup(r));
        const std::uint8_t fail = r.next();
        // One value in eight brings a failure, and bit 4 of the same byte sets failOnCount: 0x08
        // leaves it false, 0x10 makes it true. An exhausted input reads 0 and so gets a failure at
        // 0 with an empty burst.
        if (fail % 8 == 0) {
            e.failAt = r.wide() % 2048;
            e.failOnCount = fail & 0x10;
            e.failCode = 8020;
        }
        e.burst = r.take(static_cast<std::size_t>(r.wide() % 4096));
        sc.events.push_back(std::move(e));
    }
    // Takes what the events left, up to 4096 bytes; the fallback below keeps it from being empty.
    sc.extra = r.take(4096);
    if (sc.extra.isEmpty())
        sc.extra = QByteArray(1, '\x41');
    return sc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader reader(data, size);
    const Scenario sc = scenario(reader);
    // The reference runs once and both lendings are held against its result. Each lending gets a
    // new side and a new run, so nothing carries over from the first to the second.
    PlainSide literalSide;
    ScenarioRun<PlainSide> literal(sc, literalSide, false);
    literal.run();
    for (const Lending lending : {Lending::OneByOne, Lending::Runs}) {
        PaneSide<DumpText> fastSide;
        ScenarioRun<PaneSide<DumpText>> fast(sc, fastSide, true, lending);
        fast.run();
        const QString diff = PlainPane::difference(literalSide.p, PlainPane::of(fastSide.p));
        if (!diff.isEmpty()) {
            std::fprintf(stderr, "pane differs: %s\n", qPrintable(diff));
            std::abort();
        }
        if (literal.marks != fast.marks || literalSide.column != fastSide.column || literal.bar != fast.bar ||
            literal.abortCode != fast.abortCode || literal.closed != fast.closed) {
            std::fprintf(stderr, "yields, dumpColumn, bar or the end differ\n");
            std::abort();
        }
    }
    return 0;
}
