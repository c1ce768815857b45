// placeholder until the classifiers are written: every classifier scores 0
#include "gestures/GestureEngine.h"

void GestureEngine::classifyZoom(const Slots &, const Slots &, const Slots &, int, double &scoreDelta, GestureResult &)
{
    scoreDelta = 0.0;
}

void GestureEngine::classifyRotate(const Slots &, const Slots &, const Slots &, int, double &scoreDelta, GestureResult &)
{
    scoreDelta = 0.0;
}

void GestureEngine::classifyTwoFingerDrag(const Slots &, const Slots &, const Slots &, int, double &scoreDelta, GestureResult &)
{
    scoreDelta = 0.0;
}

