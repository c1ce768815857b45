#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// When the canvas paints what its touch frames changed: at most once per refresh of the display, since a
// paint the display cannot show is work nobody sees, and at once when the last paint is a refresh or more ago,
// so that a frame on its own is never held back. What comes within a refresh waits for its end and is painted
// then, in one paint. GUI thread only.
class PaintPacer : public QObject
{
public:
    static constexpr double fallbackRefreshHz = 60.0;

    // paint is called when a paint asked for later is due.
    explicit PaintPacer(std::function<void()> paint, QObject *parent = nullptr);

    // The display's refresh rate; a rate that is not positive (unknown) counts as fallbackRefreshHz.
    void setRefreshRate(double hz);
    qint64 intervalUs() const { return m_intervalUs; }

    // Something changed. True when it is to be painted now; otherwise it is painted when the refresh is over.
    // mayWait: more is on its way, so even a paint that is due waits for it (briefly, to the next turn of the
    // event loop at most).
    bool paintNow(bool mayWait);
    // Whether a paint waits for its turn.
    bool isWaiting() const { return m_timer.isActive(); }
    // A paint happened, asked for here or not: the next refresh counts from now. One that waits still comes,
    // for whatever this paint did not reach.
    void painted();

private:
    std::function<void()> m_paint;
    QTimer m_timer;
    QElapsedTimer m_sinceLastPaint;
    qint64 m_intervalUs = 0;
};
