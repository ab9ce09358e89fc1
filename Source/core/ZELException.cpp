#include "ZELCapture/ZELException.h"

#include <sstream>

SetupException::SetupException(std::string const& message, int errorCode)
    : ZELException(message), m_errorCode(errorCode)
{
    std::ostringstream text;
    text << m_message << ", errCode = " << m_errorCode;
    m_what = text.str();
}
