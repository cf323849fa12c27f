#ifndef EVRIN_PLOT_AUTOMATICXAXISUPDATE_H
#define EVRIN_PLOT_AUTOMATICXAXISUPDATE_H

// Lets the time axis follow the data once after a burst of requests: every
// request restarts a 10 ms countdown, and when it runs out with a request
// pending, updateXAxis() is emitted once.
//
// A timer of the GUI thread, single-shot: between bursts nothing ticks.

#include <QObject>

class QTimer;

class AutomaticXAxisUpdate : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultIntervalMs = 10;

    explicit AutomaticXAxisUpdate(QObject *parent = nullptr);
    ~AutomaticXAxisUpdate() override;

    // A request is restartTimer() followed by setUpdatePending(true).
    void restartTimer();
    void stopTimer();
    bool isTimerActive() const;
    void setUpdatePending(bool pending) { m_updatePending = pending; }
    bool updatePending() const { return m_updatePending; }

public slots:
    void emitSignal();

signals:
    void updateXAxis();

private:
    QTimer *m_timer;
    bool m_updatePending = false;
};

#endif
