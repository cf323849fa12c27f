#pragma once

#include "plot/predefinitionapply.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <memory>

class ChannelPredefinitions;
class CurveTable;
class GraphicConfig;
class GraphicSettingsDialog;
class QAction;
class QListWidgetItem;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;
namespace evplot {
class QwtPlot;
}

// What the curve settings need of the view that shows the curves.
class CurveSettingsHost
{
public:
    virtual ~CurveSettingsHost() = default;
    virtual QWidget *window() const = 0;
    virtual evplot::QwtPlot *plot() const = 0; // null until the view is built
    virtual const CurveTable &curves() const = 0;
    // Into the open recording's stored view, if any: a curve's colour, its
    // name (when given) and y range.
    virtual void storeChannelStyle(int channel, const QString &color, const QString *name, double yMin,
                                   double yMax) = 0;
    virtual void setChannelColor(int position, const QString &color) = 0;
    virtual void setGraphicName(const QString &name) = 0; // the plot's title too
    virtual void curvesRestyled() = 0;                    // dots follow the new pens; a replot
    virtual bool openHelpFile(const QString &bookmark) const = 0;
};

// The display settings of the shown curves: the graphic settings dialog and
// the named sets of colours and ranges, offered by a tool button's menu.
class CurveSettings : public QObject
{
    Q_OBJECT

public:
    // The button goes into the tool bar in front of `before`.
    CurveSettings(std::unique_ptr<CurveSettingsHost> host, QToolBar *toolBar, QAction *before, const QIcon &icon,
                  QObject *parent);
    ~CurveSettings() override;

    // The sets are kept in store; without one the menu offers only its empty entry.
    void setStore(std::unique_ptr<ChannelPredefinitions> store);
    const ChannelPredefinitions *store() const;
    QToolButton *button() const;
    GraphicSettingsDialog *dialog() const; // the one open, if any

    // Colours, ranges and (withNames) names of the rows onto curves 0.. and
    // into the stored view; then dots and a replot.
    void apply(const QVector<CurveSettingsRow> &rows, bool withNames);

    // At the end: writes the sets a failed save kept (another window held the
    // file's lock). False, and the reason, when that fails again.
    bool saveKeptChanges(QString *error);

public slots:
    void openDialog(); // the graphic settings dialog, for the curves shown

private:
    void applyDialog();
    bool applyDialogRows(); // false when a bound was refused
    void applyDialogAndSave();
    void closeDialog();
    void previewSet(QListWidgetItem *item);
    void deleteSet(const QString &name);
    void applySet(QAction *action);
    QMenu *buildMenu();
    void fillMenu(); // anew from the store, keeping the chosen entry
    void save();
    // Takes in the sets other windows saved since (menu and dialog list follow).
    void reload();
    // The menu and the dialog's list as the store holds them now.
    void showSets();

    std::unique_ptr<CurveSettingsHost> m_host;
    std::unique_ptr<ChannelPredefinitions> m_store;
    QToolButton *m_button = nullptr;
    QMenu *m_menu = nullptr;
    QPointer<GraphicSettingsDialog> m_dialog;
};
