#pragma once

#include "app/inisettings.h"
#include "common/testutil.h"
#include "mathtool/diagramscene.h"
#include "mathtool/mathtool.h"
#include "mathtool/mathworkspace.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFontComboBox>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

// Reaches the window's private state for the checks.
struct MathToolProbe
{
    static QButtonGroup *blockButtons(MathTool &w) { return w.m_buttonGroup; }
    static QButtonGroup *pointerButtons(MathTool &w) { return w.m_pointerTypeGroup; }
    static QComboBox *zoomBox(MathTool &w) { return w.m_sceneScaleCombo; }
    static QComboBox *fontSizeBox(MathTool &w) { return w.m_fontSizeCombo; }
    static QFontComboBox *fontBox(MathTool &w) { return w.m_fontCombo; }
    static QAction *bold(MathTool &w) { return w.m_boldAction; }
    static QAction *italic(MathTool &w) { return w.m_italicAction; }
    static QAction *underline(MathTool &w) { return w.m_underlineAction; }
    static QAction *sendBack(MathTool &w) { return w.m_sendBackAction; }
    static QAction *deleteAction(MathTool &w) { return w.m_deleteAction; }
    static QAction *help(MathTool &w) { return w.m_helpAction; }
    static QMenu *examplesMenu(MathTool &w) { return w.m_examplesMenu; }
    static QToolButton *fillButton(MathTool &w) { return w.m_fillColorToolButton; }
    static QToolButton *lineButton(MathTool &w) { return w.m_lineColorToolButton; }
    static void itemSelected(MathTool &w, QGraphicsItem *item) { w.itemSelected(item); }
    static void deleteItem(MathTool &w) { w.deleteItem(); }
};

// Answers every message box that comes up and remembers its text.
class MessageBoxCloser : public QObject
{
public:
    MessageBoxCloser()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (box && box->isVisible()) {
                    seen.append(box->text());
                    box->done(QMessageBox::Ok);
                }
            }
        });
        m_timer.start(10);
    }
    QStringList seen;

private:
    QTimer m_timer;
};

// Mouse input as the view would send it to the scene.
inline void sceneMouse(QGraphicsScene &scene, QEvent::Type type, const QPointF &pos,
                       Qt::MouseButton button = Qt::LeftButton)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(pos);
    event.setButtonDownScenePos(button, pos);
    event.setButton(button);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::MouseButtons(button));
    QApplication::sendEvent(&scene, &event);
}

inline void sceneClick(QGraphicsScene &scene, const QPointF &pos, Qt::MouseButton button = Qt::LeftButton)
{
    sceneMouse(scene, QEvent::GraphicsSceneMousePress, pos, button);
    sceneMouse(scene, QEvent::GraphicsSceneMouseRelease, pos, button);
}

// A line drawn in line-pointer mode from one scene point to another.
inline void sceneDrag(QGraphicsScene &scene, const QPointF &from, const QPointF &to)
{
    sceneMouse(scene, QEvent::GraphicsSceneMousePress, from);
    sceneMouse(scene, QEvent::GraphicsSceneMouseMove, to);
    sceneMouse(scene, QEvent::GraphicsSceneMouseRelease, to);
}

// A point inside a block that no caption covers.
inline QPointF blockGrip(const DiagramItem *block)
{
    return block->pos() + QPointF(0, -35);
}

template <typename T> QList<T *> itemsOfType(const QGraphicsScene &scene)
{
    QList<T *> result;
    for (QGraphicsItem *item : scene.items()) {
        if (item->type() == T::Type)
            result.append(static_cast<T *>(item));
    }
    return result;
}

// A base folder with a settings file of the given lines.
class MathToolFolder
{
public:
    explicit MathToolFolder(const QByteArray &iniLines = QByteArray())
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("Ini"));
        testutil::writeFile(m_dir.path() + QStringLiteral("/Ini/EvrinViewer.ini"), iniLines);
        settings = std::make_unique<IniSettings>(QString(), m_dir.path());
    }
    QString path() const { return m_dir.path(); }
    std::unique_ptr<IniSettings> settings;

private:
    QTemporaryDir m_dir;
};
