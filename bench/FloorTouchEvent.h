#pragma once

#include <QEvent>

#include <cstdint>

// The least a receiver can hand the GUI thread for one cursor: its session id and position.
class FloorTouchEvent : public QEvent
{
public:
    // Beside the canvas's touch event type (1100) in Qt's user range, and distinct from it.
    static constexpr QEvent::Type floorTouchEventType = static_cast<QEvent::Type>(1101);

    FloorTouchEvent(std::int32_t sessionId, float x, float y);

    std::int32_t sessionId = 0;
    float x = 0.0F;
    float y = 0.0F;
};
