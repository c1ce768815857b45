#pragma once

// The last point drawn for one stroke, in canvas pixels. id is the colour index and the label number minus
// one: the touch id for a touch, the button index for the mouse.
struct TouchStroke
{
    int x = 0;
    int y = 0;
    int id = 0;
};
