#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

// Closes the window on SIGINT or SIGTERM, so Ctrl+C in a terminal, a session logout or a test harness ends the
// program the same orderly way as closing the window: TUIO reception stopped, everything released, exit 0.
// The signal handler only writes a byte to a pipe; the window is closed on the GUI thread.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QWidget *window);
    ~TerminationSignals() override;

private:
    void onSignal();

    QWidget *m_window;
    QSocketNotifier *m_notifier = nullptr;
};
