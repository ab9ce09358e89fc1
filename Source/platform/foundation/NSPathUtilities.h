// The current user's temporary folder.
#pragma once

#include <string>

// A folder of the current user's alone, ending in "/": "zelcapture-<uid>"
// in $TMPDIR (an absolute path) or else in "/tmp", made with mode 0700 on
// first use. The folder is checked on every call: it must be a real folder
// (not a link) owned by this user; access for others is taken away. The
// empty string when no such folder can be had (then nothing should be
// written). Thread-safe.
std::string NSTemporaryDirectory();

// `folder` joined with `component`, with exactly one "/" between them.
std::string NSStringByAppendingPathComponent(std::string const& folder, std::string const& component);
