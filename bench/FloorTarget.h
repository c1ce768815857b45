#pragma once

#include <QObject>

#include <cstdint>

class LatencyLog;

// The floor's GUI-thread end: takes each FloorTouchEvent and notes in the log when it starts on a frame's
// first cursor and when it has handled the last. Nothing else, so it costs what a posted event costs.
class FloorTarget : public QObject
{
    Q_OBJECT

public:
    FloorTarget(LatencyLog &log, std::int32_t firstSessionId, std::int32_t lastSessionId);

protected:
    bool event(QEvent *event) override;

private:
    LatencyLog &m_log;
    std::int32_t m_firstSessionId = 0;
    std::int32_t m_lastSessionId = 0;
    std::int64_t m_frameStartNs = 0; // of the frame being handled
};
