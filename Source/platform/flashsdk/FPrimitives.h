// The value records tags are built from: strings, colours, rectangles,
// matrices and colour transforms, each writing its SWF record. Plain values,
// owned by the tag or record that holds them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/flashsdk/FSWFStream.h"

// A kit string: 8-bit text, written with or without its terminating zero.
class FString {
public:
    explicit FString(const char* text) : m_text(text ? text : "") {}
    FString(const uint8_t* bytes, size_t count) : m_text(reinterpret_cast<const char*>(bytes), count) {}
    void WriteToSWFStream(FSWFStream* stream, bool nullTerminate);
    // Bytes written: the text, and the zero when it is terminated.
    size_t Length(bool nullTerminate) const { return m_text.size() + (nullTerminate ? 1 : 0); }
    std::string const& Text() const { return m_text; }

private:
    std::string m_text;
};

// RGB, with alpha where the record takes it (DefineShape3 and later).
class FColor {
public:
    FColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) : m_r(r), m_g(g), m_b(b), m_a(a) {}
    void WriteToSWFStream(FSWFStream* stream, bool withAlpha) const;

private:
    uint8_t m_r, m_g, m_b, m_a;
};

// RECT in twips. Made as (xmin, ymin, xmax, ymax); held and written in the
// record's order Xmin, Xmax, Ymin, Ymax with the fewest bits that hold all
// four (at least one).
class FRect {
public:
    FRect(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax)
        : m_xmin(xmin), m_xmax(xmax), m_ymin(ymin), m_ymax(ymax) {}
    void WriteToSWFStream(FSWFStream* stream) const;
    int32_t Xmin() const { return m_xmin; }
    int32_t Xmax() const { return m_xmax; }
    int32_t Ymin() const { return m_ymin; }
    int32_t Ymax() const { return m_ymax; }

private:
    int32_t m_xmin, m_xmax, m_ymin, m_ymax;
};

// MATRIX: scales and rotate-skew terms in 16.16 fixed point, translation in
// twips. FMatrix() is the identity.
class FMatrix {
public:
    FMatrix() = default;
    FMatrix(int hasScale, int32_t scaleX, int32_t scaleY, int hasRotate, int32_t rotateSkew0, int32_t rotateSkew1,
            int32_t translateX, int32_t translateY)
        : m_hasScale(hasScale != 0), m_hasRotate(hasRotate != 0), m_scaleX(scaleX), m_scaleY(scaleY),
          m_skew0(rotateSkew0), m_skew1(rotateSkew1), m_translateX(translateX), m_translateY(translateY) {}
    void WriteToSWFStream(FSWFStream* stream) const;

private:
    bool m_hasScale = false;
    bool m_hasRotate = false;
    int32_t m_scaleX = 0, m_scaleY = 0, m_skew0 = 0, m_skew1 = 0, m_translateX = 0, m_translateY = 0;
};

// CXFORMWITHALPHA; FCXFormWithAlpha() changes nothing (no terms).
class FCXFormWithAlpha {
public:
    FCXFormWithAlpha() = default;
    FCXFormWithAlpha(int hasAdd, int16_t addR, int16_t addG, int16_t addB, int16_t addA, int hasMult, int16_t multR,
                     int16_t multG, int16_t multB, int16_t multA)
        : m_hasAdd(hasAdd != 0), m_hasMult(hasMult != 0), m_add{addR, addG, addB, addA},
          m_mult{multR, multG, multB, multA} {}
    void WriteToSWFStream(FSWFStream* stream) const;

private:
    bool m_hasAdd = false;
    bool m_hasMult = false;
    int16_t m_add[4] = {0, 0, 0, 0};
    int16_t m_mult[4] = {256, 256, 256, 256};
};
