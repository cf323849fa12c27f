#ifndef EVRIN_PLOT_UPDATESCREENZOOMWHEEL_H
#define EVRIN_PLOT_UPDATESCREENZOOMWHEEL_H

// Defers the plot view's reloads until the user has paused: every wheel step,
// time-axis release or y-axis change marks its kind of work and restarts the
// countdown; when it runs out, one signal per marked kind is emitted.
//
// A repeating timer of the GUI thread. The object only lives in the thread
// that made it: no worker thread starts, stops or deletes the timer.

#include <QObject>

class QTimer;

class UpdateScreenZoomWheel : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultIntervalMs = 2000;

    explicit UpdateScreenZoomWheel(QObject *parent = nullptr);
    ~UpdateScreenZoomWheel() override;

    // Starts the countdown again (starts the timer when it is not running).
    void restartTimer();
    void stopTimer();
    bool isTimerActive() const;

    void setZoomPending(bool pending) { m_zoomPending = pending; }
    void setScrollPending(bool pending) { m_scrollPending = pending; }
    void setYPending(bool pending) { m_yPending = pending; }
    bool zoomPending() const { return m_zoomPending; }
    bool scrollPending() const { return m_scrollPending; }
    bool yPending() const { return m_yPending; }

    // For tests; takes effect at the next restart when the timer runs.
    void setInterval(int ms);
    int interval() const;

public slots:
    void emitSignal();

signals:
    void updateScreenZoom();
    void updateScrollUpdate();
    void updateY();

private:
    QTimer *m_timer;
    bool m_zoomPending = false;
    bool m_scrollPending = false;
    bool m_yPending = false;
    bool m_emitting = false;
};

#endif
