#pragma once

#include "app/CommandLine.h"

#include <QWidget>

#include <memory>

struct MainWindowForm;
class ContactSceneFeed;
class MyTuioListener;
class WindowKeys;

namespace TUIO {
class DatagramForwarder;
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
    // the flips and whether objects are shown. The forwarder the client feeds, if any, is only read for the
    // tracker status, and must outlive the window.
    explicit Scrivana(std::unique_ptr<TUIO::TuioClient> tuioClient, QWidget *parent = nullptr,
                      const LaunchOptions &options = {}, const TUIO::DatagramForwarder *forwarder = nullptr);
    ~Scrivana() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<MainWindowForm> m_form;
    std::unique_ptr<TUIO::TuioClient> m_tuioClient;
    std::unique_ptr<ContactSceneFeed> m_contactFeed;
    std::unique_ptr<MyTuioListener> m_tuioListener;
    WindowKeys *m_keys = nullptr; // a child of this window
    bool m_tuioStarted = false;
};
