// Math tool workspaces are edited by hand and passed around: the reader and the
// rebuilding of a diagram from its records must take any bytes.
#include "fuzz/fuzzsupport.h"
#include "mathtool/diagramscene.h"
#include "mathtool/mathworkspace.h"
#include "platform/locale.h"

#include <QApplication>

namespace {

// The scene needs widgets; the common set-up made a core application only.
void ensureWidgets()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    delete QCoreApplication::instance();
    new QApplication(argc, argv);
    platform::setupNumericLocale();
}

void rebuild(DiagramScene &scene, const MathWorkspaceParser &parser)
{
    scene.clearDiagram();
    scene.setOutputPlaced(false);
    for (int i = 0; i < parser.textCount(); ++i)
        scene.createTextFromRecord(parser.text(i));
    for (int i = 0; i < parser.blockCount(); ++i)
        scene.createBlockFromRecord(parser.block(i));
    for (int i = 0; i < parser.arrowCount(); ++i)
        scene.createArrowFromRecord(parser.arrow(i));
}

int count(const DiagramScene &scene, int type)
{
    int n = 0;
    for (const QGraphicsItem *item : scene.items())
        n += item->type() == type;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ensureWidgets();
    static DiagramScene scene(nullptr);
    static DiagramScene second(nullptr);
    // The scenes are emptied before the execution ends: items left for the
    // next one made libFuzzer take nearly every execution for a leak, run it
    // again and search the heap.
    struct ClearScenes
    {
        ~ClearScenes()
        {
            scene.clearDiagram();
            second.clearDiagram();
        }
    } clearScenes;
    MathWorkspaceParser parser =
        MathWorkspaceParser::fromBytes(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    if (!parser.checkHeader())
        return 0;
    parser.parseSections();
    rebuild(scene, parser);

    int outputs = 0;
    for (const QGraphicsItem *item : scene.items()) {
        if (item->type() != DiagramItem::Type)
            continue;
        const auto *block = static_cast<const DiagramItem *>(item);
        if (!DiagramItem::isPlaceableKind(block->diagramType()) || block->bufferSize() < 1)
            fuzzsupport::fail("a block the editor could not have made");
        outputs += block->diagramType() == calc::Output;
        for (const Arrow *arrow : block->arrows()) {
            if (!arrow->startItem() || !arrow->endItem() || arrow->startItem() == arrow->endItem())
                fuzzsupport::fail("an arrow without two blocks");
        }
    }
    if (outputs > 1)
        fuzzsupport::fail("two output blocks");

    // What we write we read back: every block again (free texts may hold
    // lines that read as sections, so only diagrams without texts are compared).
    const QByteArray written = workspaceBytes(scene);
    MathWorkspaceParser again = MathWorkspaceParser::fromBytes(written);
    if (!again.checkHeader())
        fuzzsupport::fail("our own file has no header");
    again.parseSections();
    if (parser.textCount() == 0) {
        const int blocks = count(scene, DiagramItem::Type);
        const int arrows = count(scene, Arrow::Type);
        rebuild(second, again);
        if (count(second, DiagramItem::Type) != blocks || again.textCount() != 0)
            fuzzsupport::fail("blocks lost in a save and load");
        if (count(second, Arrow::Type) > arrows)
            fuzzsupport::fail("arrows gained in a save and load");
    }
    return 0;
}
