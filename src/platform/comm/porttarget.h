#pragma once

// Qt
#include <QString>

namespace qv
{

// What stands behind a port name: a device path (a serial device, a printer port, a FIFO or a plain file), or
// a raw TCP socket written as tcp://HOST:PORT, where HOST is a name, an IPv4 address or an [IPv6] address in
// brackets and PORT (1 to 65535) defaults to 9100, the port network printers listen on by convention.
// A plain value: parse() never fails by exception; a text it cannot read gives an invalid target that
// says what is wrong.
class PortTarget
{
public:
    enum class Kind { Invalid, Device, Tcp };
    static constexpr quint16 kDefaultTcpPort = 9100;

    PortTarget() = default;
    [[nodiscard]] static PortTarget parse(const QString& text);
    [[nodiscard]] static PortTarget device(const QString& path);

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] bool isValid() const { return kind_ != Kind::Invalid; }
    [[nodiscard]] bool isTcp() const { return kind_ == Kind::Tcp; }
    // Why the text could not be read (empty for a valid target).
    [[nodiscard]] const QString& error() const { return error_; }
    // The device path; empty for a socket.
    [[nodiscard]] const QString& path() const { return path_; }
    // The host as written, without brackets; empty for a device.
    [[nodiscard]] const QString& host() const { return host_; }
    [[nodiscard]] quint16 port() const { return port_; }
    // The target as the user writes it: the path, or tcp://host:port with the port always given.
    [[nodiscard]] QString text() const;

    friend bool operator==(const PortTarget&, const PortTarget&) = default;

private:
    [[nodiscard]] static PortTarget invalid(const QString& why);
    [[nodiscard]] static PortTarget parseTcp(const QString& rest);

    Kind kind_ = Kind::Invalid;
    QString error_;
    QString path_;
    QString host_;
    quint16 port_ = 0;
};

} // namespace qv
