/*
 * Drives MainWindow's Help actions through their object names. The About box is opened by
 * triggering its action while a short timer reads the modal dialog's title, sizes, labels and
 * layout into an AboutBoxSeen, then rejects it so the blocking trigger returns. AboutTest builds
 * an install tree under the fixture's base folder: the ini is copied into Base/Ini, and an
 * optional Version.txt goes in the sibling Config folder. It can also append translations to a
 * language file, and each window must be started after those files are written. The online-support
 * test checks the client path beside the program, and what the fixture's starter and message
 * answerer record.
 */
#include "help_probe.h"

#include "core/translation.h"
#include "evrin_buildversion.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPointer>

namespace {

// Looks the action up by object name; callers dereference the result at once, so the name must
// exist in the window's form.
QAction *formAction(MainWindow &w, const char *name)
{
    return w.findChild<QAction *>(QLatin1String(name));
}

// What the About box showed, read while it is open; then it is closed.
struct AboutBoxSeen
{
    QString title;
    // Size, minimum and maximum are compared together: all three equal means the user cannot
    // resize the box.
    QSize size;
    QSize minimumSize;
    QSize maximumSize;
    bool modal = false;
    // Compared with the window to check that the box is opened over it rather than as a top-level
    // dialog.
    QWidget *parent = nullptr;
    QString text;
    QString links;
    bool linksOpenExternally = false;
    bool logoShown = false;
    // Every label lies inside the box, and the text label is high enough for
    // all its lines at its width.
    bool labelsInside = false;
    bool textWholeShown = false;
    // Guarded pointer that becomes null once the dialog is deleted, so a test can check that each
    // opening's box is gone after the action returns.
    QPointer<QDialog> box;
};

// Only the box that is the active modal widget when the timer fires is read; if none is found,
// every field keeps its default, e.g. an empty text and a null box.
AboutBoxSeen openAboutBox(MainWindow &w)
{
    AboutBoxSeen seen;
    // The action opens the box modally, so trigger() does not return until it closes; the 20 ms
    // timer runs inside the dialog's event loop, reads it, and rejects it to end that loop.
    QTimer::singleShot(20, [&seen] {
        auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.box = box;
        seen.title = box->windowTitle();
        seen.size = box->size();
        seen.minimumSize = box->minimumSize();
        seen.maximumSize = box->maximumSize();
        seen.modal = box->isModal();
        seen.parent = box->parentWidget();
        if (auto *text = box->findChild<QLabel *>(QStringLiteral("aboutText")))
            seen.text = text->text();
        if (auto *links = box->findChild<QLabel *>(QStringLiteral("aboutLinks"))) {
            seen.links = links->text();
            seen.linksOpenExternally = links->openExternalLinks();
        }
        if (auto *logo = box->findChild<QLabel *>(QStringLiteral("aboutLogo")))
            seen.logoShown = !logo->pixmap(Qt::ReturnByValue).isNull();
        // Starts true and is ANDed per label, so a single cut label makes it false; a box with no
        // labels leaves it true.
        seen.labelsInside = true;
        for (QLabel *label : box->findChildren<QLabel *>()) {
            // A label wider than its room is cut at the box's edge.
            const int needed = label->wordWrap() ? label->minimumSizeHint().width() : label->sizeHint().width();
            seen.labelsInside &= box->rect().contains(label->geometry()) && label->width() >= needed;
        }
        if (auto *text = box->findChild<QLabel *>(QStringLiteral("aboutText")))
            seen.textWholeShown = text->height() >= text->heightForWidth(text->width())
                                  && (text->wordWrap() || text->width() >= text->sizeHint().width());
        box->reject();
    });
    // Triggered after the timer is queued, because the call blocks until the box is closed.
    formAction(w, "actionAbout")->trigger();
    return seen;
}

} // namespace

class AboutTest : public HelpTest
{
protected:
    // An installation whose "Config\Version.txt" sits beside the base folder.
    QString installBase()
    {
        // The ini is copied when this runs, so writeIni must be called before startInstalled for
        // the setting to take effect.
        const QString folder = base.path() + QStringLiteral("/Install/Base");
        QDir().mkpath(folder + QStringLiteral("/Ini"));
        testutil::writeFile(folder + QStringLiteral("/Ini/EvrinViewer.ini"), testutil::readFile(iniPath()));
        return folder;
    }
    void writeVersion(const QByteArray &bytes)
    {
        QDir().mkpath(base.path() + QStringLiteral("/Install/Config"));
        ASSERT_TRUE(testutil::writeFile(base.path() + QStringLiteral("/Install/Config/Version.txt"), bytes));
    }
    // Language texts that come after the shipped ones win.
    void overrideTexts(const char *code, const QByteArray &lines)
    {
        // For code "ENG" this is LANG_ENG.txt in the language folder; the new lines are appended
        // after the file's current contents.
        const QString file = languageFolder() + QStringLiteral("/LANG_%1.txt").arg(QLatin1String(code));
        ASSERT_TRUE(testutil::writeFile(file, testutil::readFile(file) + lines));
    }
    std::unique_ptr<MainWindow> startInstalled()
    {
        // Passes a program name and the install's base folder as the argument list, with the
        // fixture's app folder as the program's own location.
        return std::make_unique<MainWindow>(QStringList{QStringLiteral("evrin-viewer"), installBase()}, app.path());
    }
};

TEST_F(AboutTest, TheTextJoinsNameVersionsAndTheTranslatedLines)
{
    overrideTexts("ENG", "Evrin-Viewer:EVRIN_VIEWER=Viewer\nEvrin-Viewer:ABOUT_COPYRIGHT=C\n"
                         "Evrin-Viewer:ABOUT_EVRIN_MSG_2=M2\nEvrin-Viewer:ABOUT_EVRIN_MSG_3=M3\n"
                         "Evrin-Viewer:ABOUT_EVRIN_MSG_4=M4\nEvrin-Viewer:ABOUT_EVRIN_MSG_5=M5\n"
                         "Evrin-Viewer:ABOUT_EVRIN_MSG_6=M6\nEvrin-Viewer:ABOUT_EVRIN_MSG_7=M7\n"
                         "Evrin-Viewer:MENU_HELP_ABOUT_STATUS_TIP=About it\n");
    // CRLF line ends here and LF in the German test must both yield "1.0(2.0)": the Cfg value
    // followed by the Desc value in parentheses.
    writeVersion("Cfg=1.0\r\nDesc=2.0\r\n");
    auto w = startInstalled();
    ASSERT_FALSE(w->startupFailed());
    w->show();
    const AboutBoxSeen seen = openAboutBox(*w);
    EXPECT_EQ(seen.text, QStringLiteral("Viewer v" EVRIN_PACKAGE_VERSION "\nDesc-Version: 1.0(2.0)\n\nC\n\nM2\n\nM3\n\nM4\nM5\nM6\nM7"));
    // The title is the overridden status-tip text followed by the fixed " v3.64".
    EXPECT_EQ(seen.title, QStringLiteral("About it v3.64"));
    EXPECT_EQ(seen.size, QSize(500, 450));
    EXPECT_EQ(seen.minimumSize, QSize(500, 450));
    EXPECT_EQ(seen.maximumSize, QSize(500, 450));
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.parent, w.get());
    EXPECT_TRUE(seen.logoShown);
    EXPECT_TRUE(seen.linksOpenExternally);
    EXPECT_TRUE(seen.links.contains(QStringLiteral("href=\"mailto:")));
    EXPECT_TRUE(seen.links.contains(QStringLiteral("href=\"https://")));
    // Closed with the slot's return, and a new box at each opening.
    EXPECT_TRUE(seen.box.isNull());
    // A second opening must build the same text in a new dialog that is again deleted on return.
    const AboutBoxSeen again = openAboutBox(*w);
    EXPECT_EQ(again.text, seen.text);
    EXPECT_TRUE(again.box.isNull());
}

// The box names the build as the package does; its release is the one of the title.
TEST(AboutVersion, TheBuildsVersionStartsWithTheVersionOfTheTitle)
{
    // Drops the suffix's first two characters; the package version must equal the rest, or
    // continue it after a '+'.
    const QString title = QString::fromLatin1(MainWindow::kVersionSuffix).mid(2); // " v3.64"
    const QString build = QStringLiteral(EVRIN_PACKAGE_VERSION);
    EXPECT_TRUE(build == title || build.startsWith(title + QLatin1Char('+'))) << build.toStdString();
    EXPECT_GE(QStringLiteral(EVRIN_PACKAGE_DATE), QStringLiteral("2026-12-13"));
}

TEST_F(AboutTest, WithoutADescriptionVersionNoEmptyParenthesesAreShown)
{
    // With the setting empty and no Version.txt, nothing follows "Desc-Version: ", not even
    // parentheses.
    writeIni(withSetting(shippedIni(), "ConfigVersion", ""));
    auto w = startInstalled(); // no Version.txt
    ASSERT_FALSE(w->startupFailed());
    w->show();
    const AboutBoxSeen seen = openAboutBox(*w);
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("Evrin-Viewer v" EVRIN_PACKAGE_VERSION "\nDesc-Version: \n\n"))) << seen.text.toStdString();

    // The setting stands in for a missing version file.
    w.reset();
    writeIni(withSetting(shippedIni(), "ConfigVersion", "0.9"));
    w = startInstalled();
    w->show();
    // Only the setting's value appears, with no parenthesised part, because no Desc value is read.
    EXPECT_TRUE(openAboutBox(*w).text.contains(QStringLiteral("\nDesc-Version: 0.9\n")));
}

TEST_F(AboutTest, GermanTextsComeFromTheGermanFileAroundTheSameVersionLine)
{
    writeIni(withSetting(shippedIni(), "Language", "GER"));
    writeVersion("Cfg=1.0\nDesc=2.0\n");
    auto w = startInstalled();
    ASSERT_FALSE(w->startupFailed());
    w->show();
    const AboutBoxSeen seen = openAboutBox(*w);
    TranslationTable german;
    // Keys here carry a "Tk:" prefix that the lines appended by overrideTexts do not.
    ASSERT_EQ(loadLanguageFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_GER.txt"), german), 0);
    const auto t = [&german](const char *key) { return translateText(QLatin1String(key), german); };
    EXPECT_EQ(seen.text, t("Tk:Evrin-Viewer:EVRIN_VIEWER") + QStringLiteral(" v" EVRIN_PACKAGE_VERSION "\nDesc-Version: 1.0(2.0)\n\n")
                             + t("Tk:Evrin-Viewer:ABOUT_COPYRIGHT") + QStringLiteral("\n\n")
                             + t("Tk:Evrin-Viewer:ABOUT_EVRIN_MSG_2") + QStringLiteral("\n\n")
                             + t("Tk:Evrin-Viewer:ABOUT_EVRIN_MSG_3") + QStringLiteral("\n\n")
                             + t("Tk:Evrin-Viewer:ABOUT_EVRIN_MSG_4") + QStringLiteral("\n")
                             + t("Tk:Evrin-Viewer:ABOUT_EVRIN_MSG_5") + QStringLiteral("\n")
                             + t("Tk:Evrin-Viewer:ABOUT_EVRIN_MSG_6") + QStringLiteral("\n")
                             + t("Tk:Evrin-Viewer:ABOUT_EVRIN_MSG_7"));
    // Checks that a phrase containing a non-ASCII byte, read as Latin-1, comes through intact.
    EXPECT_TRUE(seen.text.contains(QString::fromLatin1("Fernwartung w\xE4hlen")));
    EXPECT_EQ(seen.title, t("Tk:Evrin-Viewer:MENU_HELP_ABOUT_STATUS_TIP") + QStringLiteral(" v3.64"));
}

TEST_F(HelpTest, OnlineSupportStartsOnlyTheClientBesideTheProgram)
{
    const QString client = app.path() + QStringLiteral("/OnlineSupport/evrin-remote-support");
    auto w = start();
    ASSERT_FALSE(w->startupFailed());
    EXPECT_EQ(w->onlineSupportClientPath(), client);

    // Absent: said so, nothing started.
    {
        MessageBoxAnswerer answerer;
        formAction(*w, "actionOnlineSupport")->trigger();
        // Each MessageBoxAnswerer records the boxes shown during its scope, as "title | text".
        ASSERT_EQ(answerer.seen.size(), 1);
        EXPECT_EQ(answerer.seen[0], QStringLiteral("Error | The remote-support program is not installed. "
                                                   "Please reinstall the software:\n") + client);
        EXPECT_TRUE(starter.calls.isEmpty());
    }
    // A file that cannot be run counts as absent.
    QDir().mkpath(app.path() + QStringLiteral("/OnlineSupport"));
    ASSERT_TRUE(testutil::writeFile(client, "#!/bin/sh\nexit 0\n"));
    // Readable and writable but not executable, so the action treats the client as missing and
    // reports it.
    QFile::setPermissions(client, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        MessageBoxAnswerer answerer;
        formAction(*w, "actionOnlineSupport")->trigger();
        EXPECT_EQ(answerer.seen.size(), 1);
        EXPECT_TRUE(starter.calls.isEmpty());
    }
    // Installed: started without arguments, no box; help mode does not stop it.
    QFile::setPermissions(client, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The What's This cursor puts the window in help mode, and the support action must still start
    // the client there.
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
    {
        MessageBoxAnswerer answerer;
        formAction(*w, "actionOnlineSupport")->trigger();
        EXPECT_TRUE(answerer.seen.isEmpty());
        ASSERT_EQ(starter.calls.size(), 1);
        EXPECT_EQ(starter.calls[0].program, client);
        EXPECT_TRUE(starter.calls[0].arguments.isEmpty());
    }
    // Starting the client leaves help mode on.
    EXPECT_TRUE(inHelpMode());
    // A start that fails is reported too.
    starter.result = false;
    {
        MessageBoxAnswerer answerer;
        formAction(*w, "actionOnlineSupport")->trigger();
        ASSERT_EQ(answerer.seen.size(), 1);
        EXPECT_TRUE(answerer.seen[0].contains(QStringLiteral("could not be started"))) << answerer.seen[0].toStdString();
    }
}

// Long lines wrap inside the box in every language and nothing is cut.
TEST_F(AboutTest, EveryLineFitsTheBoxInEveryLanguage)
{
    writeVersion("Cfg=1.0\nDesc=2.0\n");
    // Each pass rewrites the ini before startInstalled copies it, so each window starts in that
    // pass's language; the window is destroyed at the end of the pass.
    for (const char *language : {"ENG", "GER", "PTB"}) {
        SCOPED_TRACE(language);
        writeIni(withSetting(shippedIni(), "Language", language));
        auto w = startInstalled();
        ASSERT_FALSE(w->startupFailed());
        w->show();
        const AboutBoxSeen seen = openAboutBox(*w);
        ASSERT_FALSE(seen.text.isEmpty());
        // Fixed, 500 wide and 450 high, or higher where the wrapped text needs it.
        EXPECT_EQ(seen.size.width(), 500);
        EXPECT_GE(seen.size.height(), 450);
        EXPECT_EQ(seen.minimumSize, seen.size);
        EXPECT_EQ(seen.maximumSize, seen.size);
        EXPECT_TRUE(seen.labelsInside);
        EXPECT_TRUE(seen.textWholeShown);
    }
}
