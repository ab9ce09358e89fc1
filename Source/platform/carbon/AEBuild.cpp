// Events and descriptors from description strings (see AppleEvents.h for the syntax).
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/carbon/AEStorage.h"

namespace {

// The types whose values hold no data: their cast argument only names them.
bool holdsNoData(DescType t)
{
    return t == typeNull || t == typeTrue || t == typeFalse || t == FOUR_CHAR_CODE("exmn") ||
           t == FOUR_CHAR_CODE("ccnt") || t == cMissingValue;
}

class Builder {
public:
    Builder(const char* text, va_list* args) : m_text(text ? text : ""), m_args(args) {}

    // "key:value, ..." until `close` (0: the end of the text) into `record`.
    bool params(AEDesc* record, char close)
    {
        skipSpace();
        if (peek() == close)
            return true;
        for (;;) {
            uint32_t key;
            skipSpace();
            size_t keyStart = m_pos;
            std::string name;
            if (!code(&key, &name, false)) {
                if (m_error == aeBuildSyntaxNoErr)
                    fail(at(keyStart) ? aeBuildSyntaxNoKey : aeBuildSyntaxBadEOF);
                return false;
            }
            skipSpace();
            if (peek() != ':')
                return fail(aeBuildSyntaxNoColon);
            ++m_pos;
            AEDesc value{typeNull, nullptr};
            if (!this->value(&value)) {
                AEDisposeDesc(&value); // what was built before the error
                return false;
            }
            AEPutKeyDesc(record, key, &value);
            AEDisposeDesc(&value);
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == close)
                return true;
            if (close == 0)
                return fail(aeBuildSyntaxNoEOF);
            return fail(close == '}' ? aeBuildSyntaxNoCloseBrace : aeBuildSyntaxBadToken);
        }
    }

    // On failure `out` may hold what was built before the error: the caller disposes of it.
    bool value(AEDesc* out, bool allowName = false, std::string* longName = nullptr)
    {
        skipSpace();
        char c = peek();
        if (c == 0)
            return fail(aeBuildSyntaxBadEOF);
        if (c == '@') {
            ++m_pos;
            const AEDesc* given = va_arg(*m_args, const AEDesc*);
            if (!given)
                return fail(aeBuildSyntaxBadData);
            AEDuplicateDesc(given, out);
            return true;
        }
        if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            int32_t v;
            if (!integer(&v))
                return false;
            AECreateDesc(typeSInt32, &v, sizeof v, out);
            return true;
        }
        if (startsText()) {
            std::string text;
            if (!this->text(&text))
                return false;
            AECreateDesc(typeChar, text.data(), Size(text.size()), out);
            return true;
        }
        if (c == '[') {
            ++m_pos;
            AECreateList(nullptr, 0, false, out);
            skipSpace();
            if (peek() == ']') {
                ++m_pos;
                return true;
            }
            for (;;) {
                AEDesc item{typeNull, nullptr};
                if (!value(&item)) {
                    AEDisposeDesc(&item);
                    return false;
                }
                AEPutDesc(out, 0, &item);
                AEDisposeDesc(&item);
                skipSpace();
                if (peek() == ',') {
                    ++m_pos;
                    continue;
                }
                if (peek() == ']') {
                    ++m_pos;
                    return true;
                }
                return fail(peek() ? aeBuildSyntaxBadToken : aeBuildSyntaxNoCloseBracket);
            }
        }
        if (c == '{')
            return record(typeAERecord, out);
        uint32_t type;
        std::string name;
        if (!code(&type, &name, allowName && longName))
            return m_error ? false : fail(aeBuildSyntaxBadToken);
        skipSpace();
        if (name.size() > 4) {
            // A long name stands only for itself, inside a type without data.
            if (peek() == '(' || peek() == '{' || peek() == '[')
                return fail(aeBuildSyntaxBadToken);
            *longName = name;
            *out = AEDesc{typeNull, nullptr};
            return true;
        }
        if (peek() == '(')
            return cast(type, out);
        if (peek() == '{')
            return record(type, out);
        if (peek() == '[')
            return fail(aeBuildSyntaxCoercedList);
        AECreateDesc(typeEnumerated, &type, 4, out);
        return true;
    }

    uint32_t error() const { return m_error; }
    uint32_t errorPos() const { return uint32_t(m_errorPos); }
    bool atEnd()
    {
        skipSpace();
        return peek() == 0;
    }
    bool fail(uint32_t error)
    {
        if (m_error == aeBuildSyntaxNoErr) {
            m_error = error;
            m_errorPos = m_pos;
        }
        return false;
    }

private:
    bool record(DescType type, AEDesc* out)
    {
        ++m_pos; // '{'
        AECreateList(nullptr, 0, true, out);
        out->descriptorType = type;
        if (!params(out, '}'))
            return false;
        ++m_pos;
        return true;
    }

    // type(...): a coercion of the argument, an argument, or no data.
    bool cast(DescType type, AEDesc* out)
    {
        ++m_pos; // '('
        skipSpace();
        AEDesc argument{typeNull, nullptr};
        bool empty = peek() == ')';
        if (!empty) {
            if (peek() == '@') {
                ++m_pos;
                if (!castArgument(type, out))
                    return false;
                return closeParen();
            }
            if (peek() == '\xC2' && m_text[m_pos + 1] == '\xAB') // «hex»
                return hex(type, out) && closeParen();
            std::string longName;
            if (!value(&argument, true, &longName)) {
                AEDisposeDesc(&argument);
                return false;
            }
            if (!longName.empty() && !holdsNoData(type)) {
                AEDisposeDesc(&argument);
                return fail(aeBuildSyntaxBadToken);
            }
        }
        if (!closeParen()) {
            AEDisposeDesc(&argument);
            return false;
        }
        if (empty || holdsNoData(type)) {
            AEDisposeDesc(&argument);
            AECreateDesc(type, nullptr, 0, out);
            return true;
        }
        OSErr err = AECoerceDesc(&argument, type, out);
        AEDisposeDesc(&argument);
        return err == noErr || fail(aeBuildSyntaxBadData);
    }

    bool castArgument(DescType type, AEDesc* out)
    {
        switch (type) {
        case typeSInt32: {
            int32_t v = va_arg(*m_args, int);
            AECreateDesc(type, &v, sizeof v, out);
            return true;
        }
        case typeSInt16: {
            int16_t v = int16_t(va_arg(*m_args, int));
            AECreateDesc(type, &v, sizeof v, out);
            return true;
        }
        case typeIEEE64BitFloatingPoint: {
            double v = va_arg(*m_args, double);
            AECreateDesc(type, &v, sizeof v, out);
            return true;
        }
        case typeEnumerated:
        case typeType:
        case typeProperty:
        case typeKeyword: {
            uint32_t v = va_arg(*m_args, uint32_t);
            AECreateDesc(type, &v, sizeof v, out);
            return true;
        }
        case typeChar:
        case typeUTF8Text:
        case typeUnicodeText: {
            const char* text = va_arg(*m_args, const char*);
            if (!text)
                return fail(aeBuildSyntaxBadData);
            return AECoercePtr(typeUTF8Text, text, Size(std::strlen(text)), type, out) == noErr ||
                   fail(aeBuildSyntaxBadData);
        }
        default: return fail(aeBuildSyntaxBadData);
        }
    }

    bool hex(DescType type, AEDesc* out)
    {
        m_pos += 2;
        std::vector<uint8_t> bytes;
        int nibbles = 0;
        uint8_t current = 0;
        for (;;) {
            char c = peek();
            if (c == '\xC2' && m_text[m_pos + 1] == '\xBB') {
                m_pos += 2;
                break;
            }
            if (c == 0)
                return fail(aeBuildSyntaxBadEOF);
            ++m_pos;
            if (std::isspace(static_cast<unsigned char>(c)))
                continue;
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return fail(aeBuildSyntaxBadHex);
            uint8_t v = uint8_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10));
            current = uint8_t(current << 4 | v);
            if (++nibbles % 2 == 0)
                bytes.push_back(current);
        }
        if (nibbles % 2)
            return fail(aeBuildSyntaxOddHex);
        AECreateDesc(type, bytes.data(), Size(bytes.size()), out);
        return true;
    }

    bool closeParen()
    {
        skipSpace();
        if (peek() != ')')
            return fail(aeBuildSyntaxNoCloseParen);
        ++m_pos;
        return true;
    }

    // A four-character code: 'quoted' (one to four characters) or a name of
    // letters, digits and '_', padded with spaces. Longer names only where
    // allowed (they are returned in `name`, the code left 0).
    bool code(uint32_t* out, std::string* name, bool allowLong)
    {
        char c = peek();
        std::string chars;
        if (c == '\'') {
            ++m_pos;
            while (peek() && peek() != '\'')
                chars += m_text[m_pos++];
            if (peek() != '\'')
                return fail(aeBuildSyntaxMissingQuote);
            ++m_pos;
            if (chars.empty() || chars.size() > 4)
                return fail(aeBuildSyntaxBadToken);
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_')
                chars += m_text[m_pos++];
            if (chars.size() > 4) {
                if (!allowLong)
                    return fail(aeBuildSyntaxBadToken);
                *name = chars;
                *out = 0;
                return true;
            }
        } else {
            return false;
        }
        chars.resize(4, ' ');
        *out = uint32_t(uint8_t(chars[0])) << 24 | uint32_t(uint8_t(chars[1])) << 16 |
               uint32_t(uint8_t(chars[2])) << 8 | uint32_t(uint8_t(chars[3]));
        *name = chars;
        return true;
    }

    bool integer(int32_t* out)
    {
        bool negative = peek() == '-';
        if (negative)
            ++m_pos;
        if (!std::isdigit(static_cast<unsigned char>(peek())))
            return fail(aeBuildSyntaxBadNegative);
        int64_t v = 0;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            v = v * 10 + (m_text[m_pos++] - '0');
            if (v > int64_t(INT32_MAX) + 1)
                return fail(aeBuildSyntaxBadData);
        }
        v = negative ? -v : v;
        if (v > INT32_MAX)
            return fail(aeBuildSyntaxBadData);
        *out = int32_t(v);
        return true;
    }

    // “text” (UTF-8 curly quotes).
    bool startsText() const { return std::strncmp(m_text + m_pos, "\xE2\x80\x9C", 3) == 0; }
    bool text(std::string* out)
    {
        m_pos += 3;
        for (;;) {
            if (peek() == 0)
                return fail(aeBuildSyntaxNoCloseString);
            if (std::strncmp(m_text + m_pos, "\xE2\x80\x9D", 3) == 0) {
                m_pos += 3;
                return true;
            }
            *out += m_text[m_pos++];
        }
    }

    char peek() const { return m_text[m_pos]; }
    bool at(size_t pos) const { return m_text[pos] != 0; }
    void skipSpace()
    {
        while (std::isspace(static_cast<unsigned char>(peek())))
            ++m_pos;
    }

    const char* m_text;
    size_t m_pos = 0;
    va_list* m_args;
    uint32_t m_error = aeBuildSyntaxNoErr;
    size_t m_errorPos = 0;
};

OSErr finish(Builder& builder, bool ok, AEDesc* built, AEDesc* result, AEBuildError* error)
{
    if (ok && !builder.atEnd())
        ok = builder.fail(aeBuildSyntaxNoEOF);
    if (error)
        *error = AEBuildError{builder.error(), builder.errorPos()};
    if (!ok) {
        AEDisposeDesc(built);
        return errAEBuildSyntaxError;
    }
    *result = *built;
    return noErr;
}

} // namespace

OSErr vAEBuildAppleEvent(AEEventClass eventClass, AEEventID eventID, DescType addressType, const void* addressData,
                         Size addressLength, AEReturnID returnID, AETransactionID transactionID, AppleEvent* result,
                         AEBuildError* error, const char* paramsFmt, va_list args)
{
    if (!result)
        return paramErr;
    AEInitializeDesc(result);
    AEAddressDesc address;
    OSErr err = AECreateDesc(addressType, addressData, addressLength, &address);
    if (err)
        return err;
    AppleEvent event;
    err = AECreateAppleEvent(eventClass, eventID, &address, returnID, transactionID, &event);
    AEDisposeDesc(&address);
    if (err)
        return err;
    va_list copy;
    va_copy(copy, args);
    Builder builder(paramsFmt, &copy);
    bool ok = builder.params(&event, 0);
    va_end(copy);
    return finish(builder, ok, &event, result, error);
}

OSErr AEBuildAppleEvent(AEEventClass eventClass, AEEventID eventID, DescType addressType, const void* addressData,
                        Size addressLength, AEReturnID returnID, AETransactionID transactionID, AppleEvent* result,
                        AEBuildError* error, const char* paramsFmt, ...)
{
    va_list args;
    va_start(args, paramsFmt);
    OSErr err = vAEBuildAppleEvent(eventClass, eventID, addressType, addressData, addressLength, returnID,
                                   transactionID, result, error, paramsFmt, args);
    va_end(args);
    return err;
}

OSErr vAEBuildDesc(AEDesc* result, AEBuildError* error, const char* format, va_list args)
{
    if (!result)
        return paramErr;
    AEInitializeDesc(result);
    va_list copy;
    va_copy(copy, args);
    Builder builder(format, &copy);
    AEDesc built{typeNull, nullptr};
    bool ok = builder.value(&built);
    va_end(copy);
    return finish(builder, ok, &built, result, error);
}

OSErr AEBuildDesc(AEDesc* result, AEBuildError* error, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    OSErr err = vAEBuildDesc(result, error, format, args);
    va_end(args);
    return err;
}
