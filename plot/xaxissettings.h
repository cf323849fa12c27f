#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;
class XAxisConfigDialog;
namespace evplot {
class QwtPlot;
}

// What the x-axis dialog needs of the view.
class XAxisSettingsHost
{
public:
    virtual ~XAxisSettingsHost() = default;
    virtual QWidget *window() const = 0;
    virtual evplot::QwtPlot *plot() const = 0; // null until the view is built
    virtual bool xAxisInSeconds() const = 0;
    virtual bool hasCurves() const = 0;
    // False when the recording was replaced elsewhere (it is then opened anew).
    virtual bool recordingStillShown() = 0;
    // First and last time of the shown recording on the axis' time column;
    // false when no curve tells.
    virtual bool recordingSpan(double *first, double *last) const = 0;
    // Loads and shows start..end; the range left goes on the zoom history.
    virtual void showRange(double start, double end, double previousStart, double previousEnd) = 0;
    virtual void setDivision(double seconds) = 0; // 0 = automatic
};

// The x-axis dialog of the plot's context menu: typed start, end and
// division of the time axis, bounded to the recording.
class XAxisSettings : public QObject
{
    Q_OBJECT

public:
    explicit XAxisSettings(std::unique_ptr<XAxisSettingsHost> host, QObject *parent = nullptr);
    ~XAxisSettings() override;

    void showDialog();
    XAxisConfigDialog *dialog() const;

private:
    void apply();
    void applyRange(double start, double end);

    std::unique_ptr<XAxisSettingsHost> m_host;
    QPointer<XAxisConfigDialog> m_dialog;
};
