/*
 * Shared setup for the math tool window tests. A probe reads MathTool's private widgets and calls
 * its private slots, so it compiles only where MathTool grants it access. Mouse events are built
 * and sent straight to the scene and combined into clicks, drags and double clicks, which
 * placeBlock and linkBlocks use to act as a user would. MessageBoxCloser answers dialogs from a
 * polling timer, and MathToolFolder supplies the temporary base folder and IniSettings that a
 * MathTool is constructed with.
 */
#pragma once

#include "core/inisettings.h"
#include "common/testutil.h"
#include "mathtool/diagramscene.h"
#include "mathtool/mathtool.h"
#include "mathtool/mathworkspace.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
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

    // Settings panel and calculation
    static QToolBox *toolBox(MathTool &w) { return w.m_toolBox; }
    static QGridLayout *configLayout(MathTool &w) { return w.m_configLayout; }
    static DiagramItem *currentBlock(MathTool &w) { return w.m_currentBlock; }
    static QComboBox *channelCombo(MathTool &w) { return w.m_channelCombo; }
    static QDoubleSpinBox *offsetSpin(MathTool &w) { return w.m_offsetSpin; }
    static QDoubleSpinBox *valueSpin(MathTool &w) { return w.m_valueSpin; }
    static QSpinBox *bufferSizeSpin(MathTool &w) { return w.m_bufferSizeSpin; }
    // k selects positive, negative or total in that order. It must be 0 to 2, since the array is
    // indexed unchecked.
    static QCheckBox *partCheck(MathTool &w, int k)
    {
        QCheckBox *all[] = {w.m_positivePartCheck, w.m_negativePartCheck, w.m_totalPartCheck};
        return all[k];
    }
    static void constValueChanged(MathTool &w, double v) { w.constValueChanged(v); }
    static void offsetChanged(MathTool &w, double v) { w.offsetChanged(v); }
    static void bufferSizeChanged(MathTool &w, int v) { w.bufferSizeChanged(v); }
    static void comboBoxChannelChanged(MathTool &w, int i) { w.comboBoxChannelChanged(i); }
    static QAction *run(MathTool &w) { return w.m_runAction; }
    static QAction *save(MathTool &w) { return w.m_saveAction; }
    static QAction *open(MathTool &w) { return w.m_openAction; }
    // Returns references so a test can set the path the window will use before triggering save or
    // open.
    static QString &savePath(MathTool &w) { return w.m_savePath; }
    static QString &openPath(MathTool &w) { return w.m_openPath; }
    static QDialog *progressDialog(MathTool &w) { return w.m_progressDialog; }
    static QProgressBar *progressBar(MathTool &w) { return w.m_progressBar; }
    static QLabel *progressLabel(MathTool &w) { return w.m_progressLabel; }
    static void startProgress(MathTool &w) { w.startBlockCalculationProgressBar(); }
    static void progressStep(MathTool &w, int step) { w.updateProgressBarBlockLabel(step); }
};

// Answers every message box that comes up and remembers its text: a
// question with `answer`, any other box with Ok.
class MessageBoxCloser : public QObject
{
public:
    explicit MessageBoxCloser(QMessageBox::StandardButton answer = QMessageBox::Ok)
    {
        // The timer fires only while an event loop runs, for example inside a modal exec or a
        // wait. A box shown with no loop running stays open.
        connect(&m_timer, &QTimer::timeout, this, [this, answer] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                // Only visible boxes are handled. Hidden top-level boxes are skipped.
                if (box && box->isVisible()) {
                    seen.append(box->text());
                    // button() is null when the box has no button of that kind, and then the box
                    // is closed with Ok instead.
                    if (QAbstractButton *button = box->button(answer))
                        button->click();
                    else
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

using testutil::waitUntil;

// Mouse input as the view would send it to the scene.
inline void sceneMouse(QGraphicsScene &scene, QEvent::Type type, const QPointF &pos,
                       Qt::MouseButton button = Qt::LeftButton)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(pos);
    event.setButtonDownScenePos(button, pos);
    event.setButton(button);
    // Press and move report the button as held. Release reports no buttons, as a real release
    // does.
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::MouseButtons(button));
    // Delivered synchronously, so the scene has handled the event when this returns.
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

// A double click on a block as the view delivers it: press, release, double
// click, release (the first press selects the block).
inline void sceneDoubleClick(QGraphicsScene &scene, QGraphicsItem *item)
{
    const QPointF pos = item->pos() + QPointF(0, -35);
    // The first press and release select the block before the double click arrives.
    sceneClick(scene, pos);
    sceneMouse(scene, QEvent::GraphicsSceneMouseDoubleClick, pos);
    sceneMouse(scene, QEvent::GraphicsSceneMouseRelease, pos);
}

template <typename T> QList<T *> itemsOfType(const QGraphicsScene &scene)
{
    QList<T *> result;
    for (QGraphicsItem *item : scene.items()) {
        // Matches on type() against T::Type, so T must declare a Type that equals what its type()
        // returns.
        if (item->type() == T::Type)
            result.append(static_cast<T *>(item));
    }
    return result;
}

// A block placed as the user does: its tool button, then a click on the scene.
inline DiagramItem *placeBlock(MathTool &tool, int kind, const QPointF &pos)
{
    // The kind doubles as the button's id in the group. A kind with no button gives null here.
    MathToolProbe::blockButtons(tool)->button(kind)->click();
    // Counting before and after tells whether the click actually inserted a block.
    const int before = itemsOfType<DiagramItem>(*tool.scene()).size();
    sceneClick(*tool.scene(), pos);
    const QList<DiagramItem *> blocks = itemsOfType<DiagramItem>(*tool.scene());
    if (blocks.size() != before + 1)
        return nullptr;
    // The first item in the scene's item order is taken to be the new block.
    return blocks.first();
}

// A link drawn with the line pointer from one block to another.
inline void linkBlocks(MathTool &tool, const DiagramItem *from, const DiagramItem *to)
{
    // The mode is restored afterwards, so later clicks act as they did before the link was drawn.
    const DiagramScene::Mode before = tool.scene()->mode();
    tool.scene()->setMode(DiagramScene::LinePointerMode);
    sceneDrag(*tool.scene(), blockGrip(from), blockGrip(to));
    tool.scene()->setMode(before);
}

// A base folder with a settings file of the given lines.
class MathToolFolder
{
public:
    explicit MathToolFolder(const QByteArray &iniLines = QByteArray())
    {
        // The Ini subfolder must exist before the settings file can be written into it.
        QDir(m_dir.path()).mkpath(QStringLiteral("Ini"));
        testutil::writeFile(m_dir.path() + QStringLiteral("/Ini/EvrinViewer.ini"), iniLines);
        // IniSettings gets an empty first argument and the temporary folder as its base.
        settings = std::make_unique<IniSettings>(QString(), m_dir.path());
    }
    QString path() const { return m_dir.path(); }
    std::unique_ptr<IniSettings> settings;

private:
    // Owns the temporary folder, which is removed when this object is destroyed.
    QTemporaryDir m_dir;
};
