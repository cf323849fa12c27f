/*
 * Shared scaffolding for the main-window tests. MainWindowProbe reaches private members of the
 * window and its tool objects. MessageBoxCloser answers any message box that opens, even during a
 * modal exec. MainWindowTest builds a separate world for each test: a base folder with the shipped
 * ini, a documents folder used as XDG_DATA_HOME that holds the language files, and one monitor. It
 * also offers helpers to edit the ini text and read it back. SetUp must run before start(), since
 * the window reads these folders and the variable when it is built.
 */
#pragma once

#include "app/mainwindow.h"
#include "analysis/analysistools.h"
#include "can/cantools.h"
#include "core/sharedprogress.h"
#include "export/exports.h"
#include "mathtool/mathtoollauncher.h"
#include "module/moduletools.h"
#include "plot/curvesettings.h"
#include "plot/plotview.h"
#include "recording/ui/importflow.h"
#include "module/configdialog.h"
#include "app/mainwindow_form.h"
#include "common/testutil.h"
#include "plotview_probe.h"
#include "platform/monitors.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

// Reaches the window's private state for the checks.
struct MainWindowProbe
{
    static Ui_MainWindow *ui(MainWindow &w) { return w.ui; }
    static QToolButton *predefinitionButton(MainWindow &w) { return w.plotView()->curveSettings()->button(); }
    static QPointer<QProgressBar> &progressBar(MainWindow &w) { return w.m_progress->bar; }
    static QPointer<QDialog> &progressDialog(MainWindow &w) { return w.m_progress->dialog; }
    static QPointer<QLabel> &progressLabel(MainWindow &w) { return w.m_progress->label; }
    static DockEventFilter *dockFilter(MainWindow &w) { return w.m_dockEventFilter; }
    static DockEventFilter *onlineDockFilter(MainWindow &w) { return w.canTools()->m_onlineDockEventFilter; }
    // Each open flag follows its pointer, so passing nullptr marks that dialog as closed.
    static void setTrackingDialogs(MainWindow &w, QDialog *one, QDialog *all, QDialog *mean)
    {
        AnalysisTools &t = *w.analysisTools();
        t.m_trackOneDialog = one;
        t.m_trackOneDialogOpen = one != nullptr;
        t.m_trackAllDialog = all;
        t.m_trackAllDialogOpen = all != nullptr;
        t.m_meanDialog = mean;
        t.m_meanDialogOpen = mean != nullptr;
    }
    static void setGraphicConfig(MainWindow &w, GraphicConfig *c) { PlotViewProbe::setConfig(w, c); }
    static QString graphicName(MainWindow &w) { return w.plotView()->graphicName(); }
    // The plot view's context actions (0..9), then the online view's (10, 11).
    static QAction *contextAction(MainWindow &w, int i)
    {
        if (i < 10)
            return PlotViewProbe::contextAction(w, i);
        QAction *online[] = {w.m_actionOnlineDeleteChannel, w.m_actionOnlineSetChannelInterval};
        return online[i - 10];
    }
    static QTreeView *explorerTree(MainWindow &w) { return w.m_explorerTree; }
    static ConfigDialog *configDialog(MainWindow &w) { return w.moduleTools()->configDialog(); }
    static QString &explorerPath(MainWindow &w) { return w.m_explorerPath; }
    // Valid indexes are 0 to 4: add DBC, remove DBC, add ASC, remove ASC, and remove all ASC
    // files.
    static QAction *ascAction(MainWindow &w, int i)
    {
        const CanTools &c = *w.canTools();
        QAction *all[] = {c.m_actionAddDBCFile, c.m_actionRmvDBCFile, c.m_actionAddASCFile,
                          c.m_actionRmvASCFile, c.m_actionRmvAllASCFile};
        return all[i];
    }
};

// Answers every message box that comes up and remembers title and text.
class MessageBoxCloser : public QObject
{
public:
    // Polls every 10 ms for visible message boxes. A modal box's nested event loop still fires
    // timers, so the box is closed while exec() waits. The object must exist before the action
    // that opens the box, and polling stops when it is destroyed.
    MessageBoxCloser()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                // done() hides the box, so a box that has been answered is not visible on the next
                // poll and is not recorded twice.
                if (box && box->isVisible()) {
                    seen.append(box->windowTitle() + QStringLiteral(" | ") + box->text());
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

// A base folder with the shipped ini, the language files where a start with
// that folder looks for them, and a documents folder of its own.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(base.isValid() && docs.isValid() && app.isValid());
        // Saved so that TearDown can put back the value held before the test.
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        // The documents folder becomes the data home, which places the language folder and the log
        // folder below docs.
        qputenv("XDG_DATA_HOME", docs.path().toLocal8Bit());
        QDir().mkpath(base.path() + QStringLiteral("/Ini"));
        QDir().mkpath(languageFolder());
        for (const char *code : {"ENG", "GER", "PTB"})
            copyLanguage(code, languageFolder());
        writeIni(shippedIni());
        platform::setMonitorInfo(&monitors);
    }
    void TearDown() override
    {
        platform::setMonitorInfo(nullptr);
        qputenv("XDG_DATA_HOME", m_oldDataHome);
    }

    static QByteArray shippedIni() { return testutil::readFile(QStringLiteral(EVRIN_DIST_DIR "/Ini/EvrinViewer.ini")); }
    QString iniPath() const { return base.path() + QStringLiteral("/Ini/EvrinViewer.ini"); }
    // Where a start that names a base folder looks for its language files.
    QString languageFolder() const { return docs.path() + QStringLiteral("/Tarvik/Config/Language"); }
    QString logFolder() const { return docs.path() + QStringLiteral("/Tarvik/Evrin-Viewer/LogFile"); }
    void writeIni(const QByteArray &bytes) { ASSERT_TRUE(testutil::writeFile(iniPath(), bytes)); }
    static void copyLanguage(const char *code, const QString &folder)
    {
        const QString name = QStringLiteral("/LANG_%1.txt").arg(QLatin1String(code));
        QFile::remove(folder + name);
        ASSERT_TRUE(QFile::copy(QStringLiteral(EVRIN_DIST_DIR "/Lang") + name, folder + name));
    }
    // Replaces "key=..." lines of an ini text (or removes them with a null value).
    static QByteArray withSetting(QByteArray ini, const QByteArray &key, const char *value)
    {
        QList<QByteArray> lines = ini.split('\n');
        for (int i = lines.size() - 1; i >= 0; --i) {
            if (lines[i].startsWith(key + '=')) {
                if (value)
                    lines[i] = key + '=' + value + (lines[i].endsWith('\r') ? "\r" : "");
                else
                    lines.removeAt(i);
            }
        }
        return lines.join('\n');
    }
    // The program name, then the base folder as the last argument.
    QStringList args() const { return {QStringLiteral("evrin-viewer"), base.path()}; }
    std::unique_ptr<MainWindow> start()
    {
        // Each call builds a new window from the settings file as it is at that moment; the caller
        // owns the window.
        return std::make_unique<MainWindow>(args(), app.path());
    }
    // The settings file as key -> value, in file order.
    QList<QPair<QString, QString>> iniEntries() const
    {
        QList<QPair<QString, QString>> out;
        for (QByteArray line : testutil::readFile(iniPath()).split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            // Splits at the first =, so a value may itself contain =; lines with no = at all, such
            // as section headers, are skipped.
            const int eq = line.indexOf('=');
            if (eq >= 0)
                out.append({QString::fromLatin1(line.left(eq)), QString::fromLatin1(line.mid(eq + 1))});
        }
        return out;
    }
    QString iniValue(const QString &key) const
    {
        for (const auto &e : iniEntries())
            if (e.first == key)
                return e.second;
        // A marker that tells an absent key apart from a key with an empty value.
        return QStringLiteral("<absent>");
    }

    QTemporaryDir base;
    QTemporaryDir docs;
    QTemporaryDir app;
    platform::FixedMonitorInfo monitors{1};

private:
    QByteArray m_oldDataHome;
};
