#pragma once

#include "canvas/QPaintWidget.h"

#include <cstdint>

class LatencyLog;

// The program's canvas with a probe: it notes in the log when it starts on a frame and when it has handled
// it. Everything else is the canvas's own handling.
class ProbedCanvas : public QPaintWidget
{
    Q_OBJECT

public:
    ProbedCanvas(LatencyLog &log, int lastTouchId);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    LatencyLog &m_log;
    int m_lastTouchId = 0;
    std::int64_t m_frame = -1; // the tag of the frame being handled
};
