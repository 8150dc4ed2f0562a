#pragma once

// platform
#include "platform/errorcodes.h"

// dump
#include "dump/dumpdrain.h"
#include "dump/dumphost.h"
#include "dump/dumpline.h"
#include "dump/literaldump.h"
#include "dump/tests/plainpane.h"

// Qt
#include <QByteArray>
#include <QByteArrayView>
#include <QRandomGenerator>
#include <QString>

// std
#include <algorithm>
#include <vector>

namespace qv::test
{

// The seeds a random test runs: defaultCount of them from 0, or as many as the variable countName says from
// the seed firstName says, so that a failing seed can be run again alone.
struct SeedRange {
    quint32 first = 0;
    quint32 end = 0;
};

inline SeedRange seedRange(const char* countName, const char* firstName, int defaultCount)
{
    const int asked = qEnvironmentVariableIntValue(countName);
    const auto first = static_cast<quint32>(qEnvironmentVariableIntValue(firstName));
    return {first, first + static_cast<quint32>(asked > 0 ? asked : defaultCount)};
}

// What a yield lets happen, decided before the run so that the literal and the fast run see the same.
struct YieldAction {
    enum Kind { Nothing, Arrive, Nested, Clear, Type, Click, TimerFires, Close } kind = Nothing;
    int count = 0;    // bytes that arrive (Arrive, Nested)
    qint64 where = 0; // caret for Click, any value (taken modulo the length plus a margin)
    QString text;     // typed text
};

// A random scenario: a starting pane, then receive events with bursts of bytes, user actions between them,
// actions during yields and failures of the component.
struct Scenario {
    struct Setup {
        enum Kind { Dump, UserText, Click, Clear, DumpColumn, MoveCaret } kind = Dump;
        QByteArray bytes;
        QString text;
        qint64 where = 0;
        qint64 length = 0;
        int dumpColumn = 0;
    };
    struct Event {
        QByteArray burst;
        qsizetype failAt = -1; // byte index at which the component fails
        bool failOnCount = false;
        int failCode = 0;
        std::vector<Setup> before; // user actions before the event
    };
    std::vector<Setup> setup;
    std::vector<Event> events;
    std::vector<YieldAction> yields;
    QByteArray extra; // bytes that arrive during yields, consumed in order
    quint32 seed = 0;

    static QString randomText(QRandomGenerator& rng, int maxLength)
    {
        static const QString pieces[] = {QStringLiteral("a"),    QStringLiteral(" "),
                                         QStringLiteral("\r\n"), QStringLiteral("7F"),
                                         QStringLiteral("\n"),   QStringLiteral("\r"),
                                         QStringLiteral("한글"), QStringLiteral("."),
                                         QStringLiteral("Zz9"),  QString::fromUtf8("\xF0\x9F\x98\x80")};
        QString out;
        const int n = rng.bounded(maxLength + 1);
        while (out.size() < n)
            out += pieces[rng.bounded(int(std::size(pieces)))];
        return out;
    }

    static QByteArray randomBytes(QRandomGenerator& rng, int n)
    {
        QByteArray out(n, Qt::Uninitialized);
        for (char& c : out)
            c = static_cast<char>(rng.bounded(256));
        return out;
    }

    static Setup randomSetup(QRandomGenerator& rng, bool atStart)
    {
        Setup s;
        const int pick = rng.bounded(atStart ? 12 : 9);
        if (pick < 4) {
            s.kind = Setup::Dump;
            s.bytes = randomBytes(rng, rng.bounded(4) == 0 ? rng.bounded(400) : rng.bounded(40));
        } else if (pick < 6) {
            s.kind = Setup::Click;
            s.where = rng.bounded(100000);
        } else if (pick == 6) {
            s.kind = Setup::UserText;
            s.text = randomText(rng, 90);
        } else if (pick == 7) {
            s.kind = Setup::MoveCaret;
            s.where = rng.bounded(100000);
            s.length = rng.bounded(5);
        } else if (pick == 8) {
            s.kind = Setup::Clear;
        } else {
            s.kind = Setup::DumpColumn;
            s.dumpColumn = rng.bounded(4) == 0 ? rng.bounded(-40, 200) : rng.bounded(-3, 50);
        }
        return s;
    }

    static Scenario random(quint32 seed, int maxBurst)
    {
        QRandomGenerator rng(seed);
        Scenario sc;
        sc.seed = seed;
        const int setups = rng.bounded(5);
        for (int i = 0; i < setups; ++i)
            sc.setup.push_back(randomSetup(rng, true));
        const int events = 1 + rng.bounded(5);
        for (int i = 0; i < events; ++i) {
            Event e;
            const int size = rng.bounded(3) == 0 ? rng.bounded(maxBurst + 1) : rng.bounded(maxBurst / 4 + 1);
            e.burst = randomBytes(rng, size);
            if (rng.bounded(10) == 0) {
                e.failAt = rng.bounded(int(e.burst.size()) + 1);
                e.failOnCount = rng.bounded(2) == 0;
                static const int codes[] = {err::ReadFailed, err::DeviceUnavailable, err::InvalidCall};
                e.failCode = codes[rng.bounded(3)];
            }
            const int before = i == 0 ? 0 : rng.bounded(3);
            for (int k = 0; k < before; ++k)
                e.before.push_back(randomSetup(rng, false));
            sc.events.push_back(std::move(e));
        }
        for (int i = 0; i < 512; ++i) {
            YieldAction a;
            const int pick = rng.bounded(100);
            if (pick < 62) {
                a.kind = YieldAction::Nothing;
            } else if (pick < 74) {
                a.kind = YieldAction::Arrive;
                a.count = rng.bounded(1, 200);
            } else if (pick < 80) {
                a.kind = YieldAction::Nested;
                a.count = rng.bounded(0, 300);
            } else if (pick < 84) {
                a.kind = YieldAction::Clear;
            } else if (pick < 88) {
                a.kind = YieldAction::Type;
                a.text = randomText(rng, 12);
            } else if (pick < 95) {
                a.kind = YieldAction::Click;
                a.where = rng.bounded(100000);
            } else if (pick < 99) {
                a.kind = YieldAction::TimerFires;
            } else {
                a.kind = YieldAction::Close;
            }
            sc.yields.push_back(std::move(a));
        }
        sc.extra = randomBytes(rng, 20000);
        return sc;
    }
};

// A pane as a side of a scenario. A click does what the marker could leave behind: a line underlined and a
// cell coloured (or, past the end, the insertion format), and a selection.
template <class Pane> struct PaneSide {
    Pane p;
    std::int16_t column = 0;
    Pane& pane() { return p; }
    std::int16_t& dumpColumn() { return column; }
    void clear() { p.setText(QString()); }
    void click(qint64 position)
    {
        p.setSelStart(position - position % 77);
        p.setSelLength(75);
        p.setSelUnderline(true);
        p.setSelStart(position);
        p.setSelLength(1);
        p.setSelColor(DumpLine::consoleRgb(DumpLine::kMarkColour));
        p.setSelStart(position);
        p.setSelLength(position % 3);
    }
};

using PlainSide = PaneSide<PlainPane>;

// What the surroundings saw at a yield (yield -1: the end of an event).
struct ScenarioMark {
    int yield = 0;
    qint64 length = 0;
    qint64 caret = 0;
    int bar = 0;
    bool armed = false;
    int dumpColumn = 0;
    friend bool operator==(const ScenarioMark&, const ScenarioMark&) = default;
};

// How the receive path is handed the waiting bytes: one at a time (the buffer's default), or in runs of
// random lengths lent in place, as the serial component lends its blocks.
enum class Lending { OneByOne, Runs };

// Runs a scenario on one pane, either byte by byte or through the receive path, and records what the
// surroundings saw. Side: Pane& pane(), std::int16_t& dumpColumn(), void click(qint64 position) and
// void clear().
template <class Side> class ScenarioRun : public ReceiveBuffer, public DumpHost
{
public:
    using Mark = ScenarioMark;

    ScenarioRun(const Scenario& scenario, Side& side, bool fast, Lending lending = Lending::OneByOne)
        : sc_(scenario), side_(side), fast_(fast), lending_(lending), runLengths_(scenario.seed)
    {
    }

    int bar = 0;
    bool armed = false; // since the last mark
    int abortCode = 0;
    bool closed = false;
    std::vector<Mark> marks;

    void setup(const Scenario::Setup& s)
    {
        auto& pane = side_.pane();
        switch (s.kind) {
        case Scenario::Setup::Dump: {
            // Laid out by the literal algorithm on both runs alike.
            QByteArray saved = bytes_;
            qsizetype savedNext = next_;
            bytes_ = s.bytes;
            next_ = 0;
            quiet_ = true;
            LiteralDump::receive(pane, side_.dumpColumn(), *this, *this);
            quiet_ = false;
            bytes_ = saved;
            next_ = savedNext;
            break;
        }
        case Scenario::Setup::UserText:
            pane.setSelText(s.text);
            break;
        case Scenario::Setup::Click:
            side_.click(pane.textLength() == 0 ? 0 : s.where % (pane.textLength() + 3));
            break;
        case Scenario::Setup::Clear:
            side_.clear();
            break;
        case Scenario::Setup::DumpColumn:
            side_.dumpColumn() = static_cast<std::int16_t>(s.dumpColumn);
            break;
        case Scenario::Setup::MoveCaret:
            pane.setSelStart(pane.textLength() == 0 ? 0 : s.where % (pane.textLength() + 3));
            pane.setSelLength(s.length);
            break;
        }
    }

    // Returns false once the window is gone.
    bool event(const Scenario::Event& e)
    {
        for (const auto& s : e.before)
            setup(s);
        bytes_.append(e.burst);
        failAt_ = e.failAt < 0 ? -1 : next_ + e.failAt;
        failOnCount_ = e.failOnCount;
        failCode_ = e.failCode;
        receive();
        failAt_ = -1;
        record(-1);
        return !closed;
    }

    void run()
    {
        for (const auto& s : sc_.setup)
            setup(s);
        for (const auto& e : sc_.events) {
            if (!event(e))
                break;
        }
    }

    int inBufferCount(int* count) override
    {
        if (!quiet_ && failOnCount_ && next_ == failAt_)
            return failCode_;
        *count = static_cast<int>(bytes_.size() - next_);
        return err::Ok;
    }
    int input(std::uint8_t* byte) override
    {
        if (!quiet_ && !failOnCount_ && next_ == failAt_)
            return failCode_;
        *byte = static_cast<std::uint8_t>(bytes_.at(next_++));
        return err::Ok;
    }
    // The same bytes and failures as inBufferCount and input give, a run at a time: a run ends before the
    // byte at which the component fails.
    int receivedRun(QByteArrayView* run) override
    {
        if (lending_ == Lending::OneByOne)
            return ReceiveBuffer::receivedRun(run);
        *run = {};
        const bool failing = !quiet_ && failAt_ >= next_;
        if (failing && next_ == failAt_ && (failOnCount_ || next_ < bytes_.size()))
            return failCode_;
        const qsizetype end = failing ? std::min(failAt_, bytes_.size()) : bytes_.size();
        if (end == next_)
            return err::Ok;
        // A quarter of the runs hold all that waits; the others end anywhere, down to one byte.
        const qsizetype whole = end - next_;
        const qsizetype n =
            runLengths_.bounded(4) == 0 ? whole : std::min<qsizetype>(whole, runLengths_.bounded(1, 300));
        *run = QByteArrayView(bytes_).sliced(next_, n);
        return err::Ok;
    }
    void takeReceived(qsizetype n) override
    {
        if (lending_ == Lending::Runs)
            next_ += n;
    }
    void yieldToEventLoop() override
    {
        if (quiet_)
            return;
        const int index = yields_++;
        const YieldAction& a = sc_.yields[static_cast<std::size_t>(index) % sc_.yields.size()];
        record(index);
        auto& pane = side_.pane();
        switch (a.kind) {
        case YieldAction::Nothing:
            break;
        case YieldAction::Arrive:
            arrive(a.count);
            break;
        case YieldAction::Nested:
            arrive(a.count);
            receive();
            break;
        case YieldAction::Clear:
            side_.clear();
            break;
        case YieldAction::Type:
            pane.setSelText(a.text);
            break;
        case YieldAction::Click:
            side_.click(pane.textLength() == 0 ? 0 : a.where % (pane.textLength() + 3));
            break;
        case YieldAction::TimerFires:
            bar = 0;
            break;
        case YieldAction::Close:
            closed = true;
            break;
        }
    }
    bool unloaded() const override { return closed; }
    void abortOnTransferError(int code) override
    {
        abortCode = code;
        closed = true;
    }
    void armBarTimer() override { armed = true; }
    int barValue() const override { return bar; }
    void setBarValue(int value) override { bar = value; }

    [[nodiscard]] int yields() const { return yields_; }

private:
    // Bytes arriving in yields are bounded: yields that bring more than the loop takes between them would
    // make an endless stream.
    void arrive(int count)
    {
        for (int i = 0; i < count && extraNext_ < kMostArriving; ++i)
            bytes_.append(sc_.extra.at(extraNext_++ % sc_.extra.size()));
    }
    static constexpr qsizetype kMostArriving = 30000;
    void receive()
    {
        if (fast_)
            DumpDrain::receive(side_.pane(), side_.dumpColumn(), *this, *this);
        else
            LiteralDump::receive(side_.pane(), side_.dumpColumn(), *this, *this);
    }
    void record(int yield)
    {
        auto& pane = side_.pane();
        marks.push_back(Mark{yield, pane.textLength(), pane.selStart(), bar, armed, side_.dumpColumn()});
        armed = false;
    }

    const Scenario& sc_;
    Side& side_;
    bool fast_;
    Lending lending_;
    QRandomGenerator runLengths_;
    QByteArray bytes_;
    qsizetype next_ = 0;
    qsizetype failAt_ = -1;
    bool failOnCount_ = false;
    int failCode_ = 0;
    bool quiet_ = false;
    int yields_ = 0;
    qsizetype extraNext_ = 0;
};

} // namespace qv::test
