/*
 * Turns left presses into diagram content by mode. In block mode a press places a DiagramItem,
 * with at most one output block. In line mode a press starts a rubber-band line, and the release
 * turns it into an Arrow when linkAllowed accepts the pair. In text mode a press places an
 * editable DiagramTextItem. Every arrow is held in the scene and in the arrow lists of both its
 * blocks, so each removal path unlinks it from both blocks before deleting it. The record
 * functions rebuild a saved diagram, and arrows find their blocks by position, so blocks must be
 * created before arrows.
 */
#include "mathtool/diagramscene.h"

#include "mathtool/mathworkspace.h"

#include <QGraphicsLineItem>
#include <QGraphicsSceneMouseEvent>
#include <QTextCursor>
#include <cmath>

namespace {

// Arrows stack far below the blocks, which start at z 0 and move by tenths in restack, so link
// lines run under the outlines; free texts stack far above everything.
constexpr qreal kArrowZ = -1000.0;
constexpr qreal kTextZ = 1000.0;

// Counts only the arrows that end at the block: each comparison adds 1 or 0. Arrows the block
// starts are not counted.
int incomingArrows(const DiagramItem *block)
{
    int n = 0;
    for (const Arrow *a : block->arrows())
        n += a->endItem() == block;
    return n;
}

// Checks arrows in both directions, but linkAllowed calls it only for a sum, product or quotient
// end block; arrows such a block starts begin at itself, which is no constant, so only its
// incoming arrows can make this true.
bool fedByConstant(const DiagramItem *block)
{
    for (const Arrow *a : block->arrows()) {
        if (a->startItem()->diagramType() == calc::Constant)
            return true;
    }
    return false;
}

} // namespace

// The menu is passed to every block created here, as its context menu; the scene does not delete
// it.
DiagramScene::DiagramScene(QMenu *itemMenu, QObject *parent)
    : QGraphicsScene(parent)
    , m_itemMenu(itemMenu)
{
}

DiagramScene::~DiagramScene()
{
    clearDiagram();
}

// A kind that cannot be placed is ignored and the previous kind stays, so a press in block mode
// never builds the curved shape or a kind out of range.
void DiagramScene::setItemType(calc::Kind type)
{
    if (DiagramItem::isPlaceableKind(type))
        m_itemType = type;
}

// The colour is kept for the next lines and arrows. Selected arrows are recoloured as well, and
// the scene is repainted because Arrow::setColor only stores the colour.
void DiagramScene::setLineColor(const QColor &color)
{
    m_lineColor = color;
    if (!hasSelectedItemOfType(Arrow::Type))
        return;
    for (QGraphicsItem *item : selectedItems()) {
        if (item->type() == Arrow::Type)
            static_cast<Arrow *>(item)->setColor(color);
    }
    update();
}

void DiagramScene::setTextColor(const QColor &color)
{
    m_textColor = color;
    if (!hasSelectedItemOfType(DiagramTextItem::Type))
        return;
    for (QGraphicsItem *item : selectedItems()) {
        if (item->type() == DiagramTextItem::Type)
            static_cast<DiagramTextItem *>(item)->setDefaultTextColor(color);
    }
}

void DiagramScene::setItemColor(const QColor &color)
{
    m_itemColor = color;
    if (!hasSelectedItemOfType(DiagramItem::Type))
        return;
    for (QGraphicsItem *item : selectedItems()) {
        if (item->type() == DiagramItem::Type)
            static_cast<DiagramItem *>(item)->setBrush(color);
    }
}

bool DiagramScene::hasSelectedItemOfType(int type) const
{
    for (const QGraphicsItem *item : selectedItems()) {
        if (item->type() == type)
            return true;
    }
    return false;
}

// Ends editing by clearing the selection highlight, and removes a text left empty. A text that is
// already out of this scene, for example one taken out by deleteTextItem, is left alone.
void DiagramScene::editorLostFocus(DiagramTextItem *item)
{
    if (!item || item->scene() != this)
        return;
    QTextCursor cursor = item->textCursor();
    cursor.clearSelection();
    item->setTextCursor(cursor);
    if (item->toPlainText().isEmpty()) {
        // Out of the scene at once and never again through this path, so a
        // delete command or a load that follows finds nothing left to delete.
        disconnect(item, nullptr, this, nullptr);
        removeItem(item);
        if (m_textItem == item)
            m_textItem = nullptr;
        // deleteLater rather than delete, because this runs from the text's own lostFocus signal,
        // inside its focusOutEvent.
        item->deleteLater();
    }
}

void DiagramScene::deleteTextItem(DiagramTextItem *text)
{
    // Removing a focused text sends it a focus-out; it must not come back here.
    disconnect(text, nullptr, this, nullptr);
    // A text already taken out of the scene is only deleted.
    if (text->scene() == this)
        removeItem(text);
    if (m_textItem == text)
        m_textItem = nullptr;
    delete text;
}

// The rubber-band line goes first and m_line is cleared, so the line is not deleted a second time
// among the other top-level items and no stale pointer is left. m_outputPlaced is not touched
// here; loadWorkspace resets it after calling this.
void DiagramScene::clearDiagram()
{
    if (m_line) {
        removeItem(m_line);
        delete m_line;
        m_line = nullptr;
    }
    QList<Arrow *> arrows;
    QList<QGraphicsItem *> others;
    for (QGraphicsItem *item : items()) {
        // Children such as block captions are deleted by their parent block, so deleting them here
        // as well would free them twice.
        if (item->parentItem())
            continue;
        if (item->type() == Arrow::Type)
            arrows.append(static_cast<Arrow *>(item));
        else
            others.append(item);
    }
    // Arrows first: their blocks' lists must not hold freed arrows meanwhile.
    for (Arrow *arrow : arrows) {
        arrow->startItem()->removeArrow(arrow);
        arrow->endItem()->removeArrow(arrow);
        removeItem(arrow);
        delete arrow;
    }
    for (QGraphicsItem *item : others) {
        if (item->type() == DiagramTextItem::Type) {
            deleteTextItem(static_cast<DiagramTextItem *>(item));
            continue;
        }
        // Blocks deleted here no longer list any arrow, because the loop above unlinked every
        // arrow first.
        removeItem(item);
        delete item;
    }
    m_textItem = nullptr;
}

// The new text gets the scene font, is editable in place and sits above all other items. Its
// focus-out is wired to editorLostFocus, and its selection change is forwarded as this scene's
// itemSelected signal. It becomes m_textItem until it is removed.
DiagramTextItem *DiagramScene::newTextItem()
{
    m_textItem = new DiagramTextItem();
    m_textItem->setFont(m_font);
    m_textItem->setTextInteractionFlags(Qt::TextEditorInteraction);
    m_textItem->setZValue(kTextZ);
    connect(m_textItem, &DiagramTextItem::lostFocus, this, &DiagramScene::editorLostFocus);
    connect(m_textItem, &DiagramTextItem::selectedChange, this, &DiagramScene::itemSelected);
    addItem(m_textItem);
    return m_textItem;
}

void DiagramScene::mousePressEvent(QGraphicsSceneMouseEvent *mouseEvent)
{
    // Presses with other buttons return before the base handler, so they neither select an item
    // nor start a move.
    if (mouseEvent->button() != Qt::LeftButton)
        return;

    switch (m_mode) {
    case PlaceBlockMode: {
        // A second output is refused with outputExists, and nothing is placed. The flag is only
        // cleared by deleting the output block or by loading a workspace.
        if (m_itemType == calc::Output) {
            if (m_outputPlaced) {
                emit outputExists();
                break;
            }
            m_outputPlaced = true;
        }
        auto *item = new DiagramItem(m_itemType, m_itemMenu);
        item->setBrush(m_itemColor);
        addItem(item);
        // The position is set after addItem: the press point becomes the block's origin.
        item->setPos(mouseEvent->scenePos());
        emit itemInserted(item);
        break;
    }
    case LinePointerMode:
        // A line left over from a press that was never released is replaced by the new one.
        if (m_line) {
            removeItem(m_line);
            delete m_line;
        }
        m_line = new QGraphicsLineItem(QLineF(mouseEvent->scenePos(), mouseEvent->scenePos()));
        m_line->setPen(QPen(m_lineColor, 2));
        addItem(m_line);
        break;
    case PlaceTextMode: {
        DiagramTextItem *text = newTextItem();
        text->setDefaultTextColor(m_textColor);
        text->setPos(mouseEvent->scenePos());
        emit textInserted(text);
        break;
    }
    default:
        break;
    }
    // The base handler runs for every left press, including placing presses, so an item under the
    // cursor can still be selected.
    QGraphicsScene::mousePressEvent(mouseEvent);
}

void DiagramScene::mouseMoveEvent(QGraphicsSceneMouseEvent *mouseEvent)
{
    // In line mode only the line's end follows the mouse. In the placing modes, moves never reach
    // the base handler, so nothing is dragged.
    if (m_mode == LinePointerMode && m_line) {
        m_line->setLine(QLineF(m_line->line().p1(), mouseEvent->scenePos()));
    } else if (m_mode == PointerMode) {
        QGraphicsScene::mouseMoveEvent(mouseEvent);
    }
}

// Example: a Sum with one arrow from an Input has incoming 1 and fedByConstant false. A Constant
// as start gives fromConstant true, which differs, so it is allowed; a second Input gives false ==
// false, so it is refused.
bool DiagramScene::linkAllowed(const DiagramItem *start, const DiagramItem *end)
{
    if (!start || !end || start == end)
        return false;
    const int s = start->diagramType();
    const int e = end->diagramType();
    const bool fromConstant = s == calc::Constant;
    const int incoming = incomingArrows(end);

    switch (e) {
    // These blocks take exactly one operand, and it must not be a constant.
    case calc::AmpHour:
    case calc::Mean:
    case calc::RollingAverage:
    case calc::EffectiveResult:
        if (incoming > 0 || fromConstant)
            return false;
        break;
    // These blocks take up to two operands, and neither may be a constant.
    case calc::Power:
    case calc::Energy:
        if (fromConstant || incoming >= 2)
            return false;
        break;
    case calc::Sum:
    case calc::Product:
    case calc::Quotient:
        // One constant and one non-constant operand, in either order.
        if (incoming >= 2)
            return false;
        if (incoming == 1 && fromConstant == fedByConstant(end))
            return false;
        break;
    default:
        break;
    }
    // Outputs start nothing, while inputs and constants receive nothing, whatever their operand
    // rules above.
    if (s == calc::Output || e == calc::Input || e == calc::Constant)
        return false;
    // Any arrow at all on an output refuses another one; since outputs start none, that arrow is
    // its single input.
    if (e == calc::Output && !end->arrows().isEmpty())
        return false;
    return true;
}

void DiagramScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *mouseEvent)
{
    if (m_line && m_mode == LinePointerMode) {
        // The items under both ends are collected before the line is deleted. The line itself can
        // be the topmost item at an end point, and it is dropped from the list there.
        QList<QGraphicsItem *> startItems = items(m_line->line().p1());
        if (!startItems.isEmpty() && startItems.first() == m_line)
            startItems.removeFirst();
        QList<QGraphicsItem *> endItems = items(m_line->line().p2());
        if (!endItems.isEmpty() && endItems.first() == m_line)
            endItems.removeFirst();

        removeItem(m_line);
        delete m_line;
        m_line = nullptr;

        // Only the topmost item at each end counts, and both must be distinct blocks.
        if (!startItems.isEmpty() && !endItems.isEmpty() && startItems.first()->type() == DiagramItem::Type
            && endItems.first()->type() == DiagramItem::Type && startItems.first() != endItems.first()) {
            auto *startItem = static_cast<DiagramItem *>(startItems.first());
            auto *endItem = static_cast<DiagramItem *>(endItems.first());
            if (linkAllowed(startItem, endItem)) {
                auto *arrow = new Arrow(startItem, endItem);
                arrow->setColor(m_lineColor);
                // The arrow is listed in both blocks, where incomingArrows, fedByConstant and
                // removeArrows find it. updatePosition after addItem draws it between the blocks
                // at once.
                startItem->addArrow(arrow);
                endItem->addArrow(arrow);
                arrow->setZValue(kArrowZ);
                addItem(arrow);
                arrow->updatePosition();
            }
        }
    }
    m_line = nullptr;
    QGraphicsScene::mouseReleaseEvent(mouseEvent);
}

void DiagramScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *mouseEvent)
{
    if (mouseEvent->button() != Qt::LeftButton)
        return;
    // itemDoubleClicked is emitted for each selected block, not only for the one under the cursor.
    for (QGraphicsItem *item : selectedItems()) {
        if (item->type() == DiagramItem::Type)
            emit itemDoubleClicked(static_cast<DiagramItem *>(item));
    }
    QGraphicsScene::mouseDoubleClickEvent(mouseEvent);
}

// Example: the selection collides with blocks at z 0 and 0.5, toward the front. z starts at 0; 0
// >= 0 gives 0.1, then 0.5 >= 0.1 gives 0.6. With no colliding block, z becomes 0. Only the first
// selected item moves, and colliding arrows and texts are ignored.
void DiagramScene::restack(bool toFront)
{
    const QList<QGraphicsItem *> selection = selectedItems();
    if (selection.isEmpty())
        return;
    QGraphicsItem *selected = selection.first();
    qreal z = 0;
    for (const QGraphicsItem *item : selected->collidingItems(Qt::IntersectsItemShape)) {
        if (item->type() != DiagramItem::Type)
            continue;
        if (toFront && item->zValue() >= z)
            z = item->zValue() + 0.1;
        else if (!toFront && item->zValue() <= z)
            z = item->zValue() - 0.1;
    }
    selected->setZValue(z);
}

void DiagramScene::bringToFront()
{
    restack(true);
}

void DiagramScene::sendToBack()
{
    restack(false);
}

// ---------------------------------------------------------------------------

DiagramTextItem *DiagramScene::createTextFromRecord(const TextRecord &record)
{
    // Non-finite coordinates are refused before anything is created.
    if (!std::isfinite(record.x) || !std::isfinite(record.y))
        return nullptr;
    DiagramTextItem *text = newTextItem();
    QColor color;
    // A colour name that QColor cannot read leaves the colour invalid.
    color.setNamedColor(record.color);
    text->setDefaultTextColor(color);
    text->setPos(record.x, record.y);
    text->setPlainText(record.desc);
    QFont font = text->font();
    font.setWeight(record.bold ? QFont::Bold : QFont::Normal);
    font.setStyle(record.italic ? QFont::StyleItalic : QFont::StyleNormal);
    font.setUnderline(record.underline);
    // Sizes of 0 and below are no point sizes; huge ones come only from edited files.
    if (record.size > 0)
        font.setPointSize(qMin(record.size, MathWorkspaceParser::kMaxFontSize));
    // Files written on Windows hold the family as the raw name.
    if (!record.fontName.isEmpty())
        font.setFamily(record.fontName);
    text->setFont(font);
    return text;
}

DiagramItem *DiagramScene::createBlockFromRecord(const BlockRecord &record)
{
    // The kind and the coordinates are checked before the output flag is touched, so a refused
    // record leaves the flag unchanged.
    if (!DiagramItem::isPlaceableKind(record.type) || !std::isfinite(record.x) || !std::isfinite(record.y))
        return nullptr;
    // One output block: the calculation follows the diagram to the one result.
    if (record.type == calc::Output) {
        if (m_outputPlaced)
            return nullptr;
        m_outputPlaced = true;
    }
    auto *item = new DiagramItem(static_cast<calc::Kind>(record.type), m_itemMenu, record.name, record.desc);
    QColor color;
    color.setNamedColor(record.color);
    item->setBrush(color);
    addItem(item);
    item->setPos(record.x, record.y);
    // Offset, amplifier and data type are stored as read; only the buffer size is bounded.
    item->setOffset(record.offset);
    item->setAmplifier(record.amplifier);
    item->setTypeOfData(record.typeOfData);
    // A buffer of no samples can never be filled; one sample is the least that can.
    item->setBufferSize(qMax(record.bufferSize, 1));
    return item;
}

// Blocks are matched by exact position, so the file's blocks must already be in the scene.
// linkAllowed is not applied: the file's arrows are taken as written.
Arrow *DiagramScene::createArrowFromRecord(const ArrowRecord &record)
{
    DiagramItem *startItem = nullptr;
    DiagramItem *endItem = nullptr;
    const QPointF startPos(double(record.startX), double(record.startY));
    const QPointF endPos(double(record.endX), double(record.endY));
    for (QGraphicsItem *item : items()) {
        if (item->type() != DiagramItem::Type)
            continue;
        // Exact, as the file stores the position with the same text both times.
        const QPointF pos = item->pos();
        // With else-if, a block that matches the start is never also taken as the end. Two blocks
        // at one position leave the last one in items() order, and equal start and end positions
        // leave endItem null.
        if (pos.x() == startPos.x() && pos.y() == startPos.y())
            startItem = static_cast<DiagramItem *>(item);
        else if (pos.x() == endPos.x() && pos.y() == endPos.y())
            endItem = static_cast<DiagramItem *>(item);
    }
    // A link needs two blocks; a dangling record is skipped.
    if (!startItem || !endItem || startItem == endItem)
        return nullptr;
    auto *arrow = new Arrow(startItem, endItem);
    QColor color;
    color.setNamedColor(record.color);
    arrow->setColor(color);
    startItem->addArrow(arrow);
    endItem->addArrow(arrow);
    arrow->setZValue(kArrowZ);
    addItem(arrow);
    arrow->updatePosition();
    return arrow;
}
