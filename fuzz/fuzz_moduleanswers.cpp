// The module's answers are outside bytes: whatever comes over the line, the
// client's answer and listen byte machines end in a result code, within their
// time limits, without touching memory they should not.
//
// Input: one byte of flags (bit 0: reversed byte order), then segments of a
// length byte and that many bytes; each frame the client starts (each STX it
// sends) is answered with the next segment. The listen frame gets everything
// that is left.
#include <QByteArray>

#include <memory>

#include <dirent.h>

#include "fuzz/fuzzmodule.h"
#include "platform/serialport.h"

using fuzzmodule::oneOf;

namespace {

// What the fake module still has to say.
const uint8_t *g_data = nullptr;
size_t g_size = 0;
bool g_listening = false;

QByteArray nextAnswer()
{
    if (g_listening) {
        QByteArray rest(reinterpret_cast<const char *>(g_data), int(g_size));
        g_size = 0;
        return rest;
    }
    if (g_size == 0)
        return QByteArray();
    const size_t n = qMin<size_t>(g_data[0], g_size - 1);
    QByteArray answer(reinterpret_cast<const char *>(g_data + 1), int(n));
    g_data += 1 + n;
    g_size -= 1 + n;
    return answer;
}

constexpr int PORT = 3;

int threadCount()
{
    DIR *d = opendir("/proc/self/task");
    if (!d)
        return -1;
    int n = 0;
    while (dirent *e = readdir(d))
        n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

// The link's I/O thread is started once and parked between sessions: more
// threads after an input than after the first are threads left behind.
void checkNoThreadLeft()
{
    static int threads = -1;
    const int now = threadCount();
    if (threads < 0)
        threads = now;
    else if (now > threads)
        fuzzsupport::fail("a thread was left running");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::unique_ptr<ToMaX_Client> client = [] {
        fuzzmodule::quietPlatform();
        platform::setSerialPortDevice(PORT, QStringLiteral("fake"));
        platform::setSerialPortFactory([] {
            return std::make_unique<platform::ScriptedSerialPort>([](unsigned char byte) {
                return byte == 0x02 ? nextAnswer() : QByteArray();
            });
        });
        return fuzzmodule::clientWithCommand("CMD_GET_TIME", 0x0102);
    }();
    if (size == 0)
        return 0;
    client->ReversedByteOrder = data[0] & 1;
    client->ImageSize = 64;
    g_data = data + 1;
    g_size = size - 1;
    g_listening = false;

    if (client->Connect(PORT) == 0) {
        if (!oneOf(client->GetSignature(), {0, 6, 12}) || !oneOf(client->CheckSignature(), {0, 6, 10}))
            fuzzsupport::fail("signature");
        const unsigned address = 8;
        const int length = 4 + (data[0] >> 4);
        fuzzmodule::checkReadMem(*client, address, length, {0, 3, 6});
        if (!oneOf(ToMaX_ClientProbe::WriteMem(*client, address, length), {0, 7}))
            fuzzsupport::fail("WriteMem");
        if (!oneOf(client->SendCommand("CMD_GET_TIME"), {0, 9}) || !oneOf(client->SendCommandCode(0x0103), {0, 9}))
            fuzzsupport::fail("command");
    }
    client->Close();

    g_listening = true;
    if (client->Listen(PORT) != 0)
        fuzzsupport::fail("Listen");
    client->Close(); // waits for the session's end; every byte was handed over inline
    const unsigned frames = client->FramesReceived.load();
    if (unsigned(client->Value_Get_NOE()) > frames)
        fuzzsupport::fail("more values than frames");
    long id;
    char bytes[8];
    while (client->Value_Get(&id, bytes))
        if (id < 0 || id > 255)
            fuzzsupport::fail("identifier out of range");
    client->FramesReceived = 0;
    checkNoThreadLeft();
    return 0;
}
