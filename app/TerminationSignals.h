#pragma once

#include <QObject>
#include <QPointer>

class QSocketNotifier;
class QWidget;

// Closes the window on SIGINT or SIGTERM, so Ctrl+C in a terminal, a session logout or a test harness ends the
// program the same orderly way as closing the window: TUIO reception stopped, everything released, exit 0.
// The signal handler only writes a byte to a pipe; the window is closed on the GUI thread.
//
// Made before the window: the window starts TUIO reception, after which a test harness or a session may
// signal at any moment, and a signal that finds no handler kills the program. A signal before the window is
// set waits in the pipe until the event loop runs.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    // Until then the two signals end the program at once, with exit 0: before the application object nothing
    // needs closing, and reading the command line can take long (a --forward host name that resolves slowly).
    // First thing in main.
    static void exitAtOnceOnSignal();
    // From here on a signal waits for the handler that closes the window (made next), since an exit from the
    // handler would leave behind what main sets up next, such as the runtime folder.
    static void holdSignals();

    // Takes the signals held back, if any.
    TerminationSignals();
    ~TerminationSignals() override;

    // The window closed on a signal; without one the application quits.
    void setWindow(QWidget *window) { m_window = window; }

private:
    void onSignal();

    QPointer<QWidget> m_window;
    QSocketNotifier *m_notifier = nullptr;
};
