#pragma once

#include "plot/predefinitionapply.h"

#include <QColor>
#include <QDialog>
#include <QStringList>
#include <QVector>

#include <functional>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QVBoxLayout;

// The graphic settings dialog: the graphic's title and, per curve, name,
// colour and y range being edited, with the stored predefinitions on a second
// tab. It keeps the edits; the plot view applies them to the plot and the
// graphic configuration when Apply or Apply-and-save is pressed.
class GraphicSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    struct Curve
    {
        QString title;
        QColor pen;
        double yMin = 0.0;
        double yMax = 0.0;
    };

    GraphicSettingsDialog(QWidget *parent, const QString &graphicTitle, const QVector<Curve> &curves,
                          const QStringList &predefinitionNames);

    // The colour chooser run by the colour button; an invalid colour means
    // cancelled. The default runs the system colour dialog.
    void setColorChooser(std::function<QColor()> chooser) { m_chooseColor = std::move(chooser); }

    // Working lists, one entry per curve: name, y bounds as typed, colour name.
    QStringList m_graphicNames;
    QStringList m_graphicMins;
    QStringList m_graphicMaxs;
    QStringList m_graphicColors;
    int m_graphicCurrentRow = 0;
    bool m_graphicConfigChanged = false;
    bool m_graphicConfigLoading = false;

    QListWidget *m_graphicChannelList = nullptr;
    QPushButton *m_graphicConfigApplyButton = nullptr;
    QPushButton *m_graphicConfigApplyAndSaveButton = nullptr;
    QPushButton *m_graphicConfigCloseButton = nullptr;
    QLineEdit *m_graphicNameEdit = nullptr;
    QString m_initialTitle;
    QLineEdit *m_graphicChannelNameEdit = nullptr;
    QLineEdit *m_graphicMinEdit = nullptr;
    QLineEdit *m_graphicMaxEdit = nullptr;
    QPushButton *m_graphicColorButton = nullptr;
    QListWidget *m_predefinitionList = nullptr;
    QGroupBox *m_predefinitionPreviewBox = nullptr;
    QVBoxLayout *m_predefinitionPreviewLayout = nullptr;

    // The fields into the working lists of the current row.
    void storeFields();
    // After an apply: no edits pending, both Apply buttons off.
    void markClean();
    // The title as it will be stored (cleaned).
    QString graphicTitle() const;
    // The rows being edited, names cleaned and bounds read in the window's
    // convention; temporary[i] marks calculated curves. A bound that cannot
    // be read, or lies beyond numberfield::kAxisBoundLimit, is refused with the field
    // named and its row shown: false then, and nothing is set.
    bool readRows(const QVector<int> &temporary, QVector<CurveSettingsRow> *rows);

    // Preview of a predefinition; empty clears it.
    void showPreview(const QVector<CurveDisplay> &channels);
    // The stored sets as the store holds them now (another window's saved
    // sets came in); the current one stays current, and a preview of one
    // that went is cleared.
    void setPredefinitionNames(const QStringList &names);

signals:
    void applyRequested();
    void applyAndSaveRequested();
    void closeRequested();
    void predefinitionClicked(QListWidgetItem *item);
    // Delete pressed on the predefinitions list with an item current.
    void deletePredefinitionRequested(const QString &name);

public slots:
    void on_configChanged(const QString &text);
    void on_buttonColor_triggered();
    void on_channelConfigListClicked(QListWidgetItem *item);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setButtonColor(const QString &colorName);

    QString m_buttonColor;
    std::function<QColor()> m_chooseColor;
};
