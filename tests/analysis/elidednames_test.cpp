// Channel names in the tools' tables: as much as the room shows, cut in the
// middle, the whole name in the tooltip, and a table no wider for a long name.
#include "analysis/elidednames.h"
#include "plot/framework/plotitem.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QHelpEvent>
#include <gtest/gtest.h>

TEST(ElidedLabel, ShowsWhatFitsAndTheWholeNameInTheTooltip)
{
    const QString name = QStringLiteral("Start_") + QString(288, QLatin1Char('x')) + QStringLiteral("_End");
    ElidedLabel label(name);
    // The room it asks for does not grow with the name.
    const int room = 24 * label.fontMetrics().averageCharWidth();
    EXPECT_LE(label.sizeHint().width(), room);
    // Nor does it give that room up in a dialog sized to its minimum.
    EXPECT_EQ(label.minimumSizeHint(), label.sizeHint());

    label.resize(160, label.sizeHint().height());
    label.show();
    QApplication::processEvents();
    const QString shown = label.shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Start_"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("_End"))) << shown.toStdString();
    EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), label.contentsRect().width());
    EXPECT_EQ(label.text(), name);
    EXPECT_EQ(label.toolTip(), evplot::toolTipLines(name));

    // Room for the whole name: shown whole, no tooltip.
    label.resize(label.fontMetrics().horizontalAdvance(name) + 20, label.height());
    QApplication::processEvents();
    EXPECT_EQ(label.shownText(), name);
    EXPECT_TRUE(label.toolTip().isEmpty());

    // A short name set through QLabel's own setText: the tooltip asked for
    // is the new name's, none.
    label.resize(160, label.height());
    QApplication::processEvents();
    EXPECT_FALSE(label.toolTip().isEmpty());
    label.setText(QStringLiteral("U1"));
    QHelpEvent ask(QEvent::ToolTip, QPoint(2, 2), label.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&label, &ask);
    EXPECT_TRUE(label.toolTip().isEmpty());
    EXPECT_EQ(label.shownText(), QStringLiteral("U1"));
}

TEST(ElidedComboBox, AsksForItsRoomAndShowsTheChosenNamesStartAndEnd)
{
    const QString name = QStringLiteral("Start_") + QString(288, QLatin1Char('x')) + QStringLiteral("_End");
    ElidedComboBox combo(nullptr, 20);
    combo.addItem(QStringLiteral("U1"));
    combo.addItem(name);
    // The room of 20 characters (Qt counts them as "X"), not the name's.
    const int room = 20 * combo.fontMetrics().horizontalAdvance(QLatin1Char('X'));
    EXPECT_LT(combo.sizeHint().width(), room + 80);
    EXPECT_LT(combo.sizeHint().width(), combo.fontMetrics().horizontalAdvance(name) / 3);
    // Only the long name has a tooltip: all of it, in lines.
    EXPECT_FALSE(combo.itemData(0, Qt::ToolTipRole).isValid());
    EXPECT_EQ(combo.itemData(1, Qt::ToolTipRole).toString(), evplot::toolTipLines(name));

    combo.resize(combo.sizeHint());
    combo.show();
    QApplication::processEvents();
    EXPECT_EQ(combo.shownText(), QStringLiteral("U1"));
    combo.setCurrentIndex(1);
    const QString shown = combo.shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Start_"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("_End"))) << shown.toStdString();
    EXPECT_EQ(combo.currentText(), name);
    EXPECT_EQ(combo.view()->textElideMode(), Qt::ElideMiddle);
}
