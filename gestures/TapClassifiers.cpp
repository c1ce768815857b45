// placeholder until the classifiers are written: every classifier scores 0
#include "gestures/GestureEngine.h"

void GestureEngine::classifyDrag(const Slots &, const Slots &, const Slots &, int, double &scoreDelta, GestureResult &)
{
    scoreDelta = 0.0;
}

void GestureEngine::classifyTap(const Slots &, const Slots &, const Slots &, int, double &scoreDelta, GestureResult &)
{
    scoreDelta = 0.0;
}

void GestureEngine::classifyTwoFingerTap(const Slots &, const Slots &, const Slots &, int, double &scoreDelta, GestureResult &)
{
    scoreDelta = 0.0;
}

void GestureEngine::classifyPress(const Slots &, const Slots &, const Slots &, int, double &scoreDelta, GestureResult &)
{
    scoreDelta = 0.0;
}

void GestureEngine::classifyPressAndTap(const Slots &, const Slots &, const Slots &, int, double &scoreDelta, GestureResult &)
{
    scoreDelta = 0.0;
}

void GestureEngine::captureAnchor(const GestureVector &)
{
}
