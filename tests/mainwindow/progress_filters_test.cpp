/*
 * Checks the window's shared progress dialog, its polarity progress slot, and the event filters
 * that report dock closes and mouse moves over a group box. Each test reaches into the window
 * through MainWindowProbe to plant a bar, label or dock, then calls the sharedProgress() slots or
 * the watch methods directly and inspects what was built or torn down. Objects the code hands to
 * deleteLater stay alive until the posted DeferredDelete events are delivered, so the tests flush
 * those by hand before checking that a QPointer went null.
 */
#include "mainwindow_fixture.h"

#include "core/eventfilters.h"

#include <QDockWidget>
#include <QGroupBox>
#include <QMouseEvent>
#include <QSignalSpy>

namespace {

TEST_F(MainWindowTest, ProgressDialogFollowsItsJobAndIgnoresLateSignals)
{
    auto w = start();
    // A reference to the window's own QPointer, so assigning the new bar plants it in the window;
    // the dialog built next is then expected to hold it as a descendant.
    QPointer<QProgressBar> &bar = MainWindowProbe::progressBar(*w);
    bar = new QProgressBar;
    bar->setMaximum(100);
    w->sharedProgress()->dialogProgressBarFile();
    QPointer<QDialog> dialog = MainWindowProbe::progressDialog(*w);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Exporting file"));
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog->isAncestorOf(bar));

    // Worked case: 100/90, then 50/40; setting the maximum first lets the value 40 fit the new
    // range of 0 to 50.
    w->sharedProgress()->updateProgressBar(100, 90);
    w->sharedProgress()->updateProgressBar(50, 40); // the maximum comes first, so it may shrink
    EXPECT_EQ(bar->maximum(), 50);
    EXPECT_EQ(bar->value(), 40);

    // Closing clears the window's bar pointer and hides the dialog at once, but the dialog object
    // only goes away once deferred deletes are delivered.
    w->sharedProgress()->closeProgressBar();
    EXPECT_TRUE(bar.isNull());
    EXPECT_FALSE(dialog && dialog->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull()) << "closed dialogs pile up";

    // A worker's progress that was still queued when the job ended.
    QObject sender;
    // Counts the queued lambda's runs, so the test knows the late update really reached the window
    // after the job was closed rather than being dropped.
    int lateCalls = 0;
    // A queued connection runs the lambda only inside processEvents, the way a worker thread's
    // signal reaches the GUI thread; it calls updateProgressBar when no bar or dialog exists.
    QObject::connect(&sender, &QObject::objectNameChanged, w.get(), [&w, &lateCalls] {
        ++lateCalls;
        w->sharedProgress()->updateProgressBar(10, 5);
    }, Qt::QueuedConnection);
    sender.setObjectName(QStringLiteral("late"));
    QCoreApplication::processEvents();
    ASSERT_EQ(lateCalls, 1);
    // A late polarity update and a second close follow, with nothing left to update or close.
    w->sharedProgress()->updateChangingPolaritySlot(10, 2, 3);
    w->sharedProgress()->closeProgressBar();
    // The late signals brought nothing back: no bar, no dialog, nothing shown.
    EXPECT_TRUE(MainWindowProbe::progressBar(*w).isNull());
    EXPECT_TRUE(MainWindowProbe::progressDialog(*w).isNull());
    // None of the late calls may create a new bar as the window's child or leave a dialog visible
    // among the top-level widgets.
    EXPECT_TRUE(w->findChildren<QProgressBar *>().isEmpty());
    for (QWidget *top : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QDialog *>(top) && top->isVisible()) << top->windowTitle().toStdString();
}

// The slot's arguments (10, 2, 3) give a bar maximum of 10, a value of 2, and a label built from
// the third and first: "3\10".
TEST_F(MainWindowTest, PolarityProgressNamesTheFileBeingChanged)
{
    auto w = start();
    MainWindowProbe::progressBar(*w) = new QProgressBar;
    w->sharedProgress()->dialogProgressBarFile();
    // Parented to the dialog, so deleting the dialog deletes the label as well.
    auto *label = new QLabel(MainWindowProbe::progressDialog(*w));
    MainWindowProbe::progressLabel(*w) = label;

    w->sharedProgress()->updateChangingPolaritySlot(10, 2, 3);
    EXPECT_EQ(MainWindowProbe::progressBar(*w)->maximum(), 10);
    EXPECT_EQ(MainWindowProbe::progressBar(*w)->value(), 2);
    EXPECT_EQ(label->text(), QStringLiteral("Changing polarity: 3\\10"));

    // The label went with its dialog: the slot must not touch it.
    delete MainWindowProbe::progressDialog(*w).data();
    // The bar was taken into the dialog too, so it went with it; the window's pointer reads null
    // afterwards and neither slot may build a new one.
    w->sharedProgress()->updateChangingPolaritySlot(10, 3, 4);
    w->sharedProgress()->updateProgressBar(10, 4);
    EXPECT_TRUE(MainWindowProbe::progressBar(*w).isNull());
}

// Each case shows a widget, sends it one event and counts the three signals; a filter reports only
// the object and event type it was given.
TEST(EventFilters, SignalOnlyForTheWatchedObjectAndEvent)
{
    // other is watched by both filters, which shows each filter ignores events from objects it was
    // not told about.
    QDockWidget offline, online, other;
    QGroupBox group;
    DockEventFilter docks;
    docks.setOfflineDock(&offline);
    docks.setOnlineDock(&online);
    EventFilter groupFilter;
    groupFilter.setGroupBox(&group);
    for (QObject *o : {static_cast<QObject *>(&offline), static_cast<QObject *>(&online),
                       static_cast<QObject *>(&other)})
        o->installEventFilter(&docks);
    group.installEventFilter(&groupFilter);
    other.installEventFilter(&groupFilter);

    QSignalSpy offlineSpy(&docks, &DockEventFilter::dockWasClosed);
    QSignalSpy onlineSpy(&docks, &DockEventFilter::dockOnlineWasClosed);
    QSignalSpy groupSpy(&groupFilter, &EventFilter::mouseOverGroupBox);

    // A case names the target, the event type, whether mouse tracking is on, and how many times
    // each of the three signals is expected.
    struct Case { const char *name; QWidget *target; int type; bool tracking; int offline; int online; int group; };
    const Case cases[] = {
        {"offline dock closes", &offline, QEvent::Close, false, 1, 0, 0},
        {"online dock closes", &online, QEvent::Close, false, 0, 1, 0},
        {"another widget closes", &other, QEvent::Close, false, 0, 0, 0},
        {"mouse moves over the tracked group box", &group, QEvent::MouseMove, true, 0, 0, 1},
        {"mouse moves over the untracked group box", &group, QEvent::MouseMove, false, 0, 0, 0},
        {"mouse enters the group box", &group, QEvent::Enter, true, 0, 0, 0},
        {"mouse moves elsewhere", &other, QEvent::MouseMove, true, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The spies are cleared for each case, so every count belongs to one event.
        offlineSpy.clear();
        onlineSpy.clear();
        groupSpy.clear();
        // The target is shown first, so that close() has a window to hide and the visibility check
        // means something.
        c.target->show();
        c.target->setMouseTracking(c.tracking);
        if (c.type == QEvent::Close) {
            EXPECT_TRUE(c.target->close());
            // The filter signals the close without swallowing it, so the widget still hides.
            EXPECT_FALSE(c.target->isVisible()) << "the event was swallowed";
        } else if (c.type == QEvent::MouseMove) {
            // Sent synchronously with no buttons pressed, so the filters see it before this
            // returns.
            QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(c.target, &move);
        } else {
            QEvent e(static_cast<QEvent::Type>(c.type));
            QCoreApplication::sendEvent(c.target, &e);
        }
        EXPECT_EQ(offlineSpy.count(), c.offline);
        EXPECT_EQ(onlineSpy.count(), c.online);
        EXPECT_EQ(groupSpy.count(), c.group);
    }
}

// The online dock is watched through canTools and the offline one through the window; each must
// get a filter of its own.
TEST_F(MainWindowTest, EachDockKeepsItsOwnCloseWatcher)
{
    auto w = start();
    QDockWidget online, offline;
    w->canTools()->watchOnlineDock(&online);
    w->watchOfflineDock(&offline);
    QPointer<DockEventFilter> onlineFilter = MainWindowProbe::onlineDockFilter(*w);
    QPointer<DockEventFilter> offlineFilter = MainWindowProbe::dockFilter(*w);
    ASSERT_TRUE(onlineFilter && offlineFilter);
    ASSERT_NE(onlineFilter.data(), offlineFilter.data());
    QSignalSpy offlineSpy(offlineFilter.data(), &DockEventFilter::dockWasClosed);

    online.show();
    offline.show();
    // Closing the online dock clears the window's pointer at once, while its filter is deleted
    // later and not inside its own eventFilter call.
    EXPECT_TRUE(online.close());
    EXPECT_EQ(MainWindowProbe::onlineDockFilter(*w), nullptr);
    EXPECT_FALSE(onlineFilter.isNull()) << "deleted inside its own eventFilter";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(onlineFilter.isNull());

    // The offline dock is still watched after the online one went.
    EXPECT_TRUE(offline.close());
    EXPECT_EQ(offlineSpy.count(), 1);
    EXPECT_EQ(MainWindowProbe::dockFilter(*w), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(offlineFilter.isNull());

    // Opening a dock again replaces its watcher.
    w->watchOfflineDock(&offline);
    QPointer<DockEventFilter> first = MainWindowProbe::dockFilter(*w);
    w->watchOfflineDock(&offline);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(MainWindowProbe::dockFilter(*w), nullptr);
}

} // namespace
