/*
 * Channel names are cut in the middle to fit their widgets. ElidedLabel keeps the whole name in
 * text() but paints only the part that fits its contents width. Its size hint is capped by
 * widthChars, and its tooltip is refreshed on setFullText, resize and each tooltip request.
 * ElidedComboBox leaves sizing to QComboBox's minimum contents length. It lets the style draw the
 * frame, then draws the label itself with the chosen name cut in the middle. Long entries get
 * tooltips as rows are inserted.
 */
#include "analysis/elidednames.h"

#include "plot/framework/plotitem.h"

#include <QEvent>
#include <QAbstractItemView>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>

ElidedLabel::ElidedLabel(const QString &text, int widthChars, QWidget *parent)
    : QLabel(text, parent), m_widthChars(widthChars)
{
    // Plain text, so that the font metrics measure and cut exactly the characters that are
    // painted.
    setTextFormat(Qt::PlainText);
    updateToolTip();
}

void ElidedLabel::setFullText(const QString &text)
{
    setText(text);
    updateToolTip();
    updateGeometry();
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const
{
    const QSize whole = QLabel::sizeHint();
    // With widthChars 24 and an average width of 7 pixels the room is 168, so a name asking 400
    // pixels gets 168 and one asking 90 keeps 90.
    const int room = m_widthChars * fontMetrics().averageCharWidth();
    return QSize(qMin(whole.width(), room), whole.height());
}

QSize ElidedLabel::minimumSizeHint() const
{
    // A dialog that grows with its other texts grows to its minimum size:
    // the name keeps its room then too.
    return sizeHint();
}

bool ElidedLabel::event(QEvent *event)
{
    // setText is no virtual: the tooltip is made anew when it is asked for.
    if (event->type() == QEvent::ToolTip)
        updateToolTip();
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The whole text() is never painted here, only the cut text, so the label's width decides what
    // is seen.
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(),
                          foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateToolTip();
}

void ElidedLabel::updateToolTip()
{
    // An empty tooltip removes it, so a name that fits shows no tooltip.
    setToolTip(shownText() != text() ? evplot::toolTipLines(text()) : QString());
}

ElidedComboBox::ElidedComboBox(QWidget *parent, int widthChars)
    : QComboBox(parent)
{
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(widthChars);
    view()->setTextElideMode(Qt::ElideMiddle);
    // The test counts characters, not pixels: with widthChars 32, a 33-character name gets its
    // tooltip whether or not it would fit.
    connect(model(), &QAbstractItemModel::rowsInserted, this, [this, widthChars](const QModelIndex &, int first, int last) {
        for (int i = first; i <= last; ++i)
            if (itemText(i).size() > widthChars)
                setItemData(i, evplot::toolTipLines(itemText(i)), Qt::ToolTipRole);
    });
}

QRect ElidedComboBox::textRect(const QStyleOptionComboBox &option) const
{
    QRect r = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // With an icon the text room starts after the icon's width plus 4 pixels, so the width used
    // for cutting leaves the icon out.
    if (!option.currentIcon.isNull())
        r.setLeft(r.left() + option.iconSize.width() + 4);
    return r;
}

QString ElidedComboBox::shownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return fontMetrics().elidedText(option.currentText, Qt::ElideMiddle, textRect(option).width());
}

void ElidedComboBox::paintEvent(QPaintEvent *)
{
    // The style would cut the name's end, where names of one recording
    // differ most: it gets the name cut in the middle instead.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style draws the frame, arrow and field first; only the label is then drawn again, with
    // the option's text replaced by the cut one.
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideMiddle, textRect(option).width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
