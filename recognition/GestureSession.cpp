#include "recognition/GestureSession.h"

#include "gestures/GestureEngine.h"

GestureSession::GestureSession(const QSize &screenSize)
    : m_engine(std::make_unique<GestureEngine>(gestureCallback, &m_readout, 0, 0, screenSize.width(),
                                               screenSize.height()))
{
    m_readout.setScreenSize(screenSize);
}

GestureSession::~GestureSession()
{
    m_engine.reset();
}

// The readout shows what the engine recognizes after the whole frame, then learns of the last lift.
void GestureSession::touchFrame(const TouchFrame &frame)
{
    feedEngine(frame);
    noteTouchesDown(frame);
}

// The whole frame at once: fingers lifted or put down together are one change for the engine, not a lift
// followed by another.
void GestureSession::feedEngine(const TouchFrame &frame)
{
    m_frameInputs.clear();
    for (const TouchChange &change : frame.changes) {
        // A touch beyond the engine's limit gets no slot (-1), which the engine ignores.
        const int slot = m_engineSlots.number({frame.origin, change.id}, change.phase, GestureEngine::maxTouches);
        m_frameInputs.push_back({change.phase, slot, change.x, change.y});
    }
    m_engine->processFrame(m_frameInputs);

    GestureKind current = GestureKind::None;
    GestureResult result{};
    m_engine->getCurrentGesture(current, result);
    m_readout.onGestureResult(current, result);
}

void GestureSession::noteTouchesDown(const TouchFrame &frame)
{
    for (const TouchChange &change : frame.changes) {
        const TouchKey key{frame.origin, change.id};
        switch (change.phase) {
        case TouchInputKind::TouchDown:
        case TouchInputKind::TouchMove:
            m_touchesDown.insert(key);
            break;
        case TouchInputKind::TouchUp:
            if (m_touchesDown.erase(key) != 0 && m_touchesDown.empty())
                m_readout.onAllTouchesReleased();
            break;
        }
    }
}
