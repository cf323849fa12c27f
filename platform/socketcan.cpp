/*
 * Drives CAN adapters through Linux SocketCAN. listChannels scans the sysfs network folder for
 * CAN-type interfaces and filters them by the kernel driver behind each, and open() picks one by
 * its index in that last listing. Before binding a raw CAN socket, open() may set the bit rate
 * over rtnetlink, building nested attributes with addAttribute and endNest and sending them
 * through netlinkRequest, or it may read the running rate back with interfaceBitrate. Reception
 * runs as wait() then read(). wait() polls the socket together with an eventfd that wake() writes
 * to, so another thread can end a blocked wait.
 */
#include "platform/socketcan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <net/if.h>
#include <linux/can.h>
#include <linux/can/netlink.h>
#include <linux/can/raw.h>
#include <linux/if_arp.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace platform {

namespace {

// Reads at most 64 bytes and trims whitespace. An unreadable file gives an empty array, which
// toInt/toUInt turn into 0, so a missing flags file reads as down and a missing type file as not
// CAN.
QByteArray readSmallFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(64).trimmed() : QByteArray();
}

// Appends a route attribute to a netlink message of at most `room` bytes.
rtattr *addAttribute(nlmsghdr *n, std::size_t room, int type, const void *data, std::size_t length)
{
    // Worked size: the three-byte kind "can" gives RTA_LENGTH(3) = 7, padded by RTA_ALIGN to 8,
    // and nlmsg_len grows by that padded size. When the attribute would pass `room` (the callers
    // pass the whole request struct's size), it returns nullptr and leaves the message untouched.
    const std::size_t len = RTA_LENGTH(length);
    if (NLMSG_ALIGN(n->nlmsg_len) + RTA_ALIGN(len) > room)
        return nullptr;
    auto *rta = reinterpret_cast<rtattr *>(reinterpret_cast<char *>(n) + NLMSG_ALIGN(n->nlmsg_len));
    rta->rta_type = std::uint16_t(type);
    rta->rta_len = std::uint16_t(len);
    // A zero length makes a bare 4-byte header, which opens a nest that endNest closes later.
    if (length)
        std::memcpy(RTA_DATA(rta), data, length);
    n->nlmsg_len = std::uint32_t(NLMSG_ALIGN(n->nlmsg_len) + RTA_ALIGN(len));
    return rta;
}

void endNest(nlmsghdr *n, rtattr *nest)
{
    // Closes a nest opened with no data: its length becomes everything from the nest header to the
    // current message end, so it covers every attribute added since. Inner nests must be closed
    // before outer ones.
    nest->rta_len = std::uint16_t(reinterpret_cast<char *>(n) + n->nlmsg_len - reinterpret_cast<char *>(nest));
}

// Sends one request and waits for its acknowledgement.
// The head of a link message about interface index.
template <class Request>
void linkRequest(Request &r, int type, int flags, unsigned index)
{
    // Only the header and the ifinfomsg are filled, and every other field relies on the caller's
    // {} zeroing. nlmsg_len starts at NLMSG_LENGTH(sizeof(ifinfomsg)), 16 + 16 = 32 bytes, so
    // attributes follow right after.
    r.n.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    r.n.nlmsg_type = type;
    r.n.nlmsg_flags = flags;
    r.i.ifi_family = AF_UNSPEC;
    r.i.ifi_index = int(index);
}

// Opens a fresh route socket per request, sends to the kernel (nl_pid 0 in the zeroed address) and
// reads one answer. Success needs an NLMSG_ERROR reply whose error is 0, the kernel's
// acknowledgement of an NLM_F_ACK request. A failed send, a short reply or a negative error gives
// false.
bool netlinkRequest(nlmsghdr *request)
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    sockaddr_nl addr{};
    addr.nl_family = AF_NETLINK;
    bool ok = ::sendto(fd, request, request->nlmsg_len, 0, reinterpret_cast<sockaddr *>(&addr), sizeof addr)
              == ssize_t(request->nlmsg_len);
    if (ok) {
        alignas(nlmsghdr) char answer[1024];
        const ssize_t got = ::recv(fd, answer, sizeof answer, 0);
        ok = false;
        if (got >= ssize_t(NLMSG_LENGTH(sizeof(nlmsgerr)))) {
            auto *h = reinterpret_cast<nlmsghdr *>(answer);
            if (h->nlmsg_type == NLMSG_ERROR)
                ok = reinterpret_cast<nlmsgerr *>(NLMSG_DATA(h))->error == 0;
        }
    }
    ::close(fd);
    return ok;
}

} // namespace

// Virtual interfaces are listed only when EVRIN_CAN_VCAN is exactly "1".
SocketCanInterface::SocketCanInterface(const QString &sysfsNetFolder)
    : SocketCanInterface(sysfsNetFolder, qEnvironmentVariable("EVRIN_CAN_VCAN") == QLatin1String("1"))
{
}

SocketCanInterface::SocketCanInterface(const QString &sysfsNetFolder, bool listVirtual)
    : m_sysfs(sysfsNetFolder)
    , m_listVirtual(listVirtual)
{
    // The counter starts at 0 and is non-blocking, so wait() can drain it without stalling. If
    // eventfd fails, the descriptor stays -1: poll ignores a negative descriptor and wake() does
    // nothing.
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

SocketCanInterface::~SocketCanInterface()
{
    close();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

// Matches by driver-name prefix. Any other name, including the empty one a virtual interface has,
// gives 0.
int SocketCanInterface::vendorOfDriver(const QString &driver)
{
    if (driver.startsWith(QLatin1String("peak_")) || driver == QLatin1String("pcan"))
        return CanVendorPeak;
    if (driver.startsWith(QLatin1String("kvaser_")))
        return CanVendorKvaser;
    return 0;
}

bool SocketCanInterface::vcanAvailable(const QString &name)
{
    // A throwaway raw CAN socket tests that the kernel offers CAN at all before the interface is
    // looked up.
    const int fd = ::socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
    if (fd < 0)
        return false;
    ::close(fd);
    const unsigned index = ::if_nametoindex(name.toLatin1().constData());
    if (index == 0)
        return false;
    // The flags file holds a hex value such as 0x1003; the interface is up when the IFF_UP bit
    // (0x1) is set.
    const bool up = readSmallFile(QStringLiteral("/sys/class/net/%1/flags").arg(name)).toUInt(nullptr, 16) & IFF_UP;
    return up;
}

bool SocketCanInterface::supportsVendor(int vendor) const
{
    return vendor == CanVendorPeak || vendor == CanVendorKvaser || vendor == CanVendorVcan;
}

bool SocketCanInterface::listChannels(int vendor, QVector<CanChannelInfo> &channels)
{
    channels.clear();
    // m_listed is cleared even for an unsupported vendor, so no index from an earlier listing
    // opens anything afterwards.
    m_listed.clear();
    if (!supportsVendor(vendor))
        return false;
    const QStringList names = QDir(m_sysfs).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &name : names) {
        const QString base = m_sysfs + '/' + name;
        if (readSmallFile(base + "/type").toInt() != ARPHRD_CAN)
            continue;
        const QString driverLink = QFileInfo(base + "/device/driver").symLinkTarget();
        const QString driver = driverLink.isEmpty() ? QString() : QFileInfo(driverLink).fileName();
        const bool isVcan = driver.isEmpty();
        // For the vcan vendor, only virtual interfaces are kept. For any other vendor, virtual
        // ones are kept only when m_listVirtual is set, and hardware ones only when vendorOfDriver
        // of their driver matches.
        if (vendor == CanVendorVcan ? !isVcan : isVcan ? !m_listVirtual : vendorOfDriver(driver) != vendor)
            continue;
        channels.append({name, 0, false});
        // m_listed stays index-aligned with `channels`, because open() takes an index into this
        // listing.
        m_listed.append(name);
    }
    return true;
}

bool SocketCanInterface::setBitrate(const QString &name, int bitrate)
{
    // The first request nests IFLA_LINKINFO > IFLA_INFO_KIND "can", IFLA_INFO_DATA >
    // IFLA_CAN_BITTIMING, with only the bitrate set and the other timing fields zero. The second
    // raises IFF_UP, and it is only sent when the first was acknowledged.
    const unsigned index = ::if_nametoindex(name.toLatin1().constData());
    if (index == 0)
        return false;
    struct
    {
        nlmsghdr n;
        ifinfomsg i;
        char room[512];
    } req{};
    linkRequest(req, RTM_NEWLINK, NLM_F_REQUEST | NLM_F_ACK, index);
    rtattr *linkInfo = addAttribute(&req.n, sizeof req, IFLA_LINKINFO, nullptr, 0);
    addAttribute(&req.n, sizeof req, IFLA_INFO_KIND, "can", 3);
    rtattr *data = addAttribute(&req.n, sizeof req, IFLA_INFO_DATA, nullptr, 0);
    can_bittiming timing{};
    timing.bitrate = std::uint32_t(bitrate);
    // If any attribute did not fit, the request is dropped before anything is sent.
    if (!linkInfo || !data || !addAttribute(&req.n, sizeof req, IFLA_CAN_BITTIMING, &timing, sizeof timing))
        return false;
    endNest(&req.n, data);
    endNest(&req.n, linkInfo);
    if (!netlinkRequest(&req.n))
        return false;

    // Then up.
    struct
    {
        nlmsghdr n;
        ifinfomsg i;
    } up{};
    linkRequest(up, RTM_NEWLINK, NLM_F_REQUEST | NLM_F_ACK, index);
    // ifi_change names the bits to change and ifi_flags gives their new value, so only the up bit
    // is touched.
    up.i.ifi_flags = IFF_UP;
    up.i.ifi_change = IFF_UP;
    return netlinkRequest(&up.n);
}

int SocketCanInterface::interfaceBitrate(const QString &name)
{
    const unsigned index = ::if_nametoindex(name.toLatin1().constData());
    if (index == 0)
        return 0;
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return 0;
    struct
    {
        nlmsghdr n;
        ifinfomsg i;
    } req{};
    linkRequest(req, RTM_GETLINK, NLM_F_REQUEST, index);
    sockaddr_nl addr{};
    addr.nl_family = AF_NETLINK;
    int rate = 0;
    // A one-second receive timeout keeps a silent kernel from blocking; on timeout recv fails and
    // the rate stays 0.
    timeval timeout{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::sendto(fd, &req, req.n.nlmsg_len, 0, reinterpret_cast<sockaddr *>(&addr), sizeof addr)
        == ssize_t(req.n.nlmsg_len)) {
        alignas(nlmsghdr) char answer[16384];
        const ssize_t got = ::recv(fd, answer, sizeof answer, 0);
        auto *h = reinterpret_cast<nlmsghdr *>(answer);
        // Only the first message of the answer is examined, and it must be an RTM_NEWLINK.
        if (got > 0 && NLMSG_OK(h, unsigned(got)) && h->nlmsg_type == RTM_NEWLINK) {
            auto *info = static_cast<ifinfomsg *>(NLMSG_DATA(h));
            int left = int(IFLA_PAYLOAD(h));
            // IFLA_LINKINFO > IFLA_INFO_DATA > IFLA_CAN_BITTIMING.
            for (rtattr *a = IFLA_RTA(info); RTA_OK(a, left); a = RTA_NEXT(a, left)) {
                if (a->rta_type != IFLA_LINKINFO)
                    continue;
                int infoLeft = int(RTA_PAYLOAD(a));
                for (rtattr *b = static_cast<rtattr *>(RTA_DATA(a)); RTA_OK(b, infoLeft); b = RTA_NEXT(b, infoLeft)) {
                    if (b->rta_type != IFLA_INFO_DATA)
                        continue;
                    int dataLeft = int(RTA_PAYLOAD(b));
                    for (rtattr *c = static_cast<rtattr *>(RTA_DATA(b)); RTA_OK(c, dataLeft);
                         c = RTA_NEXT(c, dataLeft)) {
                        // A payload shorter than can_bittiming is skipped. If several matched, the
                        // last one's rate would be returned; a virtual interface carries none, so
                        // it gives 0.
                        if (c->rta_type == IFLA_CAN_BITTIMING && RTA_PAYLOAD(c) >= sizeof(can_bittiming)) {
                            can_bittiming timing;
                            std::memcpy(&timing, RTA_DATA(c), sizeof timing);
                            rate = int(timing.bitrate);
                        }
                    }
                }
            }
        }
    }
    ::close(fd);
    return rate;
}

bool SocketCanInterface::open(int index, int bitrate)
{
    // Any open socket is closed and the notice cleared first, so a failed open leaves the object
    // closed.
    close();
    m_notice.clear();
    if (index < 0 || index >= m_listed.size())
        return false;
    const QString name = m_listed[index];
    const QString base = m_sysfs + '/' + name;
    const bool isVcan = QFileInfo(base + "/device/driver").symLinkTarget().isEmpty();
    const bool isUp = readSmallFile(base + "/flags").toUInt(nullptr, 16) & IFF_UP;
    m_bitrateKept = false;
    m_runningBitrate = 0;
    // A rate of 0 or less, or a virtual interface, leaves the interface as it is and
    // m_runningBitrate at 0. Otherwise the rate is only set while the interface is down. If it is
    // already up, or either netlink request fails, the rate is kept and the real one is read from
    // the kernel.
    if (bitrate > 0 && !isVcan) {
        if (isUp || !setBitrate(name, bitrate)) {
            // The bus runs as it was configured: the user is told at what rate.
            m_bitrateKept = true;
            m_runningBitrate = interfaceBitrate(name);
            m_notice = QStringLiteral("%1: bit rate %2 not set, the interface runs as configured").arg(name).arg(bitrate);
        } else {
            m_runningBitrate = bitrate;
        }
    }

    // Non-blocking, so read() returns ReadEmpty instead of stalling once the queue is empty.
    const int fd = ::socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, CAN_RAW);
    if (fd < 0)
        return false;
    sockaddr_can addr{};
    addr.can_family = AF_CAN;
    // The index is looked up again; if the interface vanished since the listing, it is 0 and the
    // open fails.
    addr.can_ifindex = int(::if_nametoindex(name.toLatin1().constData()));
    if (addr.can_ifindex == 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return false;
    }
    m_socket = fd;
    return true;
}

void SocketCanInterface::close()
{
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
}

CanInterface::WaitResult SocketCanInterface::wait(int timeoutMs)
{
    if (m_socket < 0)
        return WaitError;
    // The wake descriptor is checked first, so a wake wins even while frames wait; those frames
    // show up on the next wait.
    pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_socket, POLLIN, 0}};
    const int r = ::poll(fds, 2, timeoutMs);
    if (r < 0)
        return errno == EINTR ? WaitTimeout : WaitError;
    if (fds[0].revents & POLLIN) {
        std::uint64_t v;
        // One read takes the whole counter, so several wake() calls before a wait collapse into
        // one WaitWoken. The loop ends when the non-blocking read fails.
        while (::read(m_wakeFd, &v, sizeof v) > 0) {
        }
        return WaitWoken;
    }
    if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL))
        return WaitError;
    return r == 0 ? WaitTimeout : WaitFrames;
}

CanInterface::ReadResult SocketCanInterface::read(CanMessage &message)
{
    if (m_socket < 0)
        return ReadError;
    can_frame frame{};
    const ssize_t got = ::recv(m_socket, &frame, sizeof frame, MSG_DONTWAIT);
    if (got < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? ReadEmpty : ReadError;
    if (got != ssize_t(sizeof frame))
        return ReadError;
    message = CanMessage();
    // Extended frames keep 29 identifier bits and gain kCanExtendedFlag; standard frames keep 11.
    // Example: can_id 0x80000123 gives 0x123 | kCanExtendedFlag, while 0x123 gives 0x123.
    message.id = (frame.can_id & CAN_EFF_FLAG) ? ((frame.can_id & CAN_EFF_MASK) | kCanExtendedFlag)
                                               : (frame.can_id & CAN_SFF_MASK);
    message.dlc = frame.can_dlc;
    // A remote request frame carries no data, so its bytes stay zero. The copy never exceeds 8
    // bytes, whatever can_dlc says.
    if (!(frame.can_id & CAN_RTR_FLAG))
        std::memcpy(message.data, frame.data, std::min<std::size_t>(frame.can_dlc, 8));
    return ReadFrame;
}

void SocketCanInterface::wake()
{
    if (m_wakeFd >= 0) {
        // Adds 1 to the counter. The result is ignored: a write only fails here when the counter
        // is already full, which itself leaves a wake pending.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t w = ::write(m_wakeFd, &one, sizeof one);
    }
}

} // namespace platform
