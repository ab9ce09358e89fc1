// A mouse event record offered to the host; nothing in the framework fills one.
#pragma once

#include <cstdint>

#include "ZELCapture/Object.h"

class MouseEvent : public virtual Object {
public:
    MouseEvent() : m_type(0), m_x(0), m_y(0), m_time(0) {}
    ~MouseEvent() override = default;

    int32_t m_type;
    double m_x;
    double m_y;
    double m_time;
};
