// Foundation's error object: a domain, an integer code and user information
// whose localized texts a host shows to the user.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/NSDictionary.h"

// User-information keys of the texts.
extern const char* const NSLocalizedDescriptionKey;
extern const char* const NSLocalizedRecoverySuggestionErrorKey;

class NSError : public NSObject {
public:
    // Autoreleased. `userInfo` may be null; it is retained.
    static NSError* errorWithDomain(std::string const& domain, long code, NSDictionary* userInfo);
    NSError(std::string domain, long code, NSDictionary* userInfo);

    std::string const& domain() const { return m_domain; }
    long code() const { return m_code; }
    // Borrowed; null without user information.
    NSDictionary* userInfo() const { return m_userInfo; }
    // The texts under their user-information keys; none when the error
    // carries no such text.
    std::optional<std::string> localizedDescription() const;
    std::optional<std::string> localizedRecoverySuggestion() const;
    // "Error Domain=<domain> Code=<code> \"<description>\"" and the user information.
    std::string description() const override;

protected:
    ~NSError() override;

private:
    std::optional<std::string> text(const char* key) const;

    std::string m_domain;
    long m_code;
    NSDictionary* m_userInfo;
};
