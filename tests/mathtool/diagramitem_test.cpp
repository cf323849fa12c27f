/*
 * Exercises the diagram block item and the arrows between blocks. For each kind it checks the
 * outline, captions, defaults and flags, and it checks that captionless kinds drop the name and
 * description. It also covers how the description font shrinks to the block, how arrow lists stay
 * in order as arrows are added and removed, and that an arrow between overlapping blocks is not
 * drawn but stays in place. Blocks are built without a parent, and those added to a scene belong
 * to it.
 */
#include "mathtool_fixture.h"

#include "core/translation.h"

#include <QImage>
#include <QPainter>

namespace {

// The int is cast straight to calc::Kind, so tests can also pass values outside the enum, such as
// -1 and 99.
std::unique_ptr<DiagramItem> makeBlock(int kind)
{
    return std::make_unique<DiagramItem>(static_cast<calc::Kind>(kind), nullptr);
}

} // namespace

TEST(DiagramItem, EveryPlaceableKindHasItsOutlineCaptionsAndDefaults)
{
    for (int kind : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}) {
        SCOPED_TRACE(kind);
        auto block = makeBlock(kind);
        EXPECT_EQ(block->type(), 65551);
        EXPECT_EQ(block->diagramType(), kind);
        EXPECT_TRUE(block->hasCaptions());
        EXPECT_EQ(block->name(), translateText(DiagramItem::nameKey(kind)));
        const QString description = block->description();
        EXPECT_EQ(description, QString::fromLatin1(DiagramItem::initialDescription(kind)));
        // Input starts with an empty description. Every other kind in the list starts with a
        // 19-character text taken from initialDescription.
        EXPECT_EQ(description.size(), kind == calc::Input ? 0 : 19);
        // Kinds from Sum to Quotient in enum order get an outline 120 wide, from -60 to 60. The
        // others are 100 wide, from -50 to 50, and all are 100 tall, from -50 to 50.
        const bool wide = kind >= calc::Sum && kind <= calc::Quotient;
        EXPECT_EQ(block->polygon().boundingRect(), QRectF(wide ? -60 : -50, -50, wide ? 120 : 100, 100));
        // The first point repeats as the last, so the outline is a closed polygon.
        EXPECT_EQ(block->polygon().first(), block->polygon().last());
        EXPECT_EQ(block->descriptionCaption()->pos(), QPointF(wide ? -60 : -50, -10));
        EXPECT_FLOAT_EQ(block->offset(), 1.0f);
        EXPECT_FLOAT_EQ(block->amplifier(), 1.0f);
        EXPECT_EQ(block->typeOfData(), 0);
        EXPECT_EQ(block->bufferSize(), 2);
        EXPECT_TRUE(block->flags() & QGraphicsItem::ItemIsMovable);
        EXPECT_TRUE(block->flags() & QGraphicsItem::ItemSendsGeometryChanges);
    }
    EXPECT_EQ(Arrow(nullptr, nullptr).type(), 65540);
    EXPECT_EQ(DiagramTextItem().type(), 65539);
}

TEST(DiagramItem, KindsWithoutCaptionsIgnoreNameAndDescription)
{
    // CurvedShape and values outside the enum have no captions, so the setters below change
    // nothing. They still get a non-empty outline.
    for (int kind : {int(calc::CurvedShape), 13, -1, 99}) {
        SCOPED_TRACE(kind);
        auto block = makeBlock(kind);
        EXPECT_FALSE(block->hasCaptions());
        EXPECT_FALSE(DiagramItem::isPlaceableKind(kind));
        block->setName(QStringLiteral("x"));
        block->setDescription(QStringLiteral("y"));
        EXPECT_TRUE(block->name().isEmpty());
        EXPECT_TRUE(block->description().isEmpty());
        EXPECT_FALSE(block->polygon().isEmpty());
    }
}

TEST(DiagramItem, LongDescriptionsShrinkToTheBlockAndStopAtOnePoint)
{
    auto block = makeBlock(calc::Input);
    const QFont before = block->descriptionCaption()->font();
    block->setDescription(QStringLiteral("CH1:I"));
    EXPECT_EQ(block->descriptionCaption()->font(), before) << "a fitting text keeps the font";

    // "CH1:" plus 60 characters is wider than the 100-unit block, so the font steps down until the
    // caption's width is at most 100.
    block->setDescription(QStringLiteral("CH1:") + QString(60, QLatin1Char('x')));
    EXPECT_LE(block->descriptionCaption()->boundingRect().width(), 100.0);
    const int shrunk = block->descriptionCaption()->font().pointSize();
    EXPECT_LE(shrunk, 10);
    // Shrinking only goes down: a later short text does not bring back the larger size.
    block->setDescription(QStringLiteral("a"));
    EXPECT_EQ(block->descriptionCaption()->font().pointSize(), shrunk) << "a shorter text keeps the small font";

    // Too wide even at 1 pt: the shrinking ends there instead of looping for ever.
    block->setDescription(QString(20000, QLatin1Char('W')));
    EXPECT_EQ(block->descriptionCaption()->font().pointSize(), 1);
}

TEST(DiagramItem, ArrowsFollowTheirBlocksAndKeepTheirOrder)
{
    QGraphicsScene scene;
    auto *a = new DiagramItem(calc::Input, nullptr);
    auto *b = new DiagramItem(calc::Power, nullptr);
    auto *c = new DiagramItem(calc::Input, nullptr);
    for (DiagramItem *block : {a, b, c})
        scene.addItem(block);
    a->setPos(0, 0);
    b->setPos(400, 0);
    c->setPos(0, 400);
    QList<Arrow *> arrows;
    // The three arrows run from a, c and a again into b. b's list keeps them in the order addArrow
    // was called.
    for (DiagramItem *from : {a, c, a}) {
        auto *arrow = new Arrow(from, b);
        from->addArrow(arrow);
        b->addArrow(arrow);
        scene.addItem(arrow);
        arrow->updatePosition();
        arrows.append(arrow);
    }
    // updatePosition joins the two block positions, here (0,0) and (400,0).
    EXPECT_EQ(arrows[0]->line(), QLineF(0, 0, 400, 0));

    // Nothing calls updatePosition after this move. The block's geometry-change flag is what moves
    // its arrows.
    b->setPos(500, 100);
    EXPECT_EQ(arrows[0]->line(), QLineF(0, 0, 500, 100)) << "moving a block moves its arrows at once";
    EXPECT_EQ(arrows[1]->line(), QLineF(0, 400, 500, 100));

    // Removing the arrow from b leaves it in c's list and in the scene. Both must let go of it
    // before the delete, or they would keep a dangling pointer.
    b->removeArrow(arrows[1]);
    EXPECT_EQ(b->arrows(), (QList<Arrow *>{arrows[0], arrows[2]}));
    c->removeArrow(arrows[1]);
    scene.removeItem(arrows[1]);
    delete arrows[1];

    // a still holds arrows 0 and 2, so both are taken out of b's list and out of the scene.
    a->removeArrows();
    EXPECT_TRUE(a->arrows().isEmpty());
    EXPECT_TRUE(b->arrows().isEmpty()) << "removeArrows takes the arrows out of the other end too";
    EXPECT_TRUE(itemsOfType<Arrow>(scene).isEmpty());
}

TEST(DiagramItem, ArrowBetweenOverlappingBlocksIsNotDrawnButStays)
{
    QGraphicsScene scene(0, 0, 800, 400);
    auto *a = new DiagramItem(calc::Input, nullptr);
    auto *b = new DiagramItem(calc::Mean, nullptr);
    scene.addItem(a);
    scene.addItem(b);
    a->setPos(100, 200);
    b->setPos(400, 200);
    auto *arrow = new Arrow(a, b);
    a->addArrow(arrow);
    b->addArrow(arrow);
    scene.addItem(arrow);
    arrow->updatePosition();

    QImage image(800, 400, QImage::Format_ARGB32);
    const auto render = [&] {
        image.fill(Qt::white);
        QPainter painter(&image);
        scene.render(&painter);
    };
    render();
    // The head has three points once a render has painted the arrow. Mean at (400,200) has its
    // left edge at 400 - 50 = 350.
    ASSERT_EQ(arrow->head().size(), 3);
    EXPECT_EQ(arrow->head().first(), QPointF(350, 200)) << "the tip sits on the end block's left edge";
    // After painting, the line ends at the start block's position (100,200).
    EXPECT_EQ(arrow->line().p2(), QPointF(100, 200));

    // At x 160, b spans 110 to 210 and a spans 50 to 150, so the outlines overlap. Painting leaves
    // the head as it was, and the arrow stays in the scene and in a's list.
    b->setPos(160, 200);
    const QPolygonF headBefore = arrow->head();
    render();
    EXPECT_EQ(arrow->head(), headBefore) << "nothing is drawn for overlapping blocks";
    EXPECT_EQ(itemsOfType<Arrow>(scene).size(), 1);
    EXPECT_EQ(a->arrows().size(), 1);
}
