#pragma once

#include <QObject>
#include <QPointer>

// Reports that a plot dock is being closed. The main window gives each dock a
// filter of its own, so closing one dock never loses the other's signal.
class DockEventFilter : public QObject
{
    Q_OBJECT
public:
    explicit DockEventFilter(QObject *parent = nullptr);

    // A new close watcher on dock, owned by parent; the previous one goes
    // later, as it may still be inside its own eventFilter.
    static DockEventFilter *replace(DockEventFilter *previous, QObject *dock, QObject *parent);

    void setOfflineDock(QObject *dock) { m_offlineDock = dock; }
    void setOnlineDock(QObject *dock) { m_onlineDock = dock; }

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void dockWasClosed();
    void dockOnlineWasClosed();

private:
    QPointer<QObject> m_offlineDock;
    QPointer<QObject> m_onlineDock;
};

// Reports mouse movement over a group box (the level information of the
// all-curves tracking dialog refreshes its tool tip on it).
class EventFilter : public QObject
{
    Q_OBJECT
public:
    explicit EventFilter(QObject *parent = nullptr);

    void setGroupBox(QObject *groupBox) { m_groupBox = groupBox; }

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void mouseOverGroupBox();

private:
    QPointer<QObject> m_groupBox;
};
