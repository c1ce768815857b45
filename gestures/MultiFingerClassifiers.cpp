// placeholder until the classifiers are written: every classifier scores 0
#include "gestures/GestureEngine.h"

void GestureEngine::classifyThreeFingerSwipe(const Slots &, const Slots &, const Slots &, int, double &scoreDelta, GestureResult &)
{
    scoreDelta = 0.0;
}

void GestureEngine::classifyFourFingerSwipe(const Slots &, const Slots &, const Slots &, int, double &scoreDelta, GestureResult &)
{
    scoreDelta = 0.0;
}

void GestureEngine::classifyHandPinchExpand(const Slots &, const Slots &, const Slots &, int, double &scoreDelta, GestureResult &)
{
    scoreDelta = 0.0;
}

void GestureEngine::classifySwipe(int, const Slots &, int, double &scoreDelta, GestureResult &)
{
    scoreDelta = 0.0;
}
