// What the crash-recovery records need to know of a track.
#pragma once

#include <cstdio>

#include "platform/quicktime/Movies.h"

class QTRecoverable {
public:
    virtual ~QTRecoverable() = default;

    virtual Media media() const = 0;
    // The 4-character label of the track's sample records ("QTVS", "QTAS").
    virtual const char* sampleLabel() const = 0;
    // The description's size as a u32, then the description itself. Called
    // with the recovery file's lock held; `file` is where the record is built.
    virtual void writeSampleDescription(SampleDescription** description, FILE* file) = 0;
    // The track's header record ("QTVH", "QTAH"); same conditions.
    virtual void writeRecoveryHeader(FILE* file) = 0;
};
