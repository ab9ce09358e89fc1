// QuickDraw's basic types.
#pragma once

#include <cstdint>

struct Rect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

struct Point {
    int16_t v;
    int16_t h;
};
