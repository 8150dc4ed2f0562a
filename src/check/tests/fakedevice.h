#pragma once

// check
#include "check/checkdevice.h"

// platform
#include "platform/errorcodes.h"

// Qt
#include <QByteArray>
#include <QStringList>
#include <QTimer>

// std
#include <memory>
#include <vector>

namespace qv::check::test
{

// A device that answers by rules: "100401=12" answers 12 to the write 10 04 01, "100401=12@300" after
// 300 ms; "open=55" sends 55 as soon as it is open (a stray byte); a reply "!" is the device going away
// instead ("01=!@50": 50 ms after the write 01 every take fails); a reply "41*65536/128" is a flood, 128
// reads of 65,536 bytes 41 one after the other; "open!" refuses to open, "write!"
// refuses every write. Rules are separated by ';'. What it was given lands in a record the test keeps, which
// outlives the device (the runner drops its ports at the end of a file).
class FakeDevice : public CheckDevice
{
    Q_OBJECT
public:
    struct Record {
        QByteArray written;
        QString settings;
        int handshaking = -1;
        bool closed = false;
    };

    FakeDevice(QString name, const QString& rules, std::shared_ptr<Record> record)
        : name_(std::move(name)), record_(std::move(record))
    {
        for (const QString& rule : rules.split(u';', Qt::SkipEmptyParts)) {
            if (rule == u"open!") {
                openFails_ = true;
            } else if (rule == u"write!") {
                writeFails_ = true;
            } else {
                const QStringList sides = rule.split(u'=');
                const QStringList reply = sides.value(1).split(u'@');
                const QStringList flood = reply[0].split(u'*');
                const QStringList reads = flood.value(1).split(u'/');
                rules_.push_back(
                    {sides[0] == u"open" ? QByteArray() : QByteArray::fromHex(sides[0].toLatin1()),
                     QByteArray::fromHex(flood[0].toLatin1()), reply.value(1).toInt(), sides[0] == u"open",
                     reply[0] == u"!", flood.size() > 1 ? reads.value(0).toInt() : 1,
                     flood.size() > 1 ? reads.value(1).toInt() : 1});
            }
        }
    }

    int open(const QString& settings, int handshaking) override
    {
        record_->settings = settings;
        record_->handshaking = handshaking;
        if (openFails_) {
            failure_ = name_ + QStringLiteral(" (/dev/fake): no such device");
            return err::FileNotFound;
        }
        for (const Rule& rule : rules_)
            if (rule.atOpen)
                answer(rule);
        return err::Ok;
    }
    int setLine(const QString& settings, int handshaking) override
    {
        record_->settings = settings;
        record_->handshaking = handshaking;
        return err::Ok;
    }
    int write(const QByteArray& bytes) override
    {
        if (writeFails_) {
            failure_ = name_ + QStringLiteral(" (/dev/fake): input/output error");
            return err::DeviceIo;
        }
        record_->written += bytes;
        for (const Rule& rule : rules_)
            if (!rule.atOpen && rule.when == bytes)
                answer(rule);
        return err::Ok;
    }
    int take(QByteArray* bytes) override
    {
        if (gone_) {
            failure_ = name_ + QStringLiteral(" (/dev/fake): the device stopped answering");
            return err::ReadFailed;
        }
        *bytes = inbox_;
        inbox_.clear();
        return err::Ok;
    }
    int close() override
    {
        record_->closed = true;
        return err::Ok;
    }
    QString failure() const override { return failure_; }

private:
    struct Rule {
        QByteArray when;
        QByteArray reply;
        int delayMs = 0;
        bool atOpen = false;
        bool goes = false;
        int repeat = 1; // the reply's bytes this many times in each read
        int reads = 1;
    };

    // As a line delivers it: later, on the event loop, never inside the write.
    void answer(const Rule& rule)
    {
        const QByteArray reply = rule.reply;
        const bool goes = rule.goes;
        const int repeat = rule.repeat;
        for (int n = 0; n < rule.reads; ++n)
            QTimer::singleShot(rule.delayMs, this, [this, reply, goes, repeat] {
                gone_ = gone_ || goes;
                inbox_ += reply.repeated(repeat);
                emit received();
            });
    }

    QString name_;
    std::vector<Rule> rules_;
    bool openFails_ = false;
    bool writeFails_ = false;
    bool gone_ = false;
    std::shared_ptr<Record> record_;
    QByteArray inbox_;
    QString failure_;
};

} // namespace qv::check::test
