#include "platform/qtkit/QTTime.h"

#include <limits>

const QTTime QTZeroTime = {0, 0, 0};

QTTime QTMakeTime(int64_t timeValue, int32_t timeScale) { return QTTime{timeValue, timeScale, 0}; }

bool QTTimeIsZero(QTTime time) { return time.timeValue == 0; }

namespace {

int64_t saturate(__int128 value)
{
    if (value > std::numeric_limits<int64_t>::max())
        return std::numeric_limits<int64_t>::max();
    if (value < std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::min();
    return int64_t(value);
}

// Both times on one scale: the larger of the two (a zero scale takes the other).
int32_t commonScale(QTTime a, QTTime b)
{
    if (a.timeScale <= 0)
        return b.timeScale;
    if (b.timeScale <= 0)
        return a.timeScale;
    return a.timeScale > b.timeScale ? a.timeScale : b.timeScale;
}

__int128 valueOn(QTTime time, int32_t scale)
{
    if (time.timeScale <= 0 || time.timeScale == scale)
        return time.timeValue;
    return __int128(time.timeValue) * scale / time.timeScale;
}

} // namespace

int QTTimeCompare(QTTime a, QTTime b)
{
    // A zero scale is "no time": it counts as the value on the other's scale.
    int32_t scaleA = a.timeScale > 0 ? a.timeScale : (b.timeScale > 0 ? b.timeScale : 1);
    int32_t scaleB = b.timeScale > 0 ? b.timeScale : scaleA;
    __int128 left = __int128(a.timeValue) * scaleB;
    __int128 right = __int128(b.timeValue) * scaleA;
    return left < right ? -1 : left > right ? 1 : 0;
}

QTTime QTTimeIncrement(QTTime time, QTTime increment)
{
    int32_t scale = commonScale(time, increment);
    return QTMakeTime(saturate(valueOn(time, scale) + valueOn(increment, scale)), scale);
}

QTTime QTTimeDecrement(QTTime time, QTTime decrement)
{
    int32_t scale = commonScale(time, decrement);
    return QTMakeTime(saturate(valueOn(time, scale) - valueOn(decrement, scale)), scale);
}

QTTime QTMakeTimeScaled(QTTime time, int32_t newScale)
{
    if (newScale <= 0)
        return QTZeroTime;
    return QTMakeTime(saturate(valueOn(time, newScale)), newScale);
}

double QTTimeSeconds(QTTime time)
{
    return time.timeScale > 0 ? double(time.timeValue) / double(time.timeScale) : 0.0;
}
