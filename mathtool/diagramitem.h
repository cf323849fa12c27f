#pragma once

#include "mathtool/calculation.h"

#include <QColor>
#include <QGraphicsLineItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsTextItem>
#include <QList>
#include <QPolygonF>

class Arrow;
class QMenu;
class QGraphicsSceneContextMenuEvent;

// One block of the math tool's diagram: an outline with a name caption under it
// and a description caption inside, joined to other blocks by arrows.
class DiagramItem : public QGraphicsPolygonItem
{
public:
    enum { Type = UserType + 15 };
    // Kinds a block may be made of (the curved shape has no captions and is
    // never placed, so callers refuse it together with kinds out of range).
    static bool isPlaceableKind(int kind) { return kind >= calc::Input && kind <= calc::Output && kind != calc::CurvedShape; }
    // The key of the name caption, or nullptr for kinds without captions.
    static const char *nameKey(int kind);
    // The formula shown by a new block, or nullptr for kinds without captions.
    static const char *initialDescription(int kind);

    DiagramItem(calc::Kind diagramType, QMenu *contextMenu, QGraphicsItem *parent = nullptr);
    // With the captions' texts given (a block read from a file), as if set
    // by setName and setDescription: each caption is laid out once.
    DiagramItem(calc::Kind diagramType, QMenu *contextMenu, const QString &name, const QString &description,
                QGraphicsItem *parent = nullptr);

    calc::Kind diagramType() const { return m_diagramType; }
    QPolygonF polygon() const { return m_polygon; }
    QList<Arrow *> arrows() const { return m_arrows; }
    float offset() const { return m_offset; }
    float amplifier() const { return m_amplifier; }
    int typeOfData() const { return m_typeOfData; }
    int bufferSize() const { return m_bufferSize; }

    void setOffset(float value) { m_offset = value; }
    void setAmplifier(float value) { m_amplifier = value; }
    void setTypeOfData(int value) { m_typeOfData = value; }
    void setBufferSize(int value) { m_bufferSize = value; }

    bool hasCaptions() const { return m_nameCaption != nullptr; }
    // Both setters do nothing on a block without captions.
    void setName(const QString &name);
    void setDescription(const QString &description);
    QString name() const;
    QString description() const;
    // The description caption itself (null without captions); for layout checks.
    QGraphicsTextItem *descriptionCaption() const { return m_descriptionCaption; }

    void addArrow(Arrow *arrow);
    void removeArrow(Arrow *arrow);
    // Takes every arrow out of both of its blocks and the scene and deletes it.
    void removeArrows();

    int type() const override { return Type; }

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    DiagramItem(calc::Kind diagramType, QMenu *contextMenu, const QString *name, const QString *description,
                QGraphicsItem *parent);
    void fitDescription();

    calc::Kind m_diagramType;
    QPolygonF m_polygon;
    QMenu *m_contextMenu;
    QList<Arrow *> m_arrows;
    QGraphicsTextItem *m_nameCaption = nullptr;
    QGraphicsTextItem *m_descriptionCaption = nullptr;
    float m_offset = 1.0f;
    float m_amplifier = 1.0f;
    int m_typeOfData = 0;
    int m_bufferSize = 2;
};

// A link from one block to another; the head is drawn at the end block.
class Arrow : public QGraphicsLineItem
{
public:
    enum { Type = UserType + 4 };

    Arrow(DiagramItem *startItem, DiagramItem *endItem, QGraphicsItem *parent = nullptr);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    int type() const override { return Type; }

    DiagramItem *startItem() const { return m_startItem; }
    DiagramItem *endItem() const { return m_endItem; }
    QColor color() const { return m_color; }
    void setColor(const QColor &color) { m_color = color; }
    QPolygonF head() const { return m_arrowHead; }

    void updatePosition();

protected:
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget = nullptr) override;

private:
    DiagramItem *m_startItem;
    DiagramItem *m_endItem;
    QColor m_color = Qt::black;
    QPolygonF m_arrowHead;
};

// A free text of the diagram, edited in place.
class DiagramTextItem : public QGraphicsTextItem
{
    Q_OBJECT
public:
    enum { Type = UserType + 3 };

    explicit DiagramTextItem(QGraphicsItem *parent = nullptr);
    int type() const override { return Type; }

signals:
    void lostFocus(DiagramTextItem *item);
    void selectedChange(QGraphicsItem *item);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
};

Q_DECLARE_METATYPE(DiagramItem *)
