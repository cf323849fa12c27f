#pragma once

#include "mathtool/diagramitem.h"

#include <QColor>
#include <QFont>
#include <QGraphicsScene>

class QGraphicsLineItem;
class QGraphicsSceneMouseEvent;
class QMenu;
struct BlockRecord;
struct TextRecord;
struct ArrowRecord;

// The math tool's diagram: turns presses into blocks, texts and links by mode,
// allows only the links a calculation can follow, keeps one output block.
class DiagramScene : public QGraphicsScene
{
    Q_OBJECT
public:
    enum Mode : int { PlaceBlockMode = 0, LinePointerMode = 1, PlaceTextMode = 2, PointerMode = 3 };

    explicit DiagramScene(QMenu *itemMenu, QObject *parent = nullptr);
    // Empties the diagram while the scene is whole: a focused text losing its
    // focus must not reach a half-destroyed scene.
    ~DiagramScene() override;

    QFont font() const { return m_font; }
    QColor textColor() const { return m_textColor; }
    QColor itemColor() const { return m_itemColor; }
    QColor lineColor() const { return m_lineColor; }
    void setLineColor(const QColor &color);
    void setTextColor(const QColor &color);
    void setItemColor(const QColor &color);
    void setFont(const QFont &font) { m_font = font; }

    Mode mode() const { return m_mode; }
    calc::Kind itemType() const { return m_itemType; }
    bool outputPlaced() const { return m_outputPlaced; }
    void setOutputPlaced(bool placed) { m_outputPlaced = placed; }
    bool hasSelectedItemOfType(int type) const;

    // True when a link from start to end keeps the diagram computable; the
    // rules look at the arrows both blocks already have.
    static bool linkAllowed(const DiagramItem *start, const DiagramItem *end);

    // Rebuilding from a workspace file. Each returns the new item, or null when
    // the record cannot make one (a kind without captions or out of range; an
    // arrow without two distinct blocks at its ends); nothing is added then.
    DiagramTextItem *createTextFromRecord(const TextRecord &record);
    DiagramItem *createBlockFromRecord(const BlockRecord &record);
    Arrow *createArrowFromRecord(const ArrowRecord &record);

    // Removes and deletes every item that has no parent (blocks with their
    // captions, arrows, free texts).
    void clearDiagram();
    // Takes a free text out of the scene and deletes it, once.
    void deleteTextItem(DiagramTextItem *text);

    void bringToFront();
    void sendToBack();

public slots:
    void setMode(DiagramScene::Mode mode) { m_mode = mode; }
    void setItemType(calc::Kind type);
    void editorLostFocus(DiagramTextItem *item);

signals:
    void itemInserted(DiagramItem *item);
    void textInserted(QGraphicsTextItem *item);
    void itemSelected(QGraphicsItem *item);
    void itemDoubleClicked(DiagramItem *item);
    void outputExists();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *mouseEvent) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *mouseEvent) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *mouseEvent) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *mouseEvent) override;

private:
    DiagramTextItem *newTextItem();
    void restack(bool toFront);

    calc::Kind m_itemType = calc::Input;
    QMenu *m_itemMenu;
    Mode m_mode = PointerMode;
    bool m_outputPlaced = false;
    QGraphicsLineItem *m_line = nullptr;
    QFont m_font;
    DiagramTextItem *m_textItem = nullptr;
    QColor m_textColor = Qt::black;
    QColor m_itemColor = Qt::white;
    QColor m_lineColor = Qt::black;
};
