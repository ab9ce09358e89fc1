// Reads a crash-recovery file ("RCVR") back for tests: the header and every
// whole record, stopping at a record cut short.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zeltest {

struct RecoveryRecord {
    std::string label; // "QTVH", "QTAH", "QTVS", "QTAS", "QTTH", "QTTS"
    uint32_t index = 0;
    // QTVH
    int32_t rect[4] = {0, 0, 0, 0};
    int32_t matrix[9] = {};
    int16_t layer = 0;
    // QTAH
    uint32_t channels = 0, sampleRate = 0, bitsPerSample = 0;
    // QTVS / QTAS
    std::string description; // present in the track's first sample record only
    int64_t offset = 0;
    uint32_t size = 0;
    uint32_t decodeTime = 0;
    uint32_t duration = 0;
    int64_t displayOffset = 0;
    uint32_t count = 0;
    uint32_t flags = 0; // QTVS only
    // QTTH / QTTS
    uint32_t reserved = 0;
    uint32_t encoding = 0;
    std::string text;
    int64_t textDuration = 0;
    size_t bytes = 0; // the record's size in the file
};

struct RecoveryFile {
    bool valid = false; // starts with "RCVR" and a whole header
    uint32_t width = 0, height = 0;
    std::vector<RecoveryRecord> records;
    bool cutShort = false; // the last record was incomplete
};

RecoveryFile readRecoveryFile(std::string const& path);

} // namespace zeltest
