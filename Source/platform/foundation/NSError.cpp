#include "platform/foundation/NSError.h"

const char* const NSLocalizedDescriptionKey = "NSLocalizedDescription";
const char* const NSLocalizedRecoverySuggestionErrorKey = "NSLocalizedRecoverySuggestion";

NSError* NSError::errorWithDomain(std::string const& domain, long code, NSDictionary* userInfo)
{
    return static_cast<NSError*>((new NSError(domain, code, userInfo))->autorelease());
}

NSError::NSError(std::string domain, long code, NSDictionary* userInfo)
    : m_domain(std::move(domain)), m_code(code), m_userInfo(nullptr)
{
    NSObjectAssign(m_userInfo, userInfo);
}

NSError::~NSError()
{
    if (m_userInfo)
        m_userInfo->release();
}

std::optional<std::string> NSError::text(const char* key) const
{
    NSString* value = m_userInfo ? m_userInfo->objectForKey<NSString>(key) : nullptr;
    if (!value)
        return std::nullopt;
    return value->UTF8String();
}

std::optional<std::string> NSError::localizedDescription() const { return text(NSLocalizedDescriptionKey); }

std::optional<std::string> NSError::localizedRecoverySuggestion() const
{
    return text(NSLocalizedRecoverySuggestionErrorKey);
}

std::string NSError::description() const
{
    std::string result = "Error Domain=" + m_domain + " Code=" + std::to_string(m_code);
    if (auto described = localizedDescription())
        result += " \"" + *described + "\"";
    if (m_userInfo)
        result += " UserInfo=" + m_userInfo->description();
    return result;
}
