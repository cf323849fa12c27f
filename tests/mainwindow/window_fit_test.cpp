// The window on a small screen: every view open at once never makes it larger
// than the screen; what does not fit scrolls, and nothing is cut off.
#include "plotview_fixture.h"

#include "can/cantools.h"

#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>

namespace {

// Whether a layout (or one inside it) places the widget.
bool placedBy(QLayout *layout, QWidget *widget)
{
    if (!layout)
        return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget || placedBy(item->layout(), widget))
            return true;
    }
    return false;
}

} // namespace

TEST_F(PlotViewTest, EveryViewOpenTheWindowStaysOnTheScreenAndNothingIsCut)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 300}});
    auto w = start();
    w->showMaximized();
    settle();
    const QRect screen = w->screen()->availableGeometry();
    Ui_MainWindow *ui = MainWindowProbe::ui(*w);
    ui->actionOpenExplorer->trigger();
    ui->actionOpenAnalyses->trigger();
    w->plotView()->openRecordInPlot(record);
    ui->actionOpenOnlineAnalyses->trigger();
    settle();
    ASSERT_TRUE(w->canTools()->onlineModeOpen());

    // The views need more room than the screen has: the window keeps to the
    // screen, the status bar stays in it, and the views scroll.
    EXPECT_LE(w->minimumSizeHint().height(), screen.height());
    EXPECT_LE(w->minimumSizeHint().width(), screen.width());
    EXPECT_LE(w->height(), screen.height());
    EXPECT_LE(w->width(), screen.width());
    QStatusBar *status = w->statusBar();
    EXPECT_TRUE(status->isVisible());
    EXPECT_LE(status->geometry().bottom(), w->height() - 1);
    QScrollArea *scroll = ui->centralScrollArea;
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->widget(), ui->centralWidget);
    QWidget *lowest = w->findChild<QDockWidget *>(QStringLiteral("onlineDock"));
    ASSERT_NE(lowest, nullptr);
    const int dockBottom = lowest->mapTo(ui->centralWidget, QPoint(0, lowest->height())).y();
    EXPECT_LE(dockBottom, ui->centralWidget->height());
    if (ui->centralWidget->height() > scroll->viewport()->height()) {
        EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), ui->centralWidget->height() - scroll->viewport()->height());
    }

    // The online configuration panel: every control lies inside the panel.
    auto *tabs = w->findChild<QTabWidget *>(QStringLiteral("onlineTabs"));
    ASSERT_NE(tabs, nullptr);
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        settle();
        for (QWidget *child : tabs->widget(page)->findChildren<QWidget *>()) {
            if (!child->isVisible() || child->isWindow() || !placedBy(child->parentWidget()->layout(), child))
                continue;
            const QPoint right = child->mapTo(tabs, QPoint(child->width(), 0));
            EXPECT_LE(right.x(), tabs->width())
                << page << " " << child->metaObject()->className() << " " << child->objectName().toStdString();
            EXPECT_GE(child->width(), child->minimumSizeHint().width())
                << page << " " << child->metaObject()->className();
        }
    }
}
