#pragma once

// The PNG capture window as the tests drive it: found once shown, with a save
// dialog that names the file the test chose.

#include "plot/transwindow.h"

#include <QApplication>
#include <QTimer>

#include <memory>

// The capture window is a top-level window of its own.
inline TransWindow *captureWindow()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *t = qobject_cast<TransWindow *>(top))
            return t;
    }
    return nullptr;
}

// Runs `then` on the capture window once it is shown: it comes after the
// export command has returned and the screen is taken.
template <typename Then>
std::unique_ptr<QTimer> whenCaptureWindowShows(Then then)
{
    auto poll = std::make_unique<QTimer>();
    QTimer *timer = poll.get();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, then] {
        TransWindow *window = captureWindow();
        if (!window || !window->isVisible())
            return;
        timer->stop();
        then(window);
    });
    timer->start(5);
    return poll;
}

class CaptureUi : public TransWindow::Ui
{
public:
    QString file;
    QString caption;
    int exportedCount = 0;
    bool askSave() override { return true; }
    QString saveFileName(QWidget *, const QString &title, const QString &, const QString &) override
    {
        caption = title;
        return file;
    }
    void exported() override { ++exportedCount; }
    void emptyArea() override {}
    void saveFailed(const QString &) override {}
};
