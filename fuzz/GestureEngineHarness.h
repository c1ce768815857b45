#pragma once

#include "gestures/GestureTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Reads arbitrary bytes as a script of touch inputs, clock steps and press timer expiries, plays it on a
// fresh gesture engine with a fake clock, and checks every report. Shared by the fuzz target and the corpus
// replay test. Needs a QCoreApplication (the engine's press timer is a QTimer).
//
// Script, one step after another until the bytes run out:
//   op % 6 == 0, 1, 2: touch down, up, move:   id, x, y
//   op % 6 == 3:       one frame of inputs:    count, then count times kind, id, x, y
//   op % 6 == 4:       the clock moves on:     byte * clockStepMs
//   op % 6 == 5:       the press timer expires
// An id byte is a signed byte, so ids outside 0..19 come often. A coordinate byte below 240 is a grid
// position from 0 to 1; the sixteen above it are NaN, infinities, huge, tiny and raw IEEE values.
class GestureEngineHarness
{
public:
    // Empty when every invariant held, otherwise the first one that broke.
    std::string run(const std::uint8_t *data, std::size_t size);

private:
    static void onGestureCallback(GestureKind kind, GestureResult result, void *userData);
    void checkReport(GestureKind kind, const GestureResult &result, const char *source);
    void fail(const std::string &what);

    double m_nowMs = 0.0;
    std::string m_fault;
};
