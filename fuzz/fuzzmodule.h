#pragma once

// What the module client's targets share: a client kept quiet, its memory
// reads and writes at hand, and its answers checked against the codes it may give.
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "fuzz/fuzzsupport.h"
#include "module/tomax_client.h"
#include "platform/beeper.h"
#include "platform/clock.h"

struct ToMaX_ClientProbe
{
    static int ReadMem(ToMaX_Client &c, unsigned address, int length) { return c.ReadMem(address, length); }
    static int WriteMem(ToMaX_Client &c, unsigned address, int length) { return c.WriteMem(address, length); }
};

namespace fuzzmodule {

// No beeps, and a clock that steps by itself instead of sleeping; once, before
// the first client is made.
inline void quietPlatform()
{
    class SilentBeeper : public platform::Beeper
    {
    public:
        void beep(int, int) override {}
    };
    static SilentBeeper beeper;
    static platform::SteppingClock clock(1);
    platform::setBeeper(&beeper);
    platform::setMonotonicClock(&clock);
}

// A client that knows one command, `name` with the code `code`.
inline std::unique_ptr<ToMaX_Client> clientWithCommand(const char *name, std::uint32_t code)
{
    auto c = std::make_unique<ToMaX_Client>();
    TM_COMMAND_TYPE &cmd = c->Commands[0];
    std::strcpy(cmd.name, name);
    cmd.value.ul = code;
    c->CommandCount = 1;
    return c;
}

inline bool oneOf(int r, std::initializer_list<int> allowed)
{
    for (int a : allowed)
        if (r == a)
            return true;
    return false;
}

// The client talks to the module configuration file at `path` instead of a module.
inline void useImageFile(ToMaX_Client &client, const QString &path)
{
    std::memset(client.ImageFilePath, 0, sizeof client.ImageFilePath);
    std::strncpy(client.ImageFilePath, QFile::encodeName(path).constData(), sizeof client.ImageFilePath - 1);
    client.Transport = ToMaX_Client::TRANSPORT_IMAGE_FILE;
}

// Reads `length` bytes at `address` into the image; stops the process when the
// result is not one of `allowed` or a byte outside that range changed.
inline void checkReadMem(ToMaX_Client &client, unsigned address, int length, std::initializer_list<int> allowed)
{
    unsigned char before[ToMaX_Client::IMAGE_BYTES];
    std::memcpy(before, client.Image, sizeof before);
    if (!oneOf(ToMaX_ClientProbe::ReadMem(client, address, length), allowed))
        fuzzsupport::fail("ReadMem");
    for (unsigned a = 0; a < sizeof before; ++a)
        if ((a < address || a >= address + unsigned(length)) && before[a] != client.Image[a])
            fuzzsupport::fail("ReadMem changed the image outside its range");
}

} // namespace fuzzmodule
