#pragma once

#include "touch/TouchFrame.h"
#include "touch/TouchFrameObserver.h"

#include <algorithm>
#include <vector>

// Hands each frame to every observer, in the order they were added. Observers are not owned and must be
// removed, or outlive the hub's last frame. Runs on the thread its frames arrive on, with no lock of its own.
class TouchFrameHub : public TouchFrameObserver
{
public:
    void addObserver(TouchFrameObserver *observer) { m_observers.push_back(observer); }
    void removeObserver(TouchFrameObserver *observer) { std::erase(m_observers, observer); }

    void touchFrame(const TouchFrame &frame) override
    {
        for (TouchFrameObserver *observer : m_observers)
            observer->touchFrame(frame);
    }

private:
    std::vector<TouchFrameObserver *> m_observers;
};
