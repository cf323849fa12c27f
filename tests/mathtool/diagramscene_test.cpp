/*
 * Drives the diagram scene with mouse events from the fixture's helpers. It checks which drags
 * between blocks in line mode become arrows, and that drags ending on captions, on empty space or
 * with the right button make none. It also checks that blocks and texts are placed by left clicks
 * with only one Output allowed, that colour setters touch only selected items of their type, that
 * empty texts go away on losing focus, and that raising or lowering a block steps past the blocks
 * it collides with.
 */
#include "mathtool_fixture.h"

#include <QSignalSpy>
#include <vector>

namespace {

// The point where a drag starts or ends on a block: pos plus (125,50) for a CurvedShape, and the
// fixture's blockGrip for every other kind.
QPointF grip(const DiagramItem *block)
{
    if (block->diagramType() == calc::CurvedShape)
        return block->pos() + QPointF(125, 50);
    return blockGrip(block);
}

// from and to index the case's blocks; accepted says whether the drag must add exactly one arrow.
struct LinkStep
{
    int from;
    int to;
    bool accepted;
};

struct LinkCase
{
    const char *name;
    std::vector<int> kinds;
    std::vector<LinkStep> steps;
};

namespace K = calc;

} // namespace

// The link rules, one row per end kind: each step draws a line with the mouse
// from one block to another and says whether an arrow must appear.
TEST(DiagramScene, LinkRulesPerEndKind)
{
    // Steps run in order, so earlier arrows count against limits. In Power the same Input is
    // accepted twice and refused a third time. In Quotient the first step feeds Input into Mean so
    // that Mean can then be a computed operand.
    const LinkCase cases[] = {
        {"AmpHour: one non-constant", {K::Input, K::Input, K::Constant, K::AmpHour},
         {{2, 3, false}, {0, 3, true}, {1, 3, false}}},
        {"Mean: one non-constant", {K::Input, K::Constant, K::Mean}, {{1, 2, false}, {0, 2, true}, {0, 2, false}}},
        {"RollingAverage: one non-constant", {K::Input, K::Constant, K::RollingAverage},
         {{1, 2, false}, {0, 2, true}, {0, 2, false}}},
        {"EffectiveResult: one non-constant", {K::Input, K::Constant, K::EffectiveResult},
         {{1, 2, false}, {0, 2, true}, {0, 2, false}}},
        {"Power: two, the same source twice", {K::Input, K::Constant, K::Power},
         {{1, 2, false}, {0, 2, true}, {0, 2, true}, {0, 2, false}}},
        {"Energy: two non-constants", {K::Input, K::Input, K::Constant, K::Energy},
         {{2, 3, false}, {0, 3, true}, {1, 3, true}, {0, 3, false}}},
        {"Sum: input first, then one constant", {K::Input, K::Input, K::Constant, K::Sum},
         {{0, 3, true}, {1, 3, false}, {2, 3, true}, {1, 3, false}}},
        {"Product: constant first, then one non-constant", {K::Constant, K::Constant, K::Input, K::Product},
         {{0, 3, true}, {1, 3, false}, {2, 3, true}, {1, 3, false}}},
        {"Quotient: a computed operand and a constant", {K::Input, K::Mean, K::Constant, K::Quotient},
         {{0, 1, true}, {1, 3, true}, {0, 3, false}, {2, 3, true}}},
        {"Output: one arrow, never a source", {K::Input, K::Input, K::Output, K::Mean},
         {{0, 2, true}, {1, 2, false}, {2, 3, false}}},
        {"Input and Constant take nothing", {K::Input, K::Constant, K::Mean, K::Input},
         {{0, 3, false}, {0, 1, false}, {2, 3, false}, {2, 1, false}}},
        {"CurvedShape: any number but not from Output", {K::Input, K::Input, K::Constant, K::CurvedShape, K::Output},
         {{0, 3, true}, {1, 3, true}, {2, 3, true}, {4, 3, false}}},
        {"A block to itself", {K::Mean, K::Sum}, {{0, 0, false}, {1, 1, false}}},
    };
    for (const LinkCase &c : cases) {
        SCOPED_TRACE(c.name);
        DiagramScene scene(nullptr);
        scene.setSceneRect(0, 0, 5000, 5000);
        std::vector<DiagramItem *> blocks;
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            auto *block = new DiagramItem(static_cast<calc::Kind>(c.kinds[i]), nullptr);
            scene.addItem(block);
            // Blocks step 300 to the right and alternate in height, so they never overlap: i=0 at
            // (200,300), i=1 at (500,500), i=2 at (800,300).
            block->setPos(200 + 300 * qreal(i), 300 + 200 * qreal(i % 2));
            blocks.push_back(block);
        }
        scene.setMode(DiagramScene::LinePointerMode);
        for (size_t s = 0; s < c.steps.size(); ++s) {
            const LinkStep &step = c.steps[s];
            SCOPED_TRACE(s);
            const int before = itemsOfType<Arrow>(scene).size();
            sceneDrag(scene, grip(blocks[step.from]), grip(blocks[step.to]));
            const QList<Arrow *> arrows = itemsOfType<Arrow>(scene);
            ASSERT_EQ(arrows.size(), before + (step.accepted ? 1 : 0));
            // Expected item count: the arrows, plus three items per block, minus two for each
            // CurvedShape, which has no captions. A line left over from the drag would add one
            // more.
            EXPECT_EQ(scene.items().size(), itemsOfType<Arrow>(scene).size() + 3 * int(blocks.size())
                          - (std::count(c.kinds.begin(), c.kinds.end(), int(K::CurvedShape)) * 2))
                << "the temporary line is gone";
            if (step.accepted) {
                // A new arrow is last in both end blocks' lists and sits at z -1000, behind the
                // blocks.
                Arrow *arrow = blocks[step.to]->arrows().last();
                EXPECT_EQ(arrow->startItem(), blocks[step.from]);
                EXPECT_EQ(blocks[step.from]->arrows().last(), arrow);
                EXPECT_EQ(arrow->zValue(), -1000);
            }
        }
    }
}

TEST(DiagramScene, LinesOnCaptionsOrEmptySpaceAndOtherButtonsMakeNoArrow)
{
    DiagramScene scene(nullptr);
    scene.setSceneRect(0, 0, 5000, 5000);
    auto *input = new DiagramItem(K::Input, nullptr);
    auto *mean = new DiagramItem(K::Mean, nullptr);
    scene.addItem(input);
    scene.addItem(mean);
    input->setPos(300, 300);
    mean->setPos(700, 300);
    scene.setMode(DiagramScene::LinePointerMode);

    // Mean's formula covers its centre; its name stands under the block.
    const QPointF onDescription = mean->mapToScene(mean->descriptionCaption()->boundingRect().center()
                                                   + mean->descriptionCaption()->pos());
    // Drags end on Mean's description, then below the block (60 is past its bottom edge at 50),
    // then on empty space. None of them may link.
    sceneDrag(scene, grip(input), onDescription);
    sceneDrag(scene, grip(input), mean->pos() + QPointF(-40, 60));
    sceneDrag(scene, grip(input), QPointF(2000, 2000));
    EXPECT_TRUE(itemsOfType<Arrow>(scene).isEmpty());

    sceneMouse(scene, QEvent::GraphicsSceneMousePress, grip(input), Qt::RightButton);
    sceneMouse(scene, QEvent::GraphicsSceneMouseMove, grip(mean), Qt::RightButton);
    sceneMouse(scene, QEvent::GraphicsSceneMouseRelease, grip(mean), Qt::RightButton);
    EXPECT_TRUE(itemsOfType<Arrow>(scene).isEmpty());
    // Two blocks with three items each, and no line left over from the right-button drag.
    EXPECT_EQ(scene.items().size(), 6) << "no temporary line is left behind";

    // A left drag between the same two grips does link, so the misses above came from where they
    // ended or from the button.
    sceneDrag(scene, grip(input), grip(mean));
    EXPECT_EQ(itemsOfType<Arrow>(scene).size(), 1);
}

TEST(DiagramScene, PlacesBlocksAndTextsAndOnlyOneOutput)
{
    qRegisterMetaType<DiagramItem *>();
    qRegisterMetaType<QGraphicsTextItem *>();
    DiagramScene scene(nullptr);
    scene.setSceneRect(0, 0, 5000, 5000);
    QSignalSpy inserted(&scene, &DiagramScene::itemInserted);
    QSignalSpy texts(&scene, &DiagramScene::textInserted);
    QSignalSpy exists(&scene, &DiagramScene::outputExists);

    scene.setItemColor(Qt::yellow);
    scene.setMode(DiagramScene::PlaceBlockMode);
    scene.setItemType(K::Output);
    sceneClick(scene, QPointF(500, 500));
    // Only one Output may exist, so across both clicks one block is inserted and outputExists is
    // emitted once.
    sceneClick(scene, QPointF(900, 500));
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(exists.size(), 1);
    ASSERT_EQ(itemsOfType<DiagramItem>(scene).size(), 1);
    DiagramItem *output = itemsOfType<DiagramItem>(scene).first();
    EXPECT_EQ(output->pos(), QPointF(500, 500));
    // The placed block takes the colour set through setItemColor before placing.
    EXPECT_EQ(output->brush().color(), QColor(Qt::yellow));
    EXPECT_TRUE(scene.outputPlaced());

    scene.setItemType(static_cast<calc::Kind>(11));
    EXPECT_EQ(scene.itemType(), K::Output) << "a kind without a button is not taken";

    sceneClick(scene, QPointF(500, 900), Qt::RightButton);
    EXPECT_EQ(inserted.size(), 1) << "only the left button places";

    scene.setMode(DiagramScene::PlaceTextMode);
    sceneClick(scene, QPointF(100, 100));
    ASSERT_EQ(texts.size(), 1);
    // The text comes back through the textInserted signal; it must be a DiagramTextItem placed at
    // the click, above blocks at z 1000 and editable.
    auto *text = qobject_cast<DiagramTextItem *>(texts.first().first().value<QGraphicsTextItem *>());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->zValue(), 1000);
    EXPECT_EQ(text->pos(), QPointF(100, 100));
    EXPECT_EQ(text->textInteractionFlags(), Qt::TextEditorInteraction);
}

TEST(DiagramScene, ColoursGoToTheSelectedItemsOfTheirTypeOnly)
{
    DiagramScene scene(nullptr);
    auto *a = new DiagramItem(K::Input, nullptr);
    auto *b = new DiagramItem(K::Mean, nullptr);
    scene.addItem(a);
    scene.addItem(b);
    b->setPos(400, 0);
    a->setBrush(Qt::white);
    auto *arrow = new Arrow(a, b);
    a->addArrow(arrow);
    b->addArrow(arrow);
    scene.addItem(arrow);
    arrow->updatePosition();
    auto *text = new DiagramTextItem;
    scene.addItem(text);

    a->setSelected(true);
    arrow->setSelected(true);
    // setItemColor recolours only selected blocks, so the selected arrow keeps black; setLineColor
    // then recolours only the arrow.
    scene.setItemColor(Qt::red);
    EXPECT_EQ(a->brush().color(), QColor(Qt::red));
    EXPECT_EQ(arrow->color(), QColor(Qt::black));
    scene.setLineColor(Qt::blue);
    EXPECT_EQ(arrow->color(), QColor(Qt::blue));
    EXPECT_EQ(a->brush().color(), QColor(Qt::red));
    // The colour is stored for the scene, but the text is not selected, so it stays black.
    scene.setTextColor(Qt::yellow);
    EXPECT_EQ(text->defaultTextColor(), QColor(Qt::black)) << "the text is not selected";
    EXPECT_EQ(scene.textColor(), QColor(Qt::yellow));
}

TEST(DiagramScene, EmptyTextIsRemovedWhenItLosesTheFocus)
{
    DiagramScene scene(nullptr);
    scene.setMode(DiagramScene::PlaceTextMode);
    sceneClick(scene, QPointF(10, 10));
    sceneClick(scene, QPointF(300, 10));
    QList<DiagramTextItem *> texts = itemsOfType<DiagramTextItem>(scene);
    ASSERT_EQ(texts.size(), 2);
    texts[0]->setPlainText(QStringLiteral("kept"));
    QPointer<DiagramTextItem> kept(texts[0]);
    QPointer<DiagramTextItem> empty(texts[1]);
    // The empty text gets lostFocus twice. The deletion is deferred, so posted DeferredDelete
    // events are flushed before the QPointers are checked.
    emit kept->lostFocus(kept);
    emit empty->lostFocus(empty);
    emit empty->lostFocus(empty);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(kept);
    EXPECT_FALSE(empty);
    EXPECT_EQ(itemsOfType<DiagramTextItem>(scene).size(), 1);
}

TEST(DiagramScene, BringToFrontAndSendToBackStepPastTheCollidingBlocks)
{
    DiagramScene scene(nullptr);
    auto *a = new DiagramItem(K::Input, nullptr);
    auto *b = new DiagramItem(K::Mean, nullptr);
    auto *far = new DiagramItem(K::Mean, nullptr);
    for (DiagramItem *block : {a, b, far})
        scene.addItem(block);
    b->setPos(40, 40);
    far->setPos(1000, 1000);
    // far does not collide with a, so its z of 7 plays no part. bringToFront puts a just above b:
    // 0.5 + 0.1 = 0.6.
    b->setZValue(0.5);
    far->setZValue(7);
    a->setSelected(true);
    scene.bringToFront();
    EXPECT_DOUBLE_EQ(a->zValue(), 0.6);
    scene.sendToBack();
    EXPECT_DOUBLE_EQ(a->zValue(), 0.0) << "b above a is not below or at 0";
    // With b at -0.2, sendToBack puts a just below it. -0.2 - 0.1 in double arithmetic gives
    // -0.30000000000000004.
    b->setZValue(-0.2);
    scene.sendToBack();
    EXPECT_DOUBLE_EQ(a->zValue(), -0.30000000000000004);
}
