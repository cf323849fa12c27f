/*
 * Runs the logger module's configuration protocol over one of two transports: the serial link, or
 * a module configuration file opened as an image. Connect opens the chosen transport. Signature,
 * memory and command requests each send one checksummed frame and parse the answer byte by byte
 * against whole-second deadlines. Memory reaches Image only once an answer's checksum holds.
 * m_unsettled records that the previous request ended without a whole answer, so StartRequest
 * waits for the line to go quiet rather than only flushing it. Listen installs a byte callback
 * whose frame assembler fills a mutex-guarded ring queue, and callers empty it with Value_Get.
 */
#include "module/tomax_client.h"

#include "platform/beeper.h"
#include "platform/clock.h"
#include "module/tomaxtext.h"
#include "store/userfiles.h"

#include <QFile>

#include <cstring>
#include <string>

namespace {

constexpr unsigned char STX = 0x02;
constexpr unsigned char ACK = 0x06;
constexpr unsigned char VALUE_START = 0x1E;
// Guards g_defaultTiming, because setDefaultTiming may run while another thread builds a client.
std::mutex g_timingLock;
ToMaX_Client::Timing g_defaultTiming;

void beepFailure()
{
    platform::beeper().beep(800, 200);
}

void sleepMs(int ms)
{
    platform::monotonicClock().sleep(ms);
}

// The path holds the file system's own bytes (QFile::encodeName): it is
// handed over as it is, never encoded a second time.
// A file that may only be read is opened for reading: it can be shown, and
// every write to it fails.
std::FILE *openImageFile(const char *path, std::size_t capacity)
{
    // strnlen stops at the buffer's capacity, so a path without a terminator is cut there rather
    // than read past the array. An empty path gives nullptr, which the callers take as a failed
    // open.
    const QByteArray name(path, int(strnlen(path, capacity)));
    return name.isEmpty() ? nullptr : store::openForUpdate(QFile::decodeName(name));
}

enum ListenState { WAIT_START, RESYNC, IDENTIFIER, DATA, CHECKSUM };

// The module's frames: 8 data bits, no parity, one stop bit.
void setFrameFormat(CMComLink &link, int baudRate)
{
    link.baudRate = unsigned(baudRate);
    link.stopBits = 0;
    link.parity = 0;
    link.byteSize = 8;
}

} // namespace

ToMaX_Client::Timing ToMaX_Client::defaultTiming()
{
    std::lock_guard<std::mutex> lock(g_timingLock);
    return g_defaultTiming;
}

void ToMaX_Client::setDefaultTiming(const Timing &timing)
{
    std::lock_guard<std::mutex> lock(g_timingLock);
    g_defaultTiming = timing;
}

// Timeouts is a copy of the defaults at construction, so a later setDefaultTiming leaves existing
// clients unchanged.
ToMaX_Client::ToMaX_Client()
    : Timeouts(defaultTiming())
{
    // Puts the queue into its empty shape: the write index is one past the read index.
    ResetQueue();
}

ToMaX_Client::~ToMaX_Client()
{
    // Whatever the user forgot to close: the file keeps what was written.
    if (ImageFile) {
        std::fclose(ImageFile);
        ImageFile = nullptr;
    }
    Link.Close();
    Link.byteCallback = nullptr;
}

// Deadlines are whole seconds. SetTimeout at 12.7 s with 5 gives 17. Timeout then reports 1 only
// from 18.0 s on, so the wait lasts about 5.3 s.
void ToMaX_Client::SetTimeout(qint64 *deadline, int seconds)
{
    *deadline = platform::monotonicClock().milliseconds() / 1000 + seconds;
}

int ToMaX_Client::Timeout(qint64 deadline)
{
    return platform::monotonicClock().milliseconds() / 1000 > deadline ? 1 : 0;
}

void ToMaX_Client::SendFrame(const unsigned char *frame, int length)
{
    Link.WriteBuffer(reinterpret_cast<char *>(const_cast<unsigned char *>(frame)), length, 1);
}

void ToMaX_Client::StartRequest()
{
    // A late answer or a stray byte left on the line would be taken for the
    // answer to this request. After an exchange that did not end well the
    // module may still be answering it: wait for the line to go quiet.
    if (m_unsettled)
        SettleLine();
    else
        Link.Flush();
    // Stays set until a request's success path clears it, so every failed or abandoned exchange
    // makes the next request settle the line first.
    m_unsettled = true;
}

int ToMaX_Client::TakeByte(unsigned char *byte)
{
    char ch;
    if (Link.Get(&ch)) {
        *byte = static_cast<unsigned char>(ch);
        return 1;
    }
    // Only the serial transport can report a dead link. Otherwise an empty link just means "not
    // yet", and the caller keeps polling until its deadline.
    if (Transport == TRANSPORT_SERIAL && !Link.isConnected())
        return -1;
    // A short sleep keeps the polling loops in AwaitByte and its callers from spinning at full
    // speed.
    sleepMs(1);
    return 0;
}

bool ToMaX_Client::AwaitByte(qint64 deadline, unsigned char *byte)
{
    while (!Timeout(deadline)) {
        const int got = TakeByte(byte);
        if (got != 0)
            return got > 0;
    }
    return false;
}

// Three things end the drain: the line has been quiet for Timeouts.quietMs, a second has passed in
// all, or the link is down. With quietMs 30 and a byte every 10 ms, only the one-second limit
// stops it.
std::string ToMaX_Client::SettleLine()
{
    platform::MonotonicClock &clock = platform::monotonicClock();
    const qint64 end = clock.milliseconds() + 1000;
    qint64 quietSince = clock.milliseconds();
    std::string drained;
    for (;;) {
        char ch;
        const qint64 now = clock.milliseconds();
        if (Link.Get(&ch)) {
            quietSince = now;
            // Only the first 1024 bytes are kept for the callers to search, but every further byte
            // is still read, so the line is emptied either way.
            if (drained.size() < 1024)
                drained.push_back(ch);
        } else if (now - quietSince >= Timeouts.quietMs || now >= end || !Link.isConnected())
            break;
        else
            sleepMs(1);
    }
    // Catches anything that arrived between the last empty read and the return.
    Link.Flush();
    return drained;
}

int ToMaX_Client::WaitForWriter()
{
    qint64 deadline;
    // Polls every 10 ms. With the whole-second clock, a limit of 5 lasts between 5 and 6 seconds.
    SetTimeout(&deadline, 5);
    for (;;) {
        if (Link.WriterRunning())
            return 1;
        if (Timeout(deadline))
            return 0;
        sleepMs(10);
    }
}

int ToMaX_Client::Connect(int port)
{
    setFrameFormat(Link, BaudRate);
    Link.byteCallback = nullptr;
    if (ImageFile) {
        // A file left open by an earlier connection is closed, not lost.
        std::fclose(ImageFile);
    }
    // Cleared for either transport, so a serial connection never inherits an image file from an
    // earlier connection.
    ImageFile = nullptr;
    // Writes into a file are refused until its header has been checked again.
    m_imageFileVerified = false;

    if (Transport == TRANSPORT_IMAGE_FILE) {
        ImageFile = openImageFile(ImageFilePath, sizeof ImageFilePath);
        if (!ImageFile) {
            beepFailure();
            Connected = 0;
            LastError = ERR_CONNECT_OPEN;
            return 5;
        }
        // Connected is already set when the header check fails. A file with an unexpected header
        // stays open and can be read, but m_imageFileVerified stays false, so WriteMem refuses it.
        Connected = 1;
        unsigned char header[4];
        if (std::fread(header, 1, 4, ImageFile) < 4)
            return 6;
        // The first four bytes must match the fixed header exactly. The signature follows at
        // offset 4, and the image at offset 8.
        if (header[0] != 0x43 || header[1] != 0 || header[2] != 0 || header[3] != 0)
            return 6;
        m_imageFileVerified = true;
        LastError = 0;
        return 0;
    }

    if (!Link.Open(port)) {
        beepFailure();
        Connected = 0;
        LastError = ERR_CONNECT_OPEN;
        return 5;
    }
    sleepMs(10);
    // A new link starts with no leftover exchange, so the first request only flushes.
    m_unsettled = false;
    // LastError is set before each step, so a failing step leaves its own word behind.
    LastError = ERR_CONNECT_WRITER;
    if (!WaitForWriter())
        return 5;
    Connected = 1;
    LastError = ERR_CONNECT_NO_ACK;
    static const unsigned char hello[] = {STX, 0x31};
    qint64 deadline;
    SetTimeout(&deadline, Timeouts.helloSeconds);
    // The hello is resent about every 200 ms until an ACK arrives or helloSeconds has passed. A
    // non-ACK reply only records ERR_CONNECT_NOT_ACK, and the loop keeps trying.
    while (!Timeout(deadline)) {
        if (!Link.isConnected())
            return 6;
        Link.Flush();
        SendFrame(hello, sizeof hello);
        sleepMs(200);
        char c;
        if (Link.Get(&c)) {
            if (static_cast<unsigned char>(c) == ACK) {
                LastError = 0;
                return 0;
            }
            LastError = ERR_CONNECT_NOT_ACK;
        }
    }
    return 6;
}

// Always returns 0 and clears every state flag, whether or not anything was open.
int ToMaX_Client::Close()
{
    if (Connected) {
        if (Transport == TRANSPORT_SERIAL) {
            Link.Close();
        } else if (ImageFile) {
            std::fclose(ImageFile);
            ImageFile = nullptr;
        }
    }
    m_imageFileVerified = false;
    // A listening link is closed even when Connect never succeeded, because Listen does not set
    // Connected.
    if (Listening)
        Link.Close();
    Link.byteCallback = nullptr;
    Connected = 0;
    Listening = 0;
    LastError = 0;
    return 0;
}

int ToMaX_Client::ImageSignature(unsigned *signature, int positionFails, int shortRead)
{
    // The signature is the four bytes after the header, little-endian. The callers choose the
    // codes returned for a failed seek and for a short read.
    if (!ImageFile || std::fseek(ImageFile, 4, SEEK_SET) != 0)
        return positionFails;
    unsigned char b[4];
    if (std::fread(b, 1, 4, ImageFile) < 4)
        return shortRead;
    *signature = unsigned(b[0]) | unsigned(b[1]) << 8 | unsigned(b[2]) << 16 | unsigned(b[3]) << 24;
    return 0;
}

// Waits for "06 s0 s1 s2 s3 cs" after the signature frame; bytes before the
// ACK are skipped. 0 done, 6 checksum wrong (checksumWrong set) or no answer.
int ToMaX_Client::SerialSignature(unsigned *signature, bool *checksumWrong, bool pause)
{
    static const unsigned char frame[] = {STX, 0x3F};
    StartRequest();
    SendFrame(frame, sizeof frame);
    if (pause)
        sleepMs(Timeouts.answerPauseMs);
    qint64 deadline;
    SetTimeout(&deadline, Timeouts.answerSeconds);
    bool acked = false;
    int received = 0;
    unsigned value = 0;
    unsigned char sum = 0;
    unsigned char c;
    // Bytes before the first ACK are dropped. The next four bytes are the signature:
    // little-endian, or most significant first when ReversedByteOrder is set. The fifth byte must
    // equal their sum modulo 256. For 01 02 03 04 this gives 0x04030201, or 0x01020304 when
    // reversed, and a checksum of 0x0A.
    while (AwaitByte(deadline, &c)) {
        if (!acked) {
            acked = c == ACK;
            continue;
        }
        if (received < 4) {
            const int byteIndex = ReversedByteOrder ? 3 - received : received;
            value |= unsigned(c) << (8 * byteIndex);
            sum = static_cast<unsigned char>(sum + c);
            ++received;
            continue;
        }
        if (c != sum) {
            *checksumWrong = true;
            return 6;
        }
        *signature = value;
        m_unsettled = false;
        return 0;
    }
    return 6;
}

int ToMaX_Client::GetSignature()
{
    SignatureRead = 0;
    LastError = 0;
    if (!Connected) {
        LastError = ERR_SIGNATURE_NOT_CONNECTED;
        return 5;
    }
    unsigned signature = 0;
    if (Transport == TRANSPORT_IMAGE_FILE) {
        // For the file, a failed seek gives 10 and a short read gives 12. LastError is not set on
        // this path.
        const int r = ImageSignature(&signature, 10, 12);
        if (r != 0)
            return r;
    } else {
        // Drops anything already waiting, before the signature request's own StartRequest.
        Link.Flush();
        bool checksumWrong = false;
        if (SerialSignature(&signature, &checksumWrong, true) != 0) {
            if (checksumWrong)
                LastError = ERR_SIGNATURE_CHECKSUM;
            else if (LastError == 0)
                LastError = ERR_SIGNATURE_TIMEOUT;
            return 6;
        }
    }
    // SignatureRead keeps the value even when the mask test rejects it, so a caller can show what
    // was read.
    SignatureRead = signature;
    // With mask 0xFF00 and value 0x1200, signature 0x12AB passes because 0x12AB & 0xFF00 is
    // 0x1200. A signature such as 0x13AB gives 12.
    return (signature & AcceptanceMask) == AcceptanceValue ? 0 : 12;
}

int ToMaX_Client::CheckSignature()
{
    if (!Connected)
        return 5;
    unsigned signature = 0;
    if (Transport == TRANSPORT_IMAGE_FILE) {
        if (ImageSignature(&signature, 10, 10) != 0)
            return 10;
    } else {
        bool checksumWrong = false;
        if (SerialSignature(&signature, &checksumWrong, false) != 0)
            return 6;
    }
    // Unlike GetSignature, the whole signature must equal the description's, and every failure on
    // the file path gives 10 with LastError unchanged.
    return signature == DescriptionSignature ? 0 : 10;
}

int ToMaX_Client::ReadMem(unsigned address, int length)
{
    if (!Connected) {
        LastError = ERR_READ_NOT_CONNECTED;
        return 5;
    }
    // The frame carries the length in one byte, and the image has its size.
    if (length < 0 || length > 255 || address >= unsigned(IMAGE_BYTES) || unsigned(length) > IMAGE_BYTES - address)
        return 3;
    if (Transport == TRANSPORT_IMAGE_FILE) {
        // File offset 8 skips the four header bytes and the four signature bytes.
        if (!ImageFile || std::fseek(ImageFile, long(8 + address), SEEK_SET) != 0)
            return 6;
        ImageCursor = address;
        if (std::fread(Image + address, 1, size_t(length), ImageFile) < size_t(length))
            return 6;
        return 0;
    }

    unsigned char frame[6] = {STX, 0x52, static_cast<unsigned char>(address), static_cast<unsigned char>(address >> 8),
                              static_cast<unsigned char>(length), 0};
    // The request checksum is the modulo-256 sum of every byte after STX. The answer is ACK,
    // count, data and a checksum over count plus data. Two bytes 0x10 0x20 give 0x02 + 0x10 + 0x20
    // = 0x32.
    frame[5] = static_cast<unsigned char>(frame[1] + frame[2] + frame[3] + frame[4]);
    StartRequest();
    SendFrame(frame, sizeof frame);
    sleepMs(Timeouts.answerPauseMs);
    ImageCursor = address;
    enum { WAIT_ACK, COUNT, DATA, SUM } state = WAIT_ACK;
    int count = 0;
    int taken = 0;
    unsigned char sum = 0;
    bool countDiffers = false;
    bool resent = false;
    // The bytes go to the image only once the checksum holds.
    unsigned char data[255];
    qint64 deadline;
    // A single deadline covers the resends as well, so a resent request does not extend the wait.
    SetTimeout(&deadline, Timeouts.memorySeconds);
    unsigned char c;
    while (AwaitByte(deadline, &c)) {
        switch (state) {
        case WAIT_ACK:
            if (c == ACK) {
                state = COUNT;
            } else {
                // Whatever else came before the ACK (the rest of a stray
                // burst, or the module's answer still on its way) is not
                // the answer to the request sent again. A whole answer of
                // the length asked, with its checksum, among it is the
                // module's answer to this very request.
                const std::string rest = SettleLine();
                // i + length + 2 < rest.size() keeps the checksum byte at i + 2 + length inside
                // the drained text. With length 2, five bytes from i are needed, so i + 4 must be
                // below the size.
                for (size_t i = 0; i + size_t(length) + 2 < rest.size(); ++i) {
                    if (static_cast<unsigned char>(rest[i]) != ACK || static_cast<unsigned char>(rest[i + 1]) != length)
                        continue;
                    unsigned char s = static_cast<unsigned char>(length);
                    for (int k = 0; k < length; ++k)
                        s = static_cast<unsigned char>(s + static_cast<unsigned char>(rest[i + 2 + size_t(k)]));
                    if (static_cast<unsigned char>(rest[i + 2 + size_t(length)]) != s)
                        continue;
                    // A read that the range check accepted is still refused when it reaches past
                    // ImageSize, the part of the image covered by parameters.
                    if (address + unsigned(length) > ImageSize)
                        return 3;
                    std::memcpy(Image + address, rest.data() + i + 2, size_t(length));
                    ImageCursor = address + unsigned(length);
                    LastError = 0;
                    m_unsettled = false;
                    return 0;
                }
                // No whole answer was among the drained bytes, so the same frame goes out again
                // under the same deadline.
                SendFrame(frame, sizeof frame);
                resent = true;
            }
            break;
        case COUNT:
            count = c;
            sum = c;
            // A count other than the length asked would spill into the
            // neighbouring parameters: the answer is taken but not stored.
            countDiffers = count != length;
            state = count > 0 ? DATA : SUM;
            break;
        case DATA:
            // A mismatched count is still summed and counted, so the loop consumes the whole wrong
            // answer before it reports.
            sum = static_cast<unsigned char>(sum + c);
            if (!countDiffers) {
                // Each stored byte must lie below ImageSize. When ImageSize is zero, any read that
                // returns data gives 3.
                if (ImageCursor + unsigned(taken) >= ImageSize)
                    return 3;
                data[taken] = c;
            }
            if (++taken == count)
                state = SUM;
            break;
        case SUM:
            // An answer to a request sent twice may come twice: the second
            // copy must not wait for the next request.
            if (resent)
                SettleLine();
            // A wrong count gives 6 but leaves LastError as it was.
            if (countDiffers)
                return 6;
            if (c == sum) {
                std::memcpy(Image + address, data, size_t(length));
                ImageCursor = address + unsigned(length);
                LastError = 0;
                m_unsettled = false;
                return 0;
            }
            LastError = ERR_READ_CHECKSUM;
            return 6;
        }
    }
    return 6;
}

int ToMaX_Client::WriteMem(unsigned address, int length)
{
    // The length is checked before the connection, so an overlong write reports ERR_WRITE_TOO_LONG
    // even when not connected.
    if (length > 255) {
        LastError = ERR_WRITE_TOO_LONG;
        return 7;
    }
    if (!Connected) {
        LastError = ERR_WRITE_NOT_CONNECTED;
        return 5;
    }
    if (length < 0 || address >= unsigned(IMAGE_BYTES) || unsigned(length) > IMAGE_BYTES - address)
        return 3;
    if (Transport == TRANSPORT_IMAGE_FILE) {
        // The file is the module's 256 bytes: a write past its end would
        // grow it into something the module cannot read.
        if (!ImageFile || !m_imageFileVerified || 8 + std::size_t(address) + std::size_t(length) > 256
            || std::fseek(ImageFile, long(8 + address), SEEK_SET) != 0) {
            LastError = ERR_WRITE_REFUSED;
            return 7;
        }
        if (!store::writeAt(ImageFile, 8LL + address, reinterpret_cast<const char *>(Image + address),
                            size_t(length)))
            return 7;
        return 0;
    }

    // Every byte written must lie inside ImageSize, the part covered by parameters. The first byte
    // outside it gives 3 before any frame is sent.
    for (int i = 0; i < length; ++i) {
        if (address + unsigned(i) >= ImageSize)
            return 3;
    }
    unsigned char frame[5 + 255 + 1];
    frame[0] = STX;
    frame[1] = 0x57;
    frame[2] = static_cast<unsigned char>(address);
    frame[3] = static_cast<unsigned char>(address >> 8);
    frame[4] = static_cast<unsigned char>(length);
    // The checksum covers the command byte, the address, the length and every data byte, modulo
    // 256.
    unsigned char sum = static_cast<unsigned char>(frame[1] + frame[2] + frame[3] + frame[4]);
    for (int i = 0; i < length; ++i) {
        frame[5 + i] = Image[address + unsigned(i)];
        sum = static_cast<unsigned char>(sum + frame[5 + i]);
    }
    frame[5 + length] = sum;
    StartRequest();
    SendFrame(frame, 6 + length);
    sleepMs(Timeouts.answerPauseMs);
    qint64 deadline;
    SetTimeout(&deadline, Timeouts.memorySeconds);
    unsigned char c;
    // Only the first byte decides. Either it is an ACK, or an ACK turns up among what SettleLine
    // drains after it. Anything else refuses the write.
    while (AwaitByte(deadline, &c)) {
        // A stray byte before the ACK is no refusal, as for the reads: the
        // write was taken when an ACK follows it once the line goes quiet.
        const bool taken = c == ACK || SettleLine().find(char(ACK)) != std::string::npos;
        if (taken) {
            LastError = 0;
            m_unsettled = false;
            return 0;
        }
        LastError = ERR_WRITE_REFUSED;
        return 7;
    }
    LastError = ERR_WRITE_TIMEOUT;
    return 7;
}

// Two ACKs within the limit: 0; a first byte other than ACK or no second ACK: 9.
int ToMaX_Client::WaitForCommandAnswer()
{
    qint64 deadline;
    SetTimeout(&deadline, Timeouts.answerSeconds);
    bool firstAck = false;
    unsigned char c;
    // The first byte must be the ACK, and after it every non-ACK byte is skipped until the second
    // ACK or the deadline.
    while (AwaitByte(deadline, &c)) {
        const bool ack = c == ACK;
        if (!firstAck) {
            if (!ack)
                return 9;
            firstAck = true;
        } else if (ack) {
            m_unsettled = false;
            return 0;
        }
    }
    return 9;
}

int ToMaX_Client::SendCommand(int index)
{
    // Only a command of the table has a code to send.
    if (index < 0 || index >= CommandCount || index >= MAX_COMMANDS)
        return 9;
    if (!Connected)
        return 5;
    if (Transport == TRANSPORT_IMAGE_FILE) {
        // A command against a file flushes the file.
        SaveSDCard();
        ImageFile = openImageFile(ImageFilePath, sizeof ImageFilePath);
        return ImageFile ? 0 : 5;
    }
    return SendCommandCode(int(Commands[index].value.ui));
}

int ToMaX_Client::SendCommand(const char *name)
{
    return SendCommand(GetCmdIndex(name));
}

int ToMaX_Client::SendCommandCode(int code)
{
    if (!Connected)
        return 5;
    if (Transport == TRANSPORT_SERIAL) {
        // The code is sent low byte first, followed by a zero byte and the checksum of the bytes
        // after STX.
        unsigned char frame[6] = {STX, 0x43, static_cast<unsigned char>(code), static_cast<unsigned char>(code >> 8), 0, 0};
        frame[5] = static_cast<unsigned char>(frame[1] + frame[2] + frame[3] + frame[4]);
        StartRequest();
        SendFrame(frame, sizeof frame);
    }
    return WaitForCommandAnswer();
}

int ToMaX_Client::GetCmdIndex(const char *name)
{
    if (!name)
        return -1;
    for (int i = 0; i < CommandCount && i < MAX_COMMANDS; ++i) {
        // The comparison stops at the name field's size, so a longer name matches on its first
        // bytes. When names repeat, the first index wins.
        if (std::strncmp(Commands[i].name, name, sizeof Commands[i].name) == 0)
            return i;
    }
    return -1;
}

int ToMaX_Client::SaveSDCard()
{
    if (ImageFile) {
        std::fclose(ImageFile);
        ImageFile = nullptr;
        beepFailure();
    }
    return 0;
}

int ToMaX_Client::Listen(int port)
{
    setFrameFormat(Link, BaudRate);
    // The callback is installed before the link opens, so the reader thread hands over bytes from
    // the first one on.
    Link.callbackUser = this;
    Link.byteCallback = &ToMaX_Client::listenCallback;
    m_listenState = WAIT_START;
    if (!Link.Open(port)) {
        beepFailure();
        Connected = 0;
        Listening = 0;
        return 5;
    }
    sleepMs(10);
    // Drops values from an earlier listen, so the queue holds only this session's frames.
    Value_Flush();
    if (!WaitForWriter())
        return 5;
    // Listening is set but Connected is not, so request methods give 5 while only listening.
    Listening = 1;
    static const unsigned char frame[] = {STX, 0x30};
    SendFrame(frame, sizeof frame);
    return 0;
}

void ToMaX_Client::listenCallback(void *user, int byte)
{
    auto *c = static_cast<ToMaX_Client *>(user);
    const unsigned char b = static_cast<unsigned char>(byte);
    switch (c->m_listenState) {
    case WAIT_START:
    case RESYNC:
        // A frame is the start byte, one identifier byte, eight data bytes and a checksum that
        // sums the identifier and data modulo 256.
        if (b == VALUE_START) {
            c->m_listenSum = 0;
            c->m_listenCount = 0;
            c->m_listenState = IDENTIFIER;
        } else if (c->m_listenState == WAIT_START) {
            c->Value_Notify_Error();
            c->m_listenState = RESYNC;
        }
        break;
    case IDENTIFIER:
        c->m_listenId = b;
        c->m_listenSum = b;
        c->m_listenState = DATA;
        break;
    case DATA:
        c->m_listenData[c->m_listenCount++] = b;
        c->m_listenSum = static_cast<unsigned char>(c->m_listenSum + b);
        if (c->m_listenCount == 8)
            c->m_listenState = CHECKSUM;
        break;
    case CHECKSUM:
        // Counts every frame that reaches its checksum, whether or not the checksum holds.
        ++c->FramesReceived;
        if (b == c->m_listenSum)
            c->Value_Put(long(c->m_listenId), reinterpret_cast<char *>(c->m_listenData));
        else
            c->Value_Notify_Error();
        c->m_listenState = WAIT_START;
        break;
    default:
        c->m_listenState = WAIT_START;
        break;
    }
}

void ToMaX_Client::ResetQueue()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_queueWrite = 0;
    // The read index names the slot taken last. Starting at QUEUE_SLOTS - 1 puts slot 0 first in
    // line.
    m_queueRead = QUEUE_SLOTS - 1;
    m_queueCount = 0;
    m_queueErrors = 0;
}

int ToMaX_Client::Value_Put(long identifier, char *data)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    // The slot at the read index was taken last; 8191 frames fit.
    if (m_queueWrite == m_queueRead)
        return 0;
    m_queueIds[m_queueWrite] = identifier;
    std::memcpy(m_queueData[m_queueWrite], data, 8);
    if (++m_queueWrite == QUEUE_SLOTS)
        m_queueWrite = 0;
    ++m_queueCount;
    return 1;
}

int ToMaX_Client::Value_Get(long *identifier, char *data)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    int r = m_queueRead + 1;
    if (r == QUEUE_SLOTS)
        r = 0;
    // Empty means the next slot to read is the write index. Both outputs are then zeroed, so the
    // caller never sees stale data.
    if (r == m_queueWrite) {
        *identifier = 0;
        std::memset(data, 0, 8);
        return 0;
    }
    *identifier = m_queueIds[r];
    std::memcpy(data, m_queueData[r], 8);
    m_queueRead = r;
    --m_queueCount;
    return 1;
}

int ToMaX_Client::Value_Get_NOE()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_queueCount;
}

int ToMaX_Client::Value_Get_Percentage()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    // Integer division: 4096 queued frames give 50, and a full queue of 8191 gives 99.
    return m_queueCount * 100 / QUEUE_SLOTS;
}

void ToMaX_Client::Value_Notify_Error()
{
    // Called from the reader thread without the queue lock. The counter is atomic, so it needs
    // none.
    ++m_queueErrors;
}

unsigned ToMaX_Client::Value_Get_Errors()
{
    return m_queueErrors.load();
}

int ToMaX_Client::Value_Flush()
{
    // Queued values and the error count are discarded, and 1 is always returned.
    ResetQueue();
    return 1;
}
