/*
 * Simulates a logger module on the master side of a pseudo-terminal. The constructor sets both
 * ends to raw mode and starts a thread that polls the master and a stop pipe. Each byte read
 * passes through onByte, which records it and assembles STX-led frames whose length depends on the
 * second byte. A complete frame goes to answer, which reads or writes a flat 8192-byte memory and
 * sends most replies through reply, where the current Script can silence, NAK or corrupt them. One
 * mutex guards all state shared with the test thread, and the condition variable wakes the waiting
 * methods whenever a byte is handled.
 */
#include "simmodule.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr uint8_t STX = 0x02;
constexpr uint8_t ACK = 0x06;
constexpr uint8_t NAK = 0x15;

// Checksum of bytes [from, to) as an 8-bit sum that wraps. For example, 0xF0 and 0x20 give 0x10.
// Frames and answers sum every byte after their first.
uint8_t sumOf(const QByteArray &bytes, int from, int to)
{
    uint8_t s = 0;
    for (int i = from; i < to; ++i)
        s = uint8_t(s + uint8_t(bytes[i]));
    return s;
}
} // namespace

// On any failure, the descriptors stay -1, ok() is false and no thread starts.
SimModule::SimModule()
{
    char name[128] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    // No echo and no line editing, whoever opens the slave first.
    termios t;
    // Both ends are made raw, so neither side echoes or edits what the other sends.
    tcgetattr(m_slave, &t);
    cfmakeraw(&t);
    tcsetattr(m_slave, TCSANOW, &t);
    tcgetattr(m_master, &t);
    cfmakeraw(&t);
    tcsetattr(m_master, TCSANOW, &t);
    // The stop pipe must exist before the thread starts, because run polls its read end.
    if (pipe(m_stop) != 0) {
        close(m_master);
        close(m_slave);
        m_master = m_slave = -1;
        return;
    }
    // The thread starts last, once every descriptor it uses is valid.
    m_thread = std::thread([this] { run(); });
}

// The thread is stopped before the master closes, so it never polls a closed descriptor. The slave
// stays open, so the host sees only its far end vanish.
void SimModule::unplug()
{
    if (m_thread.joinable()) {
        const char c = 0;
        (void)!write(m_stop[1], &c, 1);
        m_thread.join();
    }
    if (m_master >= 0) {
        close(m_master);
        m_master = -1;
    }
}

SimModule::~SimModule()
{
    if (m_thread.joinable()) {
        const char c = 0;
        (void)!write(m_stop[1], &c, 1);
        m_thread.join();
    }
    // unplug sets the master to -1, so a closed master is not closed twice.
    for (int fd : {m_master, m_slave, m_stop[0], m_stop[1]})
        if (fd >= 0)
            close(fd);
}

void SimModule::run()
{
    for (;;) {
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        // poll waits without a timeout, and a failed poll is simply retried.
        if (poll(fds, 2, -1) < 0)
            continue;
        // Any event on the stop pipe ends the thread, even if data is waiting on the master.
        if (fds[1].revents)
            return;
        if (fds[0].revents & POLLIN) {
            uint8_t buffer[256];
            const ssize_t n = read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Counted before the bytes are handled, so waitUntilIdle sees m_bytesHandled
                // behind m_bytesRead until every byte is processed.
                m_bytesRead += n;
            }
            for (ssize_t i = 0; i < n; ++i)
                onByte(buffer[i]);
        }
    }
}

void SimModule::onByte(uint8_t b)
{
    QByteArray frame;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.append(char(b));
        // Every byte but the one that ends a frame is handled here.
        const auto handled = [this] {
            ++m_bytesHandled;
            m_frameArrived.notify_all();
        };
        // A byte outside a frame that is not STX is recorded but starts nothing.
        if (m_pending.isEmpty() && b != STX)
            return handled();
        m_pending.append(char(b));
        if (m_pending.size() < 2)
            return handled();
        int needed = 0;
        // Letters '1', '?' and '0' make two-byte frames, and 'R' and 'C' make six-byte frames. 'W'
        // carries its data length in the fifth byte, so a length of 3 needs 6 + 3 = 9 bytes, and
        // until that byte arrives, needed is 5 so the frame keeps waiting. An unknown letter drops
        // the partial frame.
        switch (m_pending[1]) {
        case '1': case '?': case '0': needed = 2; break;
        case 'R': case 'C': needed = 6; break;
        case 'W': needed = m_pending.size() >= 5 ? 6 + uint8_t(m_pending[4]) : 5; break;
        default: m_pending.clear(); return handled();
        }
        if (m_pending.size() < needed)
            return handled();
        // The frame is copied out so answer runs without the lock, which answer and reply take
        // themselves.
        frame = m_pending;
        m_pending.clear();
        m_frames.append(frame);
    }
    // The frame's last byte counts as handled only after the answer is written, so waitUntilIdle
    // cannot return before the reply is on the line.
    answer(frame);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_bytesHandled;
    }
    m_frameArrived.notify_all();
}

void SimModule::reply(QByteArray bytes, bool hasChecksum)
{
    // The script is read and NakOnce is reset under one lock, so exactly one reply sees NakOnce.
    Script script;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        script = m_script;
        if (script == Script::NakOnce)
            m_script = Script::Normal;
    }
    switch (script) {
    case Script::Silent:
        return;
    case Script::Nak:
    case Script::NakOnce:
        send(QByteArray(1, char(NAK)));
        return;
    case Script::BadChecksum:
        // Only answers that end in a checksum get their last byte raised by one. A bare ACK is
        // left as it is.
        if (hasChecksum)
            bytes[bytes.size() - 1] = char(uint8_t(bytes[bytes.size() - 1]) + 1);
        break;
    case Script::GarbageBeforeAck:
        bytes.prepend(QByteArray::fromHex("55aa15"));
        break;

    default:
        break;
    }
    send(bytes);
}

// A frame with a bad checksum is answered with NAK through send, which bypasses the script.
void SimModule::answer(const QByteArray &f)
{
    const char letter = f[1];
    QByteArray out;
    if (letter == '1') {
        reply(QByteArray(1, char(ACK)), false);
    } else if (letter == '?') {
        uint32_t sig;
        bool msbFirst;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            sig = m_signature;
            msbFirst = m_signatureMsbFirst;
        }
        out.append(char(ACK));
        for (int i = 0; i < 4; ++i)
            out.append(char(sig >> (8 * (msbFirst ? 3 - i : i))));
        out.append(char(sumOf(out, 1, 5)));
        reply(out, true);
    } else if (letter == 'R') {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // SilentReads drops read frames before any reply, while other frames are still
            // answered.
            if (m_script == Script::SilentReads)
                return;
        }
        if (uint8_t(f[5]) != sumOf(f, 1, 5)) {
            send(QByteArray(1, char(NAK)));
            return;
        }
        // The address is little-endian in bytes 2 and 3. The count comes from byte 4 unless
        // setReadCount has overridden it.
        const unsigned address = uint8_t(f[2]) | unsigned(uint8_t(f[3])) << 8;
        int count = uint8_t(f[4]);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_readCount >= 0)
                count = m_readCount;
            out.append(char(ACK));
            out.append(char(count));
            for (int i = 0; i < count; ++i)
                out.append(char(m_memory[(address + unsigned(i)) % m_memory.size()]));
        }
        out.append(char(sumOf(out, 1, out.size())));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The counter counts down, and 0 means off. With n = 2, the second read from now gets
            // the extra byte. It is prepended after the checksum, so the checksum still matches
            // the data.
            if (m_strayRead > 0 && --m_strayRead == 0)
                out.prepend(char(0x55));
        }
        reply(out, true);
    } else if (letter == 'W') {
        const int n = uint8_t(f[4]);
        if (uint8_t(f[5 + n]) != sumOf(f, 1, 5 + n)) {
            send(QByteArray(1, char(NAK)));
            return;
        }
        const unsigned address = uint8_t(f[2]) | unsigned(uint8_t(f[3])) << 8;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Under these scripts, the write is still answered but memory is left unchanged.
            if (m_script != Script::Silent && m_script != Script::Nak && m_script != Script::NakOnce
                && m_script != Script::KeepsMemory)
                for (int i = 0; i < n; ++i)
                    m_memory[(address + unsigned(i)) % m_memory.size()] = uint8_t(f[5 + i]);
        }
        QByteArray ack(1, char(ACK));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_strayWrite > 0 && --m_strayWrite == 0)
                ack.prepend(char(0x55));
        }
        reply(ack, false);
    } else if (letter == 'C') {
        if (uint8_t(f[5]) != sumOf(f, 1, 5)) {
            send(QByteArray(1, char(NAK)));
            return;
        }
        const uint16_t code = uint16_t(uint8_t(f[2]) | uint8_t(f[3]) << 8);
        bool oneAck;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_commands.append(code);
            // Get-time copies the clock bytes into memory before replying, so a later read sees
            // them. Set-time captures the seven bytes at the clock address for clockSet.
            if (code == m_getTimeCode)
                for (int i = 0; i < m_clockNow.size(); ++i)
                    m_memory[(m_clockAddress + unsigned(i)) % m_memory.size()] = uint8_t(m_clockNow[i]);
            if (code == m_setTimeCode) {
                m_clockSet.clear();
                for (unsigned i = 0; i < 7; ++i)
                    m_clockSet.append(char(m_memory[(m_clockAddress + i) % m_memory.size()]));
            }
            // By default a command gets two ACKs; OneAck sends one.
            oneAck = m_script == Script::OneAck;
        }
        // The module acknowledges the frame, does the work, then acknowledges again.
        reply(oneAck ? QByteArray(1, char(ACK)) : QByteArray(2, char(ACK)), false);
    } else if (letter == '0') {
        QByteArray stream;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The listen stream is sent through send, bypassing reply and the script.
            stream = m_listenStream;
        }
        send(stream);
    }
}

// Writes until every byte is out, stopping silently on a failed write, such as after unplug. The
// counter is atomic so bytesSent needs no lock.
void SimModule::send(const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = write(m_master, p, size_t(left));
        if (n <= 0)
            return;
        p += n;
        left -= n;
        m_bytesSent += n;
    }
}

// Idle means three things: the host's bytes were all read, every read byte was handled, and
// FIONREAD on the master shows nothing waiting. Unread bytes never signal the condition variable,
// so each wait is capped at 2 ms. The method returns false only after a wait times out at or past
// the deadline.
bool SimModule::waitUntilIdle(qint64 hostBytes, int ms) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        int waiting = 0;
        if (m_bytesRead >= hostBytes && m_bytesHandled == m_bytesRead && ioctl(m_master, FIONREAD, &waiting) == 0
            && waiting == 0)
            return true;
        // Bytes on the line wake nobody here: look again shortly.
        if (m_frameArrived.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now()
                                                                   + std::chrono::milliseconds(2)))
                == std::cv_status::timeout
            && std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

qint64 SimModule::bytesRead() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytesRead;
}

void SimModule::discardUnread()
{
    // Flushing the slave's input discards what the module sent that the host has not read.
    tcflush(m_slave, TCIFLUSH);
}

bool SimModule::hostTookEverything() const
{
    int waiting = 0;
    // FIONREAD on the slave counts the bytes the host has not yet read.
    return ioctl(m_slave, FIONREAD, &waiting) == 0 && waiting == 0;
}

void SimModule::setScript(Script s)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script = s;
}

void SimModule::setSignature(uint32_t signature, bool mostSignificantFirst)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signature = signature;
    m_signatureMsbFirst = mostSignificantFirst;
}

void SimModule::strayByteBeforeRead(int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strayRead = n;
}

void SimModule::strayByteBeforeWrite(int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strayWrite = n;
}

// -1 restores answering with the length asked.
void SimModule::setReadCount(int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_readCount = count;
}

void SimModule::setClock(uint16_t getCode, uint16_t setCode, unsigned address, const QByteArray &bcd)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_getTimeCode = getCode;
    m_setTimeCode = setCode;
    m_clockAddress = address;
    m_clockNow = bcd;
}

QByteArray SimModule::clockSet() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clockSet;
}

void SimModule::setListenStream(const QByteArray &bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listenStream = bytes;
}

uint8_t SimModule::memory(unsigned address) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Addresses wrap modulo the 8192-byte memory.
    return m_memory[address % m_memory.size()];
}

void SimModule::setMemory(unsigned address, const QByteArray &bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < bytes.size(); ++i)
        m_memory[(address + unsigned(i)) % m_memory.size()] = uint8_t(bytes[i]);
}

QByteArray SimModule::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

QVector<QByteArray> SimModule::frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

QVector<uint16_t> SimModule::commands() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

// A partially assembled frame is also dropped, but the byte counters are kept, so waitUntilIdle's
// hostBytes still counts from construction.
void SimModule::clearReceived()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.clear();
    m_frames.clear();
    m_commands.clear();
    m_pending.clear();
}

bool SimModule::waitForFrames(int n, int ms) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is checked under the mutex after each wake-up, and onByte notifies once for
    // every handled byte.
    return m_frameArrived.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_frames.size() >= n; });
}
