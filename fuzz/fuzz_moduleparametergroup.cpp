// A parameter-group file is any text the user loads into a module (here a
// module configuration file): every line either confirms a value or ends the
// load with a result code; nothing outside the parameters' bytes changes, and
// a group saved afterwards loads back without a single change.
#include <memory>

#include "fuzz/fuzzmodule.h"
#include "module/configfile.h"
#include "tests/common/moduledescription.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::unique_ptr<ToMaX_Client> client = [] {
        fuzzmodule::quietPlatform();
        auto c = std::make_unique<ToMaX_Client>();
        const QString work = fuzzsupport::freshWorkFolder();
        const QString desc = work + "/0x00010A06_0.tmf";
        const QByteArray text = moduletest::descriptionText();
        if (!fuzzsupport::writeInput(desc, reinterpret_cast<const uint8_t *>(text.constData()), size_t(text.size()))
            || c->Read_Desc_File(desc.toStdWString().c_str(), 0, -1) != 0 || c->GroupCount != 2)
            fuzzsupport::fail("fixture description");
        return c;
    }();

    const QString work = fuzzsupport::freshWorkFolder();
    const QString cnf = work + "/EvRec.cnf";
    const QString groupFile = work + "/group.txt";
    // A first byte 0, 1 or 2 names the group (2 is none), else group 0.
    int group = 0;
    if (size > 0 && data[0] < 3) {
        group = data[0];
        ++data;
        --size;
    }
    const configfile::Image image = configfile::configTemplate(6);
    const QByteArray original(reinterpret_cast<const char *>(image.data()), int(image.size()));
    if (!fuzzsupport::writeInput(cnf, image.data(), image.size()) || !fuzzsupport::writeInput(groupFile, data, size))
        return 0;
    fuzzmodule::useImageFile(*client, cnf);
    if (client->Connect(1) != 0)
        fuzzsupport::fail("Connect");

    const int r = client->LoadParameterGroup(group, groupFile.toStdWString().c_str());
    if (r != 0 && r != 7 && r != 8 && r != 11)
        fuzzsupport::fail("LoadParameterGroup result");
    if ((group >= client->GroupCount) != (r == 8))
        fuzzsupport::fail("group index check");

    // Saved now, the group loads back without a change to the file.
    if (group < client->GroupCount) {
        const QString saved = work + "/saved.txt";
        if (client->SaveParameterGroup(group, saved.toStdWString().c_str()) != 0)
            fuzzsupport::fail("SaveParameterGroup");
        client->Close();
        const QByteArray before = fuzzsupport::readFile(cnf);
        if (client->Connect(1) != 0)
            fuzzsupport::fail("Connect again");
        if (client->LoadParameterGroup(group, saved.toStdWString().c_str()) != 0)
            fuzzsupport::fail("a saved group does not load back");
        client->Close();
        if (fuzzsupport::readFile(cnf) != before)
            fuzzsupport::fail("loading a saved group changed the file");
    }
    client->Close();

    // Only the bytes of the parameters (image addresses below the size of the
    // description) may differ, and the file keeps its 256 bytes.
    const QByteArray after = fuzzsupport::readFile(cnf);
    if (after.size() != original.size())
        fuzzsupport::fail("file size changed");
    for (int i = 0; i < after.size(); ++i) {
        const bool parameterByte = i >= 8 && unsigned(i - 8) < client->ImageSize;
        if (!parameterByte && after[i] != original[i])
            fuzzsupport::fail("a byte outside the parameters changed");
    }
    fuzzsupport::checkNothingOutside();
    return 0;
}
