#pragma once

#include "recognition/TouchNumbers.h"
#include "touch/TouchFrame.h"

#include <QSize>

class QTouchEvent;

// Turns the screen's own touch events into touch frames: numbered from 0 like finger ids, lowest free first,
// positions in 0..1 across the canvas they landed on. Runs on the GUI thread.
class ScreenTouches
{
public:
    // The frame of one touch event on a canvas of canvasSize; false when nothing in it changed.
    bool frameOf(const QTouchEvent &event, const QSize &canvasSize, TouchFrame &frame);

private:
    // Screen touches are numbered without a limit of their own: the engine's applies to its slots.
    TouchNumbers<int> m_numbers; // by the screen's touch point ids
};
