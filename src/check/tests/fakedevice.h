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
#include <vector>

namespace qv::check::test
{

// A device that answers by rules: "100401=12" answers 12 to the write 10 04 01, "100401=12@300" after
// 300 ms; "open=55" sends 55 as soon as it is open (a stray byte); "open!" refuses to open, "write!"
// refuses every write. Rules are separated by ';'. What it was given is kept for the test to read.
class FakeDevice : public CheckDevice
{
    Q_OBJECT
public:
    explicit FakeDevice(QString name, const QString& rules) : name_(std::move(name))
    {
        for (const QString& rule : rules.split(u';', Qt::SkipEmptyParts)) {
            if (rule == u"open!") {
                openFails_ = true;
            } else if (rule == u"write!") {
                writeFails_ = true;
            } else {
                const QStringList sides = rule.split(u'=');
                const QStringList reply = sides.value(1).split(u'@');
                rules_.push_back(
                    {sides[0] == u"open" ? QByteArray() : QByteArray::fromHex(sides[0].toLatin1()),
                     QByteArray::fromHex(reply[0].toLatin1()), reply.value(1).toInt(), sides[0] == u"open"});
            }
        }
    }

    int open(const QString& settings, int handshaking) override
    {
        settings_ = settings;
        handshaking_ = handshaking;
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
        settings_ = settings;
        handshaking_ = handshaking;
        return err::Ok;
    }
    int write(const QByteArray& bytes) override
    {
        if (writeFails_) {
            failure_ = name_ + QStringLiteral(" (/dev/fake): input/output error");
            return err::DeviceIo;
        }
        written_ += bytes;
        for (const Rule& rule : rules_)
            if (!rule.atOpen && rule.when == bytes)
                answer(rule);
        return err::Ok;
    }
    int take(QByteArray* bytes) override
    {
        *bytes = inbox_;
        inbox_.clear();
        return err::Ok;
    }
    int close() override
    {
        closed_ = true;
        return err::Ok;
    }
    QString failure() const override { return failure_; }

    [[nodiscard]] const QByteArray& written() const { return written_; }
    [[nodiscard]] const QString& settings() const { return settings_; }
    [[nodiscard]] int handshaking() const { return handshaking_; }
    [[nodiscard]] bool closed() const { return closed_; }

private:
    struct Rule {
        QByteArray when;
        QByteArray reply;
        int delayMs = 0;
        bool atOpen = false;
    };

    // As a line delivers it: later, on the event loop, never inside the write.
    void answer(const Rule& rule)
    {
        const QByteArray reply = rule.reply;
        QTimer::singleShot(rule.delayMs, this, [this, reply] {
            inbox_ += reply;
            emit received();
        });
    }

    QString name_;
    std::vector<Rule> rules_;
    bool openFails_ = false;
    bool writeFails_ = false;
    QByteArray written_;
    QByteArray inbox_;
    QString settings_;
    int handshaking_ = -1;
    bool closed_ = false;
    QString failure_;
};

} // namespace qv::check::test
