/*
 * Draws the math tool's diagram blocks, the arrows between them and free text labels. DiagramItem
 * builds its outline as a polygon: a rounded path for the curved kind, otherwise a rectangle that
 * is wider for sum, product and quotient. It hangs name and description captions off the
 * kKindTexts table and keeps the list of arrows touching it, so it can move them with the block
 * and delete them with it. Arrow clips its line to the end block's outline on each paint and draws
 * the head there. DiagramTextItem becomes editable on a double click and signals selection changes
 * and loss of focus.
 */
#include "mathtool/diagramitem.h"

#include "core/translation.h"

#include <QFocusEvent>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTextCursor>
#include <cmath>

namespace {

// Per kind, the translation key of the block's name and the description shown in a new block.
struct KindText
{
    const char *nameKey;
    const char *description;
};

// Indexed by calc::Kind; every formula is 19 characters wide.
const KindText kKindTexts[] = {
    {"Tk:Evrin-Viewer:MATH_TOOL_INPUT", ""},
    {"Tk:Evrin-Viewer:CALC_FUNC_1", "      Ah=I*t       "},
    {"Tk:Evrin-Viewer:CALC_FUNC_2", "       W=I*U       "},
    {"Tk:Evrin-Viewer:CALC_FUNC_3", "     Wh=I*U*t      "},
    {"Tk:Evrin-Viewer:MENU_OPT_MEAN", "       M(x)        "},
    {"Tk:Evrin-Viewer:ROLL_MEAN_FUNC_NAME_1", "       R(x)        "},
    {"Tk:Evrin-Viewer:MENU_OPT_EFF_RES", "       E(x)        "},
    {"Tk:Evrin-Viewer:MATH_TOOL_SUM", "  O(x)=G(x)+H(x)   "},
    {"Tk:Evrin-Viewer:MATH_TOOL_MULT", "  O(x)=G(x)*H(x)   "},
    {"Tk:Evrin-Viewer:MATH_TOOL_DIV", "  O(x)=G(x)/H(x)   "},
    {"Tk:Evrin-Viewer:MATH_TOOL_KONST", "       O(x)=k      "},
    {nullptr, nullptr},
    {"Tk:Evrin-Viewer:MATH_TOOL_OUTPUT", "       O(x)        "},
};

// These kinds get a half-width of 60 instead of 50, so their block is 120 units wide instead of
// 100.
bool isWide(int kind)
{
    return kind == calc::Sum || kind == calc::Product || kind == calc::Quotient;
}

QFont captionFont()
{
    return QFont(QStringLiteral("Arial"));
}

// The font before the text: the caption is laid out again for each of them.
QGraphicsTextItem *newCaption(const QString &text, qreal x, qreal y, QGraphicsItem *parent)
{
    auto *caption = new QGraphicsTextItem(parent);
    caption->setFont(captionFont());
    caption->setPlainText(text);
    caption->setPos(x, y);
    return caption;
}

} // namespace

// Returns null for kinds outside Input..Output and for the table's null entry; callers must check,
// as the constructor does before making captions.
const char *DiagramItem::nameKey(int kind)
{
    return kind >= calc::Input && kind <= calc::Output ? kKindTexts[kind].nameKey : nullptr;
}

const char *DiagramItem::initialDescription(int kind)
{
    return kind >= calc::Input && kind <= calc::Output ? kKindTexts[kind].description : nullptr;
}

// Null name and description mean the translated name and the table's description are used.
DiagramItem::DiagramItem(calc::Kind diagramType, QMenu *contextMenu, QGraphicsItem *parent)
    : DiagramItem(diagramType, contextMenu, nullptr, nullptr, parent)
{
}

DiagramItem::DiagramItem(calc::Kind diagramType, QMenu *contextMenu, const QString &name, const QString &description,
                         QGraphicsItem *parent)
    : DiagramItem(diagramType, contextMenu, &name, &description, parent)
{
}

// Pointers tell "not given" (null) apart from a given empty string.
DiagramItem::DiagramItem(calc::Kind diagramType, QMenu *contextMenu, const QString *name, const QString *description,
                         QGraphicsItem *parent)
    : QGraphicsPolygonItem(parent)
    , m_diagramType(diagramType)
    , m_contextMenu(contextMenu)
{
    // Four quarter arcs on 50x50 squares form a rounded outline spanning x 50..200 and y 0..100,
    // flattened to a polygon for this polygon item.
    if (diagramType == calc::CurvedShape) {
        QPainterPath path;
        path.moveTo(200, 50);
        path.arcTo(150, 0, 50, 50, 0, 90);
        path.arcTo(50, 0, 50, 50, 90, 90);
        path.arcTo(50, 50, 50, 50, 180, 90);
        path.arcTo(150, 50, 50, 50, 270, 90);
        path.lineTo(200, 25);
        m_polygon = path.toFillPolygon();
    } else {
        // The rectangle is centred on the item's origin, for example 100x100 from (-50,-50) to
        // (50,50); repeating the first point closes it.
        const qreal half = isWide(diagramType) ? 60 : 50;
        m_polygon << QPointF(-half, -50) << QPointF(half, -50) << QPointF(half, 50) << QPointF(-half, 50)
                  << QPointF(-half, -50);
    }

    // Kinds out of range get the square but no captions; the scene never makes them.
    const char *key = nameKey(diagramType);
    if (key) {
        // Captions start at the block's left edge; the name sits on the bottom edge (y 50) and the
        // description near the middle.
        const qreal left = isWide(diagramType) ? -60 : -50;
        m_nameCaption = newCaption(name ? *name : translateText(key), left, 50, this);
        m_descriptionCaption = newCaption(
            description ? *description : QString::fromLatin1(initialDescription(diagramType)), left, -10, this);
        // Only a given description is shrunk; table defaults keep the caption font.
        if (description)
            fitDescription();
    }

    setPolygon(m_polygon);
    setFlag(QGraphicsItem::ItemIsMovable, true);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
}

void DiagramItem::setName(const QString &name)
{
    if (m_nameCaption)
        m_nameCaption->setPlainText(name);
}

void DiagramItem::setDescription(const QString &description)
{
    if (!m_descriptionCaption)
        return;
    m_descriptionCaption->setPlainText(description);
    fitDescription();
}

void DiagramItem::fitDescription()
{
    // Shrink until the text fits the block; 1 pt is the floor, smaller sizes are
    // ignored by QFont and the loop would never end.
    int size = 10;
    // Loops only while the text is wider than 100 units (half-width above 50). It tries 10 pt,
    // then 9 pt, and so on, rechecking after each; the last size tried is 1 pt.
    while (m_descriptionCaption->boundingRect().width() / 2 > 50 && size >= 1) {
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(size);
        m_descriptionCaption->setFont(font);
        --size;
    }
}

QString DiagramItem::name() const
{
    return m_nameCaption ? m_nameCaption->toPlainText() : QString();
}

QString DiagramItem::description() const
{
    return m_descriptionCaption ? m_descriptionCaption->toPlainText() : QString();
}

void DiagramItem::addArrow(Arrow *arrow)
{
    m_arrows.append(arrow);
}

void DiagramItem::removeArrow(Arrow *arrow)
{
    m_arrows.removeOne(arrow);
}

void DiagramItem::removeArrows()
{
    // Iterates over a copy, because removeArrow on this block changes m_arrows during the loop.
    // Each arrow leaves both ends' lists and the scene and is deleted, so no pointer to it may be
    // kept.
    const QList<Arrow *> copy = m_arrows;
    for (Arrow *arrow : copy) {
        arrow->startItem()->removeArrow(arrow);
        arrow->endItem()->removeArrow(arrow);
        if (arrow->scene())
            arrow->scene()->removeItem(arrow);
        delete arrow;
    }
}

void DiagramItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    // Leaves this block as the only selected item while the menu runs.
    if (scene())
        scene()->clearSelection();
    setSelected(true);
    if (m_contextMenu)
        m_contextMenu->exec(event->screenPos());
}

QVariant DiagramItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // After the move, so the arrows end where the block now is, not where it was.
    if (change == QGraphicsItem::ItemPositionHasChanged) {
        // This notification arrives only because ItemSendsGeometryChanges is set in the
        // constructor.
        for (Arrow *arrow : qAsConst(m_arrows))
            arrow->updatePosition();
    }
    return value;
}

// ---------------------------------------------------------------------------

Arrow::Arrow(DiagramItem *startItem, DiagramItem *endItem, QGraphicsItem *parent)
    : QGraphicsLineItem(parent)
    , m_startItem(startItem)
    , m_endItem(endItem)
{
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setPen(QPen(m_color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

QRectF Arrow::boundingRect() const
{
    // The margin covers the pen and the 10-unit head beyond the line's ends; with a 2-unit pen,
    // extra is 11.
    const qreal extra = (pen().width() + 20) / 2.0;
    return QRectF(line().p1(), QSizeF(line().p2().x() - line().p1().x(), line().p2().y() - line().p1().y()))
        .normalized()
        .adjusted(-extra, -extra, extra, extra);
}

QPainterPath Arrow::shape() const
{
    // Adding the head to the shape lets a click on the head select the arrow too.
    QPainterPath path = QGraphicsLineItem::shape();
    path.addPolygon(m_arrowHead);
    return path;
}

void Arrow::updatePosition()
{
    // Joins the two block centres; paint then shortens the line to the end block's edge.
    setLine(QLineF(mapFromItem(m_startItem, 0, 0), mapFromItem(m_endItem, 0, 0)));
}

void Arrow::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // Nothing is drawn while the two blocks overlap.
    if (m_startItem->collidesWithItem(m_endItem, Qt::IntersectsItemShape))
        return;

    QPen myPen = pen();
    myPen.setColor(m_color);
    const qreal arrowSize = 10;
    painter->setPen(myPen);
    painter->setBrush(m_color);

    const QLineF centerLine(m_startItem->pos(), m_endItem->pos());
    const QPolygonF endPolygon = m_endItem->polygon();
    // Walks the end block's edges, shifted by its position, until one crosses the centre-to-centre
    // line; if none does, the tip stays at the end block's centre.
    QPointF p1 = endPolygon.isEmpty() ? QPointF() : endPolygon.first() + m_endItem->pos();
    QPointF intersectPoint = m_endItem->pos();
    for (int i = 1; i < endPolygon.count(); ++i) {
        const QPointF p2 = endPolygon.at(i) + m_endItem->pos();
        const QLineF polyLine(p1, p2);
        if (polyLine.intersects(centerLine, &intersectPoint) == QLineF::BoundedIntersection)
            break;
        p1 = p2;
    }

    // Reversed so that p1 lies on the end block's edge; the head is built there.
    setLine(QLineF(intersectPoint, m_startItem->pos()));

    // The head's angles use 3.14 on purpose: the picture stays as it always was.
    const double length = line().length();
    // acos gives 0..π only; when dy >= 0 the angle is mirrored to cover the full turn. A
    // zero-length line gives 0, avoiding a division by zero.
    double angle = length > 0 ? std::acos(line().dx() / length) : 0.0;
    if (line().dy() >= 0)
        angle = 6.28 - angle;

    // The two back corners lie 10 units from the tip, 30° either side of the line, toward the
    // start block. For a line running in +x, angle is 6.28 and the offsets are about (8.66, 5) and
    // (8.66, -5).
    const QPointF arrowP1 = line().p1() + QPointF(std::sin(angle + 3.14 / 3) * arrowSize,
                                                  std::cos(angle + 3.14 / 3) * arrowSize);
    const QPointF arrowP2 = line().p1() + QPointF(std::sin(angle + 3.14 - 3.14 / 3) * arrowSize,
                                                  std::cos(angle + 3.14 - 3.14 / 3) * arrowSize);
    m_arrowHead.clear();
    m_arrowHead << line().p1() << arrowP1 << arrowP2;

    painter->drawLine(line());
    painter->drawPolygon(m_arrowHead);
    if (isSelected()) {
        painter->setPen(QPen(m_color, 1, Qt::DashLine));
        QLineF moved = line();
        moved.translate(0, 4.0);
        painter->drawLine(moved);
        moved.translate(0, -8.0);
        painter->drawLine(moved);
    }
}

// ---------------------------------------------------------------------------

DiagramTextItem::DiagramTextItem(QGraphicsItem *parent)
    : QGraphicsTextItem(parent)
{
    setFlag(QGraphicsItem::ItemIsMovable, true);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
}

QVariant DiagramTextItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == QGraphicsItem::ItemSelectedHasChanged)
        emit selectedChange(this);
    return value;
}

void DiagramTextItem::focusOutEvent(QFocusEvent *event)
{
    // Editing ends on focus loss; a double click must turn it on again.
    setTextInteractionFlags(Qt::NoTextInteraction);
    emit lostFocus(this);
    QGraphicsTextItem::focusOutEvent(event);
}

void DiagramTextItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    // Turns on editing before the base handler runs, so that the same double click already acts on
    // the text.
    if (textInteractionFlags() == Qt::NoTextInteraction)
        setTextInteractionFlags(Qt::TextEditorInteraction);
    QGraphicsTextItem::mouseDoubleClickEvent(event);
}
