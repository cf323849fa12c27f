// A module configuration file is any file the user opens in place of the
// module. The client must answer with result codes and never write outside
// the file's 256 bytes.
#include <QFile>

#include <memory>

#include "fuzz/fuzzmodule.h"

using fuzzmodule::oneOf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::unique_ptr<ToMaX_Client> client = [] {
        fuzzmodule::quietPlatform();
        return fuzzmodule::clientWithCommand("CMD_SAVE", 0x20);
    }();

    const QString work = fuzzsupport::freshWorkFolder();
    const QString path = work + "/EvRec.cnf";
    if (!fuzzsupport::writeInput(path, data, size))
        return 0;
    const QByteArray original(reinterpret_cast<const char *>(data), int(size));
    fuzzmodule::useImageFile(*client, path);
    client->ImageSize = 248;
    client->DescriptionSignature = 0x00010A06;

    if (!oneOf(client->Connect(1), {0, 5, 6}))
        fuzzsupport::fail("Connect");
    if (!oneOf(client->GetSignature(), {0, 5, 10, 12}) || !oneOf(client->CheckSignature(), {0, 5, 10}))
        fuzzsupport::fail("signature");

    // Reads and writes at addresses and lengths the input chooses, some past the end.
    const uint8_t choice = size > 0 ? data[0] : 0;
    const unsigned steps[][2] = {{0, 248}, {choice, 16}, {240, 16}, {unsigned(choice) * 2, 255}, {8190, 2}};
    for (const auto &s : steps) {
        fuzzmodule::checkReadMem(*client, s[0], int(s[1]), {0, 3, 5, 6});
        if (!oneOf(ToMaX_ClientProbe::WriteMem(*client, s[0], int(s[1])), {0, 3, 5, 7}))
            fuzzsupport::fail("WriteMem");
    }
    client->Image[0] ^= 0xFF;
    if (!oneOf(ToMaX_ClientProbe::WriteMem(*client, 0, 1), {0, 5, 7}) || !oneOf(client->SendCommand("CMD_SAVE"), {0, 5}))
        fuzzsupport::fail("write and save");
    if (!oneOf(ToMaX_ClientProbe::WriteMem(*client, 100, 300), {7}))
        fuzzsupport::fail("a write of 300 bytes");
    client->Close();

    // Only the image part of the first 256 bytes may have changed, and only
    // in a file that starts with the header.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fuzzsupport::fail("file gone");
    const QByteArray after = f.readAll();
    if (!original.startsWith(QByteArray("C\0\0\0", 4)) && after != original)
        fuzzsupport::fail("a file without the header was written");
    if (after.size() > qMax(original.size(), 256))
        fuzzsupport::fail("file grew past 256 bytes");
    for (int i = 0; i < qMin(8, after.size()); ++i)
        if (after[i] != (i < original.size() ? original[i] : '\0'))
            fuzzsupport::fail("header or signature changed");
    if (after.mid(256) != original.mid(256))
        fuzzsupport::fail("bytes past the first 256 changed");
    fuzzsupport::checkNothingOutside();
    return 0;
}
