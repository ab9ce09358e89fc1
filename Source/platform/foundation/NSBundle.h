// The host's localized texts and the "%@" formatting they are used with.
#pragma once

#include <string>
#include <vector>

class NSBundle {
public:
    // The host program's bundle; its Resources folder is Core Foundation's
    // (ZELCAPTURE_RESOURCES, else "Resources" beside the executable).
    static NSBundle* mainBundle();

    // The text under `key` in the strings table `table` (empty: the default
    // table, "Localizable"): the file "<table>.strings" in the Resources
    // folder, a property list (XML or binary) holding one dictionary of
    // strings. `value` when the table has no such entry and it is not empty,
    // else the key itself. Reads the file on every call (used for errors only).
    std::string localizedStringForKey(std::string const& key, std::string const& value,
                                      std::string const& table) const;
};

// The default table's text for `key`.
std::string NSLocalizedString(std::string const& key);
std::string NSLocalizedStringFromTable(std::string const& key, std::string const& table);

// `format` with each "%@" replaced by the next argument (an argument's text
// is never read as a format) and "%%" by "%"; a "%@" without an argument
// gives "(null)".
std::string NSStringWithFormat(std::string const& format, std::vector<std::string> const& arguments);
