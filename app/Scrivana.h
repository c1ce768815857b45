#pragma once

#include "app/CommandLine.h"

#include <QWidget>

#include <memory>

struct MainWindowForm;
class AccuracyControl;
class GestureSession;
class MyTuioListener;
class TrackerMeasuring;
class WindowKeys;

namespace datagram {
class DatagramForwarder;
}

namespace TUIO {
class TuioClient;
}

// The program's single window: a grid whose only cell holds the paint canvas, fed by a TUIO client that
// receives touches on a thread of its own. The client comes from outside, so that the program chooses its
// port and tests can give one without a socket and feed it datagrams.
class Scrivana : public QWidget
{
    Q_OBJECT

public:
    // Takes the client over and starts it when the window is first shown. Of the options, the window uses
    // the flips, the correction, whether objects are shown, the surface size, the report file, the flash and
    // the accuracy test's result file (the test then starts when the window is first shown). The forwarder the
    // client feeds, if any, is only read for the tracker status, and must outlive the window.
    explicit Scrivana(std::unique_ptr<TUIO::TuioClient> tuioClient, QWidget *parent = nullptr,
                      const LaunchOptions &options = {}, const datagram::DatagramForwarder *forwarder = nullptr);
    ~Scrivana() override;

    // The keys and what they show (the status box, the inspector), for the tests of the window's measuring.
    WindowKeys &keys() { return *m_keys; }
    AccuracyControl &accuracy() { return *m_accuracy; }
    // The gestures recognized in the canvas's touch frames, and the readout that names them.
    GestureSession &gestureSession() { return *m_gestures; }
    // The screen whose pixels the gesture engine reports in: the primary one, or a common size without one.
    static QSize engineScreenSize();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<MainWindowForm> m_form;
    std::unique_ptr<GestureSession> m_gestures;
    std::unique_ptr<TUIO::TuioClient> m_tuioClient;
    std::unique_ptr<MyTuioListener> m_tuioListener;
    std::unique_ptr<TrackerMeasuring> m_measuring;
    QString m_reportPath;
    WindowKeys *m_keys = nullptr; // a child of this window
    AccuracyControl *m_accuracy = nullptr; // a child of this window
    QString m_accuracyAtStart;
    bool m_tuioStarted = false;
};
