#pragma once

#include <QComboBox>
#include <QLabel>

// A label for a channel name in the tools' tables: it shows as much of the
// name as its room allows, cut in the middle as the legend cuts it, and the
// whole name in its tooltip when cut. A 300-character name would otherwise
// make its dialog wider than the screen. text() stays the whole name.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    // widthChars: the room the label asks for, in average characters.
    explicit ElidedLabel(const QString &text, int widthChars = 24, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    // What the label shows at its present width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateToolTip();
    int m_widthChars;
};

// A channel list: it asks for the room of `widthChars` average characters
// however long the names are, shows the chosen name cut in the middle, and
// gives every long name its whole text as the entry's tooltip. The list that
// opens is as wide as its names, up to the screen's width.
class ElidedComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ElidedComboBox(QWidget *parent = nullptr, int widthChars = 32);
    // What the box shows of the chosen name at its present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textRect(const QStyleOptionComboBox &option) const;
};
