#pragma once

#include "platform/caninterface.h"

namespace platform {

// CAN adapters through the kernel's SocketCAN. A vendor lists the CAN network
// interfaces whose kernel driver is the vendor's (PEAK: peak_*, pcan;
// Kvaser: kvaser_*; Vector has no kernel driver); virtual "vcan" interfaces are
// listed for every vendor only on request (EVRIN_CAN_VCAN=1), as stand-ins.
// The bit rate is set over rtnetlink when the interface is down and the
// process may configure it; otherwise the interface runs as configured and
// notice() says so.
class SocketCanInterface : public CanInterface
{
public:
    explicit SocketCanInterface(const QString &sysfsNetFolder = QStringLiteral("/sys/class/net"));
    explicit SocketCanInterface(const QString &sysfsNetFolder, bool listVirtual);
    ~SocketCanInterface() override;

    // The vendor of a kernel driver name, 0 when none.
    static int vendorOfDriver(const QString &driver);
    // True when the kernel offers CAN sockets and a vcan interface named `name` is up.
    static bool vcanAvailable(const QString &name);

    bool listChannels(int vendor, QVector<CanChannelInfo> &channels) override;
    bool open(int index, int bitrate) override;
    void close() override;
    WaitResult wait(int timeoutMs) override;
    ReadResult read(CanMessage &message) override;
    void wake() override;
    QString notice() const override { return m_notice; }
    bool supportsVendor(int vendor) const override;
    bool bitrateKept() const override { return m_bitrateKept; }
    int runningBitrate() const override { return m_runningBitrate; }

    // The bit rate an interface runs at, from the kernel; 0 when unknown.
    static int interfaceBitrate(const QString &name);

private:
    bool setBitrate(const QString &name, int bitrate);

    QString m_sysfs;
    bool m_listVirtual = false;
    QVector<QString> m_listed; // interface names of the last listing
    int m_socket = -1;
    int m_wakeFd = -1;
    QString m_notice;
    bool m_bitrateKept = false;
    int m_runningBitrate = 0;
};

} // namespace platform
