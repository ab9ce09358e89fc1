// The system's default output device, shared by every process of this user on
// one JACK server: a one-line record holding the device's UID, in a folder of
// the user's own ("<runtime dir>/zel-coreaudio-<uid>/", mode 0700, checked to
// be the user's and no link), named after the JACK server ($JACK_DEFAULT_SERVER,
// else "default"). No record means the default is PortAudio's default output.
// Platform-private. Thread-safe: each call opens the record afresh.
#pragma once

#include <string>

namespace platform::coreaudio {

// The record's path; empty when the folder cannot be made safely.
std::string defaultOutputRecordPath();

// The UID in the record; empty when there is none or it cannot be read.
std::string readDefaultOutputUid();

// Replaces the record (written beside it and renamed over it, so a reader sees
// the old or the new UID, never a part). False when it cannot be written.
bool writeDefaultOutputUid(std::string const& uid);

} // namespace platform::coreaudio
