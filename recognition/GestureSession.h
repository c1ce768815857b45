#pragma once

#include "recognition/GestureReadout.h"
#include "recognition/TouchNumbers.h"
#include "gestures/GestureTypes.h"
#include "touch/TouchFrameObserver.h"

#include <QSize>

#include <compare>
#include <memory>
#include <set>
#include <vector>

class GestureEngine;

// Recognizes gestures in the touch frames it is handed and keeps the readout that names them: the engine,
// the slots it knows touches by, and the readout fed after every frame and by the engine's press timer.
// Runs on the GUI thread; needs no widget.
class GestureSession : public TouchFrameObserver
{
public:
    // The engine reports in pixels of a screen of screenSize, from (0, 0).
    explicit GestureSession(const QSize &screenSize);
    // The engine goes first, so that its press timer cannot report to a readout that is half gone.
    ~GestureSession() override;

    void touchFrame(const TouchFrame &frame) override;

    GestureEngine &engine() { return *m_engine; }
    GestureReadout &readout() { return m_readout; }
    const GestureReadout &readout() const { return m_readout; }

private:
    // A touch as the session knows it: numbers are per origin, so a screen touch and a TUIO cursor never meet.
    struct TouchKey
    {
        TouchOrigin origin = TouchOrigin::Tuio;
        int id = 0;

        friend auto operator<=>(const TouchKey &, const TouchKey &) = default;
    };

    void feedEngine(const TouchFrame &frame);
    void noteTouchesDown(const TouchFrame &frame);

    // Declared before the engine, whose press timer reports to it: built first, gone last.
    GestureReadout m_readout;
    std::unique_ptr<GestureEngine> m_engine;
    // The engine knows touches by a slot below its touch limit; all origins' touches share the slots.
    TouchNumbers<TouchKey> m_engineSlots;
    // Every touch down, slot or none: the gesture ends when the last of them is lifted.
    std::set<TouchKey> m_touchesDown;
    std::vector<TouchInput> m_frameInputs; // kept so that a frame allocates nothing
};
