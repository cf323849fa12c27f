#include "plot/plotview_sides.h"

#include "plot/addchannel.h"
#include "plot/curvesettings.h"
#include "plot/framework/plot.h"
#include "plot/graphicconfig.h"
#include "plot/plotview_p.h"

#include <QAction>
#include <QDockWidget>

namespace {

class CurveSettingsSide : public CurveSettingsHost
{
public:
    explicit CurveSettingsSide(PlotViewPrivate &view)
        : d(view)
    {
    }

    QWidget *window() const override { return d.window(); }
    evplot::QwtPlot *plot() const override { return d.m_plot; }
    const CurveTable &curves() const override { return d.m_curves; }
    void storeChannelStyle(int channel, const QString &color, const QString *name, double yMin,
                           double yMax) override
    {
        d.m_open.setStoredChannelColor(channel, color);
        if (name)
            d.m_open.setStoredChannelName(channel, *name);
        d.m_open.setStoredYRange(channel, yMin, yMax);
    }
    void setChannelColor(int position, const QString &color) override { d.m_channelColors[position] = color; }
    void setGraphicName(const QString &name) override
    {
        d.m_open.setStoredGraphicName(name);
        d.m_graphicName = name;
        d.m_plot->setTitle(name);
    }
    void curvesRestyled() override
    {
        d.q->on_actionShowDots_toggled(d.m_form.showDots->isChecked());
        d.m_plot->replot();
    }
    bool openHelpFile(const QString &bookmark) const override { return d.openHelpFile(bookmark); }

private:
    PlotViewPrivate &d;
};

class AddChannelSide : public AddChannelHost
{
public:
    explicit AddChannelSide(PlotViewPrivate &view)
        : d(view)
    {
    }

    QWidget *window() const override { return d.window(); }
    QWidget *dialogParent() const override
    {
        return d.m_plotDock ? static_cast<QWidget *>(d.m_plotDock) : d.window();
    }
    const GraphicConfig *storedView() const override { return d.m_open.storedView(); }
    void restoreChannels(const QStringList &names) override { d.m_open.restoreStoredChannels(names); }
    void reopenRecording() override
    {
        // The recording shown, not whatever the explorer last pointed at.
        if (!d.m_open.folder().isEmpty())
            d.q->openRecordInPlot(d.m_open.folder().indexFile());
    }

private:
    PlotViewPrivate &d;
};

} // namespace

std::unique_ptr<CurveSettingsHost> curveSettingsSide(PlotViewPrivate &view)
{
    return std::make_unique<CurveSettingsSide>(view);
}

std::unique_ptr<AddChannelHost> addChannelSide(PlotViewPrivate &view)
{
    return std::make_unique<AddChannelSide>(view);
}
