// The boot sector of the card the preparation has just formatted is read
// back to check label and file system; a card that lies in it must be
// refused, never read past its bytes.
#include "fuzz/fuzzsupport.h"
#include "platform/cardformatter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray sector(reinterpret_cast<const char *>(data), int(size));
    const platform::FatVolume v = platform::parseFatBootSector(sector);
    if (!v.ok)
        return 0;
    if (size < 512 || data[510] != 0x55 || data[511] != 0xAA)
        fuzzsupport::fail("read without the boot signature");
    if (v.fileSystem != QLatin1String("FAT") && v.fileSystem != QLatin1String("FAT32"))
        fuzzsupport::fail("another file system name");
    if (v.label.size() > 11 || v.sizeBytes <= 0)
        fuzzsupport::fail("label or size out of range");
    return 0;
}
