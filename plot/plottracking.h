#pragma once

#include <QObject>

class QAction;
class QWidget;

// Whether mouse tracking of one curve or of all curves runs, with the
// window's actions and the legend menu's entries that switch it. The analysis
// tools run the tracking and say here when it starts and ends; the plot view
// stops it when its curves change.
class PlotTracking : public QObject
{
    Q_OBJECT

public:
    // oneAction, allAction: the window's tracking actions; the window owns them.
    PlotTracking(QAction *oneAction, QAction *allAction, QObject *parent = nullptr);
    ~PlotTracking() override;

    void setOneOn(bool on);
    void setAllOn(bool on);
    bool oneOn() const { return m_oneOn; }
    // The curve position one-curve tracking follows, while it runs.
    void setOneCurve(int curve) { m_oneCurve = curve; }
    int oneCurve() const { return m_oneOn ? m_oneCurve : -1; }
    bool allOn() const { return m_allOn; }
    // The window's actions it switches, and the legend menu's entries; all checkable.
    QAction *oneAction() const { return m_oneAction; }
    QAction *allAction() const { return m_allAction; }
    QAction *menuOne() const { return m_menuOne; }
    QAction *menuAll() const { return m_menuAll; }

    // The curves went or the time axis changes: both end, their actions unchecked.
    void stopBoth();
    // Curves moved or went: one-curve tracking may follow another curve now.
    void stopOne();
    // The legend's choice of curves changed under one-curve tracking: it ends
    // (menuEntryToo: the legend menu's entry is unchecked as well).
    void switchOff(bool menuEntryToo);
    // A choice in the legend menu; false when it was no tracking entry.
    // curveChosen: a curve is checked in the legend for one-curve tracking.
    bool menuChosen(QAction *chosen, bool curveChosen, QWidget *window);

signals:
    void oneCurveStopped();  // its curve may have moved
    void switchedOff();      // the legend left one-curve tracking without its curve

private:
    QAction *m_oneAction;
    QAction *m_allAction;
    QAction *m_menuOne = nullptr;
    QAction *m_menuAll = nullptr;
    bool m_oneOn = false;
    int m_oneCurve = -1;
    bool m_allOn = false;
};
