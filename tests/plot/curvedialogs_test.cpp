/*
 * Drives three plot dialogs through their members and real key and mouse events:
 * AddChannelDialog's list and Apply button, GraphicSettingsDialog's per-curve fields, colour
 * button, Return handling and predefinition list, and ChooseChannelsDialog's static choose call.
 * The settings dialog keeps per-curve values in parallel lists filled from its fields; the tests
 * expect an edit to survive a switch of curve, and only a real edit, not filling the fields, to
 * enable Apply. Because choose runs a modal loop, its test schedules the clicks beforehand with a
 * polling timer.
 */
#include "core/translation.h"
#include "plot/channeldialogs.h"
#include "plot/choosechannelsdialog.h"
#include "plot/graphicsettingsdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Two curves with distinct colours and limits; the second maximum, 1234567, checks that a whole
// value is shown without a decimal or exponent part.
QVector<GraphicSettingsDialog::Curve> twoCurves()
{
    return {{QStringLiteral("U"), QColor(QStringLiteral("#ff0000")), -2.5, 7.5},
            {QStringLiteral("I"), QColor(QStringLiteral("#00ff00")), 0, 1234567.0}};
}

// Runs fn on the choose-channels dialog once it is shown modally.
void whenChooseDialogShows(std::function<void(QDialog *)> fn)
{
    // The dialog only exists once choose() enters its modal loop, so a heap timer polls every 20
    // ms and deletes itself once it has found the dialog.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        // Ticks before the dialog is shown find no modal widget and wait for the next.
        auto *dialog = qobject_cast<ChooseChannelsDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before fn runs, so fn is called once even if it opens or closes dialogs.
        timer->stop();
        timer->deleteLater();
        fn(dialog);
    });
    timer->start(20);
}

} // namespace

TEST(AddChannel, ApplyOnlyWithASelectionAndTicksFollowIt)
{
    AddChannelDialog d(nullptr, {QStringLiteral("U")});
    // Named after its command; an empty title would show the program file's name.
    EXPECT_EQ(d.windowTitle(), translateText(QStringLiteral("Tk:Evrin-Viewer:MENU_OPT_ADD_CHANNEL")));
    ASSERT_EQ(d.m_addChannelList->count(), 1);
    EXPECT_FALSE(d.m_addChannelApplyButton->isEnabled());
    d.show();
    QListWidgetItem *item = d.m_addChannelList->item(0);
    const QRect r = d.m_addChannelList->visualItemRect(item);
    // A real click on the item's centre, so the dialog is shown first for the rect to be valid;
    // the item is expected to gain an icon and Apply to enable.
    QTest::mouseClick(d.m_addChannelList->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_TRUE(item->isSelected());
    EXPECT_FALSE(item->icon().isNull());
    EXPECT_TRUE(d.m_addChannelApplyButton->isEnabled());
    EXPECT_EQ(d.selectedNames(), QStringList{QStringLiteral("U")});
    QSignalSpy apply(&d, &AddChannelDialog::applyRequested);
    d.m_addChannelApplyButton->click();
    EXPECT_EQ(apply.count(), 1);
    // A second click on the same item deselects it, clears the icon and disables Apply again.
    QTest::mouseClick(d.m_addChannelList->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_FALSE(item->isSelected());
    EXPECT_TRUE(item->icon().isNull());
    EXPECT_FALSE(d.m_addChannelApplyButton->isEnabled());
    d.m_closeButton->click();
    EXPECT_FALSE(d.isVisible());
}

TEST(GraphicSettings, FieldsStartWithCurveZeroAndFillingIsNoEdit)
{
    // The empty last argument leaves the predefinition list empty.
    GraphicSettingsDialog d(nullptr, QStringLiteral("/data/rec"), twoCurves(), {});
    EXPECT_EQ(d.m_graphicNameEdit->text(), QStringLiteral("/data/rec"));
    EXPECT_EQ(d.m_graphicChannelNameEdit->text(), QStringLiteral("U"));
    EXPECT_EQ(d.m_graphicMinEdit->text(), QStringLiteral("-2.5"));
    EXPECT_EQ(d.m_graphicMaxs.at(1), QStringLiteral("1234567"));   // whole, as the axis labels it
    EXPECT_EQ(d.m_graphicColors, (QStringList{QStringLiteral("#ff0000"), QStringLiteral("#00ff00")}));
    EXPECT_EQ(d.m_graphicChannelList->item(1)->foreground().color(), QColor(QStringLiteral("#00ff00")));
    // Filling the fields from curve 0 at start must not count as an edit.
    EXPECT_FALSE(d.m_graphicConfigApplyButton->isEnabled());

    // Switching curves fills the fields without enabling Apply.
    d.on_channelConfigListClicked(d.m_graphicChannelList->item(1));
    EXPECT_EQ(d.m_graphicChannelNameEdit->text(), QStringLiteral("I"));
    EXPECT_FALSE(d.m_graphicConfigApplyButton->isEnabled());
    EXPECT_FALSE(d.m_graphicConfigChanged);
}

TEST(GraphicSettings, AnEditSurvivesASwitchAndAColourIsKeptAsChosen)
{
    GraphicSettingsDialog d(nullptr, QStringLiteral("t"), twoCurves(), {});
    // The colour button then gets a fixed colour without opening a chooser.
    d.setColorChooser([] { return QColor(QStringLiteral("#123456")); });
    d.m_graphicChannelNameEdit->setText(QStringLiteral("U1"));
    d.m_graphicMaxEdit->setText(QStringLiteral("9"));
    EXPECT_TRUE(d.m_graphicConfigApplyButton->isEnabled());
    EXPECT_TRUE(d.m_graphicConfigApplyAndSaveButton->isEnabled());
    // Clicked after the text edits, so one switch to curve 1 and back checks that name, maximum
    // and colour are all kept.
    d.m_graphicColorButton->click();
    d.on_channelConfigListClicked(d.m_graphicChannelList->item(1));
    d.on_channelConfigListClicked(d.m_graphicChannelList->item(0));
    EXPECT_EQ(d.m_graphicChannelNameEdit->text(), QStringLiteral("U1"));
    EXPECT_EQ(d.m_graphicNames.at(0), QStringLiteral("U1"));
    EXPECT_EQ(d.m_graphicMaxs.at(0), QStringLiteral("9"));
    EXPECT_EQ(d.m_graphicColors.at(0), QStringLiteral("#123456"));
    EXPECT_EQ(d.m_graphicChannelList->item(0)->text(), QStringLiteral("U1"));
    EXPECT_TRUE(d.m_graphicConfigChanged);

    // A cancelled colour choice changes nothing.
    GraphicSettingsDialog clean(nullptr, QStringLiteral("t"), twoCurves(), {});
    // An invalid QColor stands for a cancelled choice.
    clean.setColorChooser([] { return QColor(); });
    clean.m_graphicColorButton->click();
    EXPECT_FALSE(clean.m_graphicConfigChanged);
    // storeFields copies the fields into the lists; colour 0 must still be the original.
    clean.storeFields();
    EXPECT_EQ(clean.m_graphicColors.at(0), QStringLiteral("#ff0000"));

    // Rows carry cleaned names and the calculated mark.
    d.m_graphicNameEdit->setText(QStringLiteral("My\r\ntitle"));
    d.m_graphicChannelNameEdit->setText(QStringLiteral("U\n2"));
    d.storeFields();
    EXPECT_EQ(d.graphicTitle(), QStringLiteral("My title"));
    QVector<CurveSettingsRow> rows;
    // readRows takes the indices of the curves wanted and fills rows; it must report success.
    ASSERT_TRUE(d.readRows({0, 1}, &rows));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_DOUBLE_EQ(rows.at(0).yMax, 9.0);
    EXPECT_DOUBLE_EQ(rows.at(1).yMax, 1234567.0);
    EXPECT_EQ(rows.at(0).name, QStringLiteral("U 2"));
    EXPECT_FALSE(rows.at(0).temporary);
    EXPECT_TRUE(rows.at(1).temporary);
}

TEST(GraphicSettings, ReturnAppliesOnlyWhileThereIsAnEdit)
{
    GraphicSettingsDialog d(nullptr, QStringLiteral("t"), twoCurves(), {});
    d.show();
    QSignalSpy apply(&d, &GraphicSettingsDialog::applyRequested);
    // With no edit, Return neither applies nor closes the dialog.
    QTest::keyClick(&d, Qt::Key_Return);
    EXPECT_EQ(apply.count(), 0);
    EXPECT_TRUE(d.isVisible());
    d.m_graphicMinEdit->setText(QStringLiteral("1"));
    // After an edit, Return in the field applies once and leaves the dialog open.
    QTest::keyClick(d.m_graphicMinEdit, Qt::Key_Return);
    EXPECT_EQ(apply.count(), 1);
    EXPECT_TRUE(d.isVisible());
    // markClean clears the edited state, so Return is ignored again.
    d.markClean();
    EXPECT_FALSE(d.m_graphicConfigApplyButton->isEnabled());
    QTest::keyClick(&d, Qt::Key_Return);
    EXPECT_EQ(apply.count(), 1);
}

TEST(GraphicSettings, DeleteOnThePredefinitionListNeedsACurrentItem)
{
    GraphicSettingsDialog empty(nullptr, QStringLiteral("t"), twoCurves(), {});
    QSignalSpy none(&empty, &GraphicSettingsDialog::deletePredefinitionRequested);
    // Delete with no current item emits nothing.
    QTest::keyClick(empty.m_predefinitionList, Qt::Key_Delete);
    EXPECT_EQ(none.count(), 0);

    GraphicSettingsDialog d(nullptr, QStringLiteral("t"), twoCurves(), {QStringLiteral("A"), QStringLiteral("B")});
    // 75 is the bold weight on QFont's 0 to 99 scale: the second entry is expected bold.
    EXPECT_EQ(d.m_predefinitionList->item(1)->font().weight(), 75);
    // One predefined curve gives one preview row.
    d.showPreview({{QStringLiteral("U"), QStringLiteral("#ff0000"), -5, 1234567}});
    EXPECT_EQ(d.m_predefinitionPreviewLayout->count(), 1);
    QSignalSpy spy(&d, &GraphicSettingsDialog::deletePredefinitionRequested);
    d.m_predefinitionList->setCurrentRow(1);
    // Deleting B sends its name, removes it from the list and clears the preview.
    QTest::keyClick(d.m_predefinitionList, Qt::Key_Delete);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("B"));
    EXPECT_EQ(d.m_predefinitionList->count(), 1);
    EXPECT_EQ(d.m_predefinitionPreviewLayout->count(), 0);
}

TEST(ChooseChannels, PositionsOnlyWhenConfirmed)
{
    const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // Ticks the given positions; the dialog must hold one box per name.
    const auto tick = [](QDialog *dialog, const QList<int> &positions) {
        const QList<QCheckBox *> boxes = dialog->findChildren<QCheckBox *>();
        // ASSERT inside a lambda returns only from the lambda.
        ASSERT_EQ(boxes.size(), 3);
        for (int i : positions)
            boxes[i]->setChecked(true);
    };
    whenChooseDialogShows([&](QDialog *dialog) {
        tick(dialog, {0, 2});
        dialog->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
    });
    // The ticked positions 0 and 2 come back only once confirmButton is clicked.
    EXPECT_EQ(ChooseChannelsDialog::choose(nullptr, names, 2), (QList<int>{0, 2}));

    // Ticked but left with Escape or Cancel: nothing is chosen.
    whenChooseDialogShows([&](QDialog *dialog) {
        tick(dialog, {1});
        // Escape, like cancelButton below, must discard the tick and give an empty list.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_TRUE(ChooseChannelsDialog::choose(nullptr, names, 2).isEmpty());
    whenChooseDialogShows([&](QDialog *dialog) {
        tick(dialog, {1});
        dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
    });
    EXPECT_TRUE(ChooseChannelsDialog::choose(nullptr, names, 2).isEmpty());
}
