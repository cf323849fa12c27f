// "Config.ini" travels with recordings and can be edited by hand. Whatever it
// holds, reading ends, and what is written reads back to the same file.
#include "fuzz/fuzzsupport.h"
#include "plot/graphicconfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString folder = fuzzsupport::freshWorkFolder();
    if (!fuzzsupport::writeInput(folder + "/Config.ini", data, size))
        return 0;
    {
        GraphicConfig config(folder);
        for (int i = -1; i <= config.recordCount(); ++i) {
            config.channelLevelOut(i);
            config.channelName(i);
        }
        config.addChannel(99, 123456, 0, 1, "x", "#000000");
        config.commitAddedChannels(false);
        config.deleteChannel(config.channelIndex(0), true);
        if (!config.write())
            fuzzsupport::fail("writing the configuration failed");
    }
    const QByteArray first = fuzzsupport::readFile(folder + "/Config.ini");
    {
        GraphicConfig again(folder);
        if (!again.write())
            fuzzsupport::fail("writing the configuration again failed");
    }
    if (fuzzsupport::readFile(folder + "/Config.ini") != first)
        fuzzsupport::fail("a written configuration does not read back to itself");
    fuzzsupport::checkFolderHolds(folder, {"Config.ini"});
    fuzzsupport::checkNothingOutside();
    return 0;
}
