// QTKit's time values: a count of units of a time scale (units per second).
#pragma once

#include <cstdint>

enum : int32_t { kQTTimeIsIndefinite = 1 << 0 };

struct QTTime {
    int64_t timeValue;
    int32_t timeScale;
    int32_t flags;
};

// Zero on a zero time scale: "no time". Compare with QTTimeCompare or QTTimeIsZero.
extern const QTTime QTZeroTime;

QTTime QTMakeTime(int64_t timeValue, int32_t timeScale);
// True for any time whose value is 0.
bool QTTimeIsZero(QTTime time);
// -1, 0 or 1 as `a` is earlier than, equal to or later than `b`; times on
// different scales are compared exactly (128-bit cross products).
int QTTimeCompare(QTTime a, QTTime b);
// `time` plus / minus `increment`, on the finer of the two time scales (a
// zero scale takes the other's); the value saturates instead of overflowing.
QTTime QTTimeIncrement(QTTime time, QTTime increment);
QTTime QTTimeDecrement(QTTime time, QTTime decrement);
// `time` on `newScale`, rounded toward zero.
QTTime QTMakeTimeScaled(QTTime time, int32_t newScale);
// Seconds; 0 for a zero time scale.
double QTTimeSeconds(QTTime time);
