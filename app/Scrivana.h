#pragma once

#include <QWidget>

#include <memory>

struct MainWindowForm;
class MyTuioListener;
class WindowKeys;

namespace TUIO {
class TuioClient;
}

// The program's single window: a grid whose only cell holds the paint canvas, fed by a TUIO client that
// receives touches on UDP port 3333 on a thread of its own.
class Scrivana : public QWidget
{
    Q_OBJECT

public:
    explicit Scrivana(QWidget *parent = nullptr);
    ~Scrivana() override;

    WindowKeys &keys() { return *m_keys; }

private:
    std::unique_ptr<MainWindowForm> m_form;
    std::unique_ptr<TUIO::TuioClient> m_tuioClient;
    std::unique_ptr<MyTuioListener> m_tuioListener;
    WindowKeys *m_keys = nullptr; // a child of this window
};
