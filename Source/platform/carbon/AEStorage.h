// Platform-private: what lies behind an AEDesc's data handle, and the flat
// form in which descriptors cross between processes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/carbon/AppleEvents.h"

struct OpaqueAEDataStorageType {
    enum Kind : uint8_t { Plain = 0, List = 1, Record = 2, Event = 3 };

    explicit OpaqueAEDataStorageType(Kind k) : kind(k) {}
    ~OpaqueAEDataStorageType();
    OpaqueAEDataStorageType(OpaqueAEDataStorageType const&) = delete;
    OpaqueAEDataStorageType& operator=(OpaqueAEDataStorageType const&) = delete;

    Kind kind;
    std::vector<uint8_t> bytes;                           // Plain
    std::vector<std::pair<AEKeyword, AEDesc>> items;      // list items (key 0), record fields, event parameters
    std::vector<std::pair<AEKeyword, AEDesc>> attributes; // event attributes
};

namespace platform::carbon::ae {

// The flat form, little-endian: type (4), kind (1), then for plain data its
// size (4) and bytes; for a list or record the item count (4) and each item as
// key (4) and descriptor; for an event its attributes, then its parameters,
// each as a count and keyed descriptors.
std::vector<uint8_t> flatten(AEDesc const& desc);
// Rebuilds a descriptor from untrusted bytes: every count and size is checked
// against what is left, nesting is limited; errAECorruptData when it does not decode.
OSErr unflatten(const uint8_t* data, size_t size, AEDesc* result);

} // namespace platform::carbon::ae
