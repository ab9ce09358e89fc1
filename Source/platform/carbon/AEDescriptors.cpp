// Descriptors, lists, records and events, their coercions and their flat form.
//
// Coercions (anything to its own type or to '****' is a copy):
//   shor, long, comp  <- shor, long, comp, bool, true, fals (in range)
//   doub              <- doub, shor, long, comp
//   bool              <- bool, true, fals, shor/long/comp of 0 or 1, enum/type 'true'/'fals'
//   enum, type, prop, keyw <- one another (a four-character code)
//   utxt, utf8, TEXT  <- one another (TEXT is UTF-8 here); malformed text from
//                        the other side becomes U+FFFD, never a failure
//   reco and every record type <- any record (the fields are kept, the type changes)
#include "platform/carbon/AEStorage.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <string>

#include "platform/corefoundation/CoreFoundation.h"

using Storage = OpaqueAEDataStorageType;

OpaqueAEDataStorageType::~OpaqueAEDataStorageType()
{
    for (auto& item : items)
        AEDisposeDesc(&item.second);
    for (auto& item : attributes)
        AEDisposeDesc(&item.second);
}

namespace {

Storage* storageOf(const AEDesc* desc) { return desc ? desc->dataHandle : nullptr; }

bool isStructured(const AEDesc* desc)
{
    Storage* s = storageOf(desc);
    return s && s->kind != Storage::Plain;
}

bool isRecordLike(const AEDesc* desc)
{
    Storage* s = storageOf(desc);
    return s && (s->kind == Storage::Record || s->kind == Storage::Event);
}

AEDesc makePlain(DescType type, const void* data, size_t size)
{
    AEDesc desc{type, nullptr};
    if (size > 0 || type != typeNull) {
        desc.dataHandle = new Storage(Storage::Plain);
        if (size > 0)
            desc.dataHandle->bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    }
    return desc;
}

AEDesc duplicate(const AEDesc& from)
{
    AEDesc copy{from.descriptorType, nullptr};
    Storage* s = from.dataHandle;
    if (!s)
        return copy;
    copy.dataHandle = new Storage(s->kind);
    copy.dataHandle->bytes = s->bytes;
    for (auto const& item : s->items)
        copy.dataHandle->items.emplace_back(item.first, duplicate(item.second));
    for (auto const& item : s->attributes)
        copy.dataHandle->attributes.emplace_back(item.first, duplicate(item.second));
    return copy;
}

std::vector<uint8_t> const& bytesOf(const AEDesc& desc)
{
    static const std::vector<uint8_t> none;
    return desc.dataHandle && desc.dataHandle->kind == Storage::Plain ? desc.dataHandle->bytes : none;
}

bool isCodeType(DescType t)
{
    return t == typeEnumerated || t == typeType || t == typeProperty || t == typeKeyword;
}

bool isTextType(DescType t) { return t == typeUnicodeText || t == typeUTF8Text || t == typeChar; }

// The types whose values are never records.
bool holdsPlainData(DescType t)
{
    switch (t) {
    case typeNull: case typeBoolean: case typeTrue: case typeFalse: case typeSInt16: case typeSInt32:
    case typeSInt64: case typeIEEE64BitFloatingPoint: case typeAEList: case typeAppleEvent:
        return true;
    default: return isCodeType(t) || isTextType(t);
    }
}

bool integerOf(const AEDesc& desc, int64_t* value)
{
    auto const& b = bytesOf(desc);
    switch (desc.descriptorType) {
    case typeSInt16: {
        int16_t v;
        if (b.size() != sizeof v)
            return false;
        std::memcpy(&v, b.data(), sizeof v);
        *value = v;
        return true;
    }
    case typeSInt32: {
        int32_t v;
        if (b.size() != sizeof v)
            return false;
        std::memcpy(&v, b.data(), sizeof v);
        *value = v;
        return true;
    }
    case typeSInt64: {
        int64_t v;
        if (b.size() != sizeof v)
            return false;
        std::memcpy(&v, b.data(), sizeof v);
        *value = v;
        return true;
    }
    case typeBoolean:
        if (b.size() != 1)
            return false;
        *value = b[0] ? 1 : 0;
        return true;
    case typeTrue: *value = 1; return true;
    case typeFalse: *value = 0; return true;
    default: return false;
    }
}

bool codeOf(const AEDesc& desc, uint32_t* code)
{
    auto const& b = bytesOf(desc);
    if (!isCodeType(desc.descriptorType) || b.size() != 4)
        return false;
    std::memcpy(code, b.data(), 4);
    return true;
}

// The text as UTF-16 units, whatever text type it came as.
bool unitsOf(const AEDesc& desc, std::u16string* units)
{
    auto const& b = bytesOf(desc);
    if (desc.descriptorType == typeUnicodeText) {
        units->resize(b.size() / 2); // a stray last byte is not half a character
        if (!units->empty())
            std::memcpy(units->data(), b.data(), units->size() * 2);
        return true;
    }
    if (desc.descriptorType == typeUTF8Text || desc.descriptorType == typeChar) {
        *units = platform::corefoundation::utf16FromUtf8(
            std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
        return true;
    }
    return false;
}

OSErr coerce(const AEDesc& from, DescType to, AEDesc* result)
{
    if (to == typeWildCard || to == from.descriptorType) {
        *result = duplicate(from);
        return noErr;
    }
    if (from.dataHandle && from.dataHandle->kind == Storage::Record) {
        if (holdsPlainData(to))
            return errAECoercionFail;
        // Another record type: the same fields under the new type.
        *result = duplicate(from);
        result->descriptorType = to;
        return noErr;
    }
    if (isStructured(&from))
        return errAECoercionFail;
    int64_t integer;
    switch (to) {
    case typeSInt16:
    case typeSInt32:
    case typeSInt64:
        if (!integerOf(from, &integer))
            return errAECoercionFail;
        if (to == typeSInt16) {
            if (integer < std::numeric_limits<int16_t>::min() || integer > std::numeric_limits<int16_t>::max())
                return errAECoercionFail;
            int16_t v = int16_t(integer);
            *result = makePlain(to, &v, sizeof v);
        } else if (to == typeSInt32) {
            if (integer < std::numeric_limits<int32_t>::min() || integer > std::numeric_limits<int32_t>::max())
                return errAECoercionFail;
            int32_t v = int32_t(integer);
            *result = makePlain(to, &v, sizeof v);
        } else {
            *result = makePlain(to, &integer, sizeof integer);
        }
        return noErr;
    case typeIEEE64BitFloatingPoint: {
        if (!integerOf(from, &integer) || from.descriptorType == typeBoolean || from.descriptorType == typeTrue ||
            from.descriptorType == typeFalse)
            return errAECoercionFail;
        double v = double(integer);
        *result = makePlain(to, &v, sizeof v);
        return noErr;
    }
    case typeBoolean: {
        uint32_t code;
        if (codeOf(from, &code)) {
            if (code != typeTrue && code != typeFalse)
                return errAECoercionFail;
            integer = code == typeTrue;
        } else if (!integerOf(from, &integer) || (integer != 0 && integer != 1)) {
            return errAECoercionFail;
        }
        uint8_t v = integer ? 1 : 0;
        *result = makePlain(to, &v, 1);
        return noErr;
    }
    case typeEnumerated:
    case typeType:
    case typeProperty:
    case typeKeyword: {
        uint32_t code;
        if (!codeOf(from, &code))
            return errAECoercionFail;
        *result = makePlain(to, &code, 4);
        return noErr;
    }
    case typeUnicodeText:
    case typeUTF8Text:
    case typeChar: {
        std::u16string units;
        if (!unitsOf(from, &units))
            return errAECoercionFail;
        if (to == typeUnicodeText) {
            *result = makePlain(to, units.data(), units.size() * 2);
        } else {
            std::string utf8 = platform::corefoundation::utf8FromUtf16(units.data(), units.size());
            *result = makePlain(to, utf8.data(), utf8.size());
        }
        return noErr;
    }
    default: return errAECoercionFail;
    }
}

std::vector<std::pair<AEKeyword, AEDesc>>* fieldsOf(const AEDesc* desc)
{
    return isRecordLike(desc) ? &desc->dataHandle->items : nullptr;
}

std::pair<AEKeyword, AEDesc>* findField(std::vector<std::pair<AEKeyword, AEDesc>>& fields, AEKeyword key)
{
    for (auto& field : fields)
        if (field.first == key)
            return &field;
    return nullptr;
}

OSErr putField(std::vector<std::pair<AEKeyword, AEDesc>>& fields, AEKeyword key, AEDesc value)
{
    if (auto* field = findField(fields, key)) {
        AEDisposeDesc(&field->second);
        field->second = value;
    } else {
        fields.emplace_back(key, value);
    }
    return noErr;
}

OSErr getField(std::vector<std::pair<AEKeyword, AEDesc>>* fields, AEKeyword key, DescType desiredType,
               AEDesc* result)
{
    if (!fields || !result)
        return errAENotAEDesc;
    auto* field = findField(*fields, key);
    if (!field)
        return errAEDescNotFound;
    return coerce(field->second, desiredType, result);
}

OSErr copyOut(AEDesc& value, DescType* actualType, void* data, Size maximumSize, Size* actualSize)
{
    if (isStructured(&value)) {
        AEDisposeDesc(&value);
        return errAEWrongDataType;
    }
    auto const& b = bytesOf(value);
    if (actualType)
        *actualType = value.descriptorType;
    if (actualSize)
        *actualSize = Size(b.size());
    if (data && maximumSize > 0 && !b.empty())
        std::memcpy(data, b.data(), std::min<size_t>(b.size(), size_t(maximumSize)));
    AEDisposeDesc(&value);
    return noErr;
}

OSErr sizeOf(std::vector<std::pair<AEKeyword, AEDesc>>* fields, AEKeyword key, DescType* typeCode, Size* dataSize)
{
    if (!fields)
        return errAENotAEDesc;
    auto* field = findField(*fields, key);
    if (!field)
        return errAEDescNotFound;
    if (typeCode)
        *typeCode = field->second.descriptorType;
    if (dataSize)
        *dataSize = AEGetDescDataSize(&field->second);
    return noErr;
}

// --- Flat form -------------------------------------------------------------

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void flattenInto(std::vector<uint8_t>& out, AEDesc const& desc)
{
    put32(out, desc.descriptorType);
    Storage* s = desc.dataHandle;
    Storage::Kind kind = s ? s->kind : Storage::Plain;
    out.push_back(uint8_t(kind));
    auto keyed = [&](std::vector<std::pair<AEKeyword, AEDesc>> const& items) {
        put32(out, uint32_t(items.size()));
        for (auto const& item : items) {
            put32(out, item.first);
            flattenInto(out, item.second);
        }
    };
    switch (kind) {
    case Storage::Plain:
        put32(out, s ? uint32_t(s->bytes.size()) : 0);
        if (s)
            out.insert(out.end(), s->bytes.begin(), s->bytes.end());
        break;
    case Storage::List:
    case Storage::Record: keyed(s->items); break;
    case Storage::Event:
        keyed(s->attributes);
        keyed(s->items);
        break;
    }
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool u32(uint32_t* v)
    {
        if (m_size - m_pos < 4)
            return false;
        *v = uint32_t(m_data[m_pos]) | uint32_t(m_data[m_pos + 1]) << 8 | uint32_t(m_data[m_pos + 2]) << 16 |
             uint32_t(m_data[m_pos + 3]) << 24;
        m_pos += 4;
        return true;
    }
    bool u8(uint8_t* v)
    {
        if (m_pos >= m_size)
            return false;
        *v = m_data[m_pos++];
        return true;
    }
    bool bytes(size_t n, std::vector<uint8_t>* out)
    {
        if (m_size - m_pos < n)
            return false;
        out->assign(m_data + m_pos, m_data + m_pos + n);
        m_pos += n;
        return true;
    }
    size_t left() const { return m_size - m_pos; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

constexpr int kMaxDepth = 64;
constexpr size_t kSmallestItem = 4 + 4 + 1 + 4; // key, type, kind, an empty size

bool readDesc(Reader& in, AEDesc* out, int depth);

bool readKeyed(Reader& in, std::vector<std::pair<AEKeyword, AEDesc>>& items, int depth)
{
    uint32_t count;
    if (!in.u32(&count) || count > in.left() / kSmallestItem)
        return false;
    items.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t key;
        AEDesc item{typeNull, nullptr};
        if (!in.u32(&key))
            return false;
        bool whole = readDesc(in, &item, depth + 1);
        items.emplace_back(key, item); // the parent owns it from here on, whole or not
        if (!whole)
            return false;
    }
    return true;
}

bool readDesc(Reader& in, AEDesc* out, int depth)
{
    uint32_t type;
    uint8_t kind;
    if (depth > kMaxDepth || !in.u32(&type) || !in.u8(&kind) || kind > Storage::Event)
        return false;
    out->descriptorType = type;
    out->dataHandle = new Storage(Storage::Kind(kind));
    Storage* s = out->dataHandle;
    switch (s->kind) {
    case Storage::Plain: {
        uint32_t size;
        return in.u32(&size) && in.bytes(size, &s->bytes);
    }
    case Storage::List:
    case Storage::Record: return readKeyed(in, s->items, depth);
    case Storage::Event: return readKeyed(in, s->attributes, depth) && readKeyed(in, s->items, depth);
    }
    return false;
}

std::atomic<int> g_nextReturnID{1};

AEReturnID newReturnID()
{
    for (;;) {
        int id = g_nextReturnID.fetch_add(1) & 0x7FFF;
        if (id != 0)
            return AEReturnID(id);
    }
}

} // namespace

namespace platform::carbon::ae {

std::vector<uint8_t> flatten(AEDesc const& desc)
{
    std::vector<uint8_t> out;
    flattenInto(out, desc);
    return out;
}

OSErr unflatten(const uint8_t* data, size_t size, AEDesc* result)
{
    Reader in(data, size);
    AEDesc desc{typeNull, nullptr};
    if (!readDesc(in, &desc, 0) || in.left() != 0) {
        AEDisposeDesc(&desc);
        return errAECorruptData;
    }
    *result = desc;
    return noErr;
}

} // namespace platform::carbon::ae

void AEInitializeDesc(AEDesc* desc)
{
    if (desc)
        *desc = AEDesc{typeNull, nullptr};
}

OSErr AECreateDesc(DescType type, const void* data, Size size, AEDesc* result)
{
    if (!result || size < 0 || (size > 0 && !data))
        return paramErr;
    *result = makePlain(type, data, size_t(size));
    return noErr;
}

OSErr AEDisposeDesc(AEDesc* desc)
{
    if (!desc)
        return noErr;
    delete desc->dataHandle;
    *desc = AEDesc{typeNull, nullptr};
    return noErr;
}

OSErr AEDuplicateDesc(const AEDesc* desc, AEDesc* result)
{
    if (!desc || !result)
        return paramErr;
    *result = duplicate(*desc);
    return noErr;
}

Size AEGetDescDataSize(const AEDesc* desc)
{
    if (!desc || !desc->dataHandle)
        return 0;
    if (desc->dataHandle->kind == Storage::Plain)
        return Size(desc->dataHandle->bytes.size());
    return Size(platform::carbon::ae::flatten(*desc).size());
}

OSErr AEGetDescData(const AEDesc* desc, void* buffer, Size maximumSize)
{
    if (!desc)
        return paramErr;
    if (isStructured(desc))
        return errAEWrongDataType;
    auto const& b = bytesOf(*desc);
    if (buffer && maximumSize > 0 && !b.empty())
        std::memcpy(buffer, b.data(), std::min<size_t>(b.size(), size_t(maximumSize)));
    return noErr;
}

OSErr AECoerceDesc(const AEDesc* desc, DescType toType, AEDesc* result)
{
    if (!desc || !result)
        return paramErr;
    return coerce(*desc, toType, result);
}

OSErr AECoercePtr(DescType type, const void* data, Size size, DescType toType, AEDesc* result)
{
    AEDesc from;
    OSErr err = AECreateDesc(type, data, size, &from);
    if (err)
        return err;
    err = AECoerceDesc(&from, toType, result);
    AEDisposeDesc(&from);
    return err;
}

OSErr AECreateList(const void*, Size, Boolean isRecord, AEDescList* result)
{
    if (!result)
        return paramErr;
    *result = AEDesc{isRecord ? typeAERecord : typeAEList, new Storage(isRecord ? Storage::Record : Storage::List)};
    return noErr;
}

OSErr AECountItems(const AEDescList* list, long* count)
{
    if (!list || !count)
        return paramErr;
    if (!isStructured(list))
        return errAEWrongDataType;
    *count = long(list->dataHandle->items.size());
    return noErr;
}

OSErr AEPutDesc(AEDescList* list, long index, const AEDesc* desc)
{
    if (!list || !desc)
        return paramErr;
    Storage* s = storageOf(list);
    if (!s || s->kind != Storage::List)
        return errAEWrongDataType;
    long count = long(s->items.size());
    if (index < 0 || index > count + 1)
        return errAEIllegalIndex;
    if (index == 0 || index == count + 1) {
        s->items.emplace_back(0, duplicate(*desc));
    } else {
        AEDisposeDesc(&s->items[size_t(index - 1)].second);
        s->items[size_t(index - 1)].second = duplicate(*desc);
    }
    return noErr;
}

OSErr AEPutPtr(AEDescList* list, long index, DescType type, const void* data, Size size)
{
    AEDesc item;
    OSErr err = AECreateDesc(type, data, size, &item);
    if (err)
        return err;
    err = AEPutDesc(list, index, &item);
    AEDisposeDesc(&item);
    return err;
}

OSErr AEGetNthDesc(const AEDescList* list, long index, DescType desiredType, AEKeyword* keyword, AEDesc* result)
{
    if (!list || !result)
        return paramErr;
    if (!isStructured(list))
        return errAEWrongDataType;
    auto& items = list->dataHandle->items;
    if (index < 1 || index > long(items.size()))
        return errAEIllegalIndex;
    auto& item = items[size_t(index - 1)];
    if (keyword)
        *keyword = item.first;
    return coerce(item.second, desiredType, result);
}

OSErr AEPutKeyDesc(AERecord* record, AEKeyword key, const AEDesc* desc)
{
    auto* fields = fieldsOf(record);
    if (!desc)
        return paramErr;
    if (!fields)
        return errAEWrongDataType;
    return putField(*fields, key, duplicate(*desc));
}

OSErr AEPutKeyPtr(AERecord* record, AEKeyword key, DescType type, const void* data, Size size)
{
    auto* fields = fieldsOf(record);
    if (!fields)
        return errAEWrongDataType;
    if (size < 0 || (size > 0 && !data))
        return paramErr;
    return putField(*fields, key, makePlain(type, data, size_t(size)));
}

OSErr AEGetKeyDesc(const AERecord* record, AEKeyword key, DescType desiredType, AEDesc* result)
{
    return getField(fieldsOf(record), key, desiredType, result);
}

OSErr AEGetKeyPtr(const AERecord* record, AEKeyword key, DescType desiredType, DescType* actualType, void* data,
                  Size maximumSize, Size* actualSize)
{
    AEDesc value;
    OSErr err = AEGetKeyDesc(record, key, desiredType, &value);
    if (err)
        return err;
    return copyOut(value, actualType, data, maximumSize, actualSize);
}

OSErr AESizeOfKeyDesc(const AERecord* record, AEKeyword key, DescType* typeCode, Size* dataSize)
{
    return sizeOf(fieldsOf(record), key, typeCode, dataSize);
}

OSErr AECreateAppleEvent(AEEventClass eventClass, AEEventID eventID, const AEAddressDesc* target,
                         AEReturnID returnID, AETransactionID transactionID, AppleEvent* result)
{
    if (!result)
        return paramErr;
    AppleEvent event{typeAppleEvent, new Storage(Storage::Event)};
    auto& attributes = event.dataHandle->attributes;
    attributes.emplace_back(keyEventClassAttr, makePlain(typeType, &eventClass, 4));
    attributes.emplace_back(keyEventIDAttr, makePlain(typeType, &eventID, 4));
    attributes.emplace_back(keyAddressAttr, target ? duplicate(*target) : AEDesc{typeNull, nullptr});
    if (returnID == kAutoGenerateReturnID)
        returnID = newReturnID();
    attributes.emplace_back(keyReturnIDAttr, makePlain(typeSInt16, &returnID, sizeof returnID));
    attributes.emplace_back(keyTransactionIDAttr, makePlain(typeSInt32, &transactionID, sizeof transactionID));
    *result = event;
    return noErr;
}

namespace {

std::vector<std::pair<AEKeyword, AEDesc>>* paramsOf(const AppleEvent* event)
{
    Storage* s = storageOf(event);
    return s && s->kind == Storage::Event ? &s->items : nullptr;
}

std::vector<std::pair<AEKeyword, AEDesc>>* attributesOf(const AppleEvent* event)
{
    Storage* s = storageOf(event);
    return s && s->kind == Storage::Event ? &s->attributes : nullptr;
}

} // namespace

OSErr AEPutParamPtr(AppleEvent* event, AEKeyword key, DescType type, const void* data, Size size)
{
    auto* params = paramsOf(event);
    if (!params)
        return errAENotAppleEvent;
    if (size < 0 || (size > 0 && !data))
        return paramErr;
    return putField(*params, key, makePlain(type, data, size_t(size)));
}

OSErr AEPutParamDesc(AppleEvent* event, AEKeyword key, const AEDesc* desc)
{
    auto* params = paramsOf(event);
    if (!params)
        return errAENotAppleEvent;
    if (!desc)
        return paramErr;
    return putField(*params, key, duplicate(*desc));
}

OSErr AEGetParamPtr(const AppleEvent* event, AEKeyword key, DescType desiredType, DescType* actualType, void* data,
                    Size maximumSize, Size* actualSize)
{
    AEDesc value;
    OSErr err = AEGetParamDesc(event, key, desiredType, &value);
    if (err)
        return err;
    return copyOut(value, actualType, data, maximumSize, actualSize);
}

OSErr AEGetParamDesc(const AppleEvent* event, AEKeyword key, DescType desiredType, AEDesc* result)
{
    auto* params = paramsOf(event);
    if (!params)
        return errAENotAppleEvent;
    return getField(params, key, desiredType, result);
}

OSErr AESizeOfParam(const AppleEvent* event, AEKeyword key, DescType* typeCode, Size* dataSize)
{
    auto* params = paramsOf(event);
    if (!params)
        return errAENotAppleEvent;
    return sizeOf(params, key, typeCode, dataSize);
}

OSErr AEPutAttributePtr(AppleEvent* event, AEKeyword key, DescType type, const void* data, Size size)
{
    auto* attributes = attributesOf(event);
    if (!attributes)
        return errAENotAppleEvent;
    if (size < 0 || (size > 0 && !data))
        return paramErr;
    return putField(*attributes, key, makePlain(type, data, size_t(size)));
}

OSErr AEGetAttributePtr(const AppleEvent* event, AEKeyword key, DescType desiredType, DescType* actualType,
                        void* data, Size maximumSize, Size* actualSize)
{
    AEDesc value;
    OSErr err = AEGetAttributeDesc(event, key, desiredType, &value);
    if (err)
        return err;
    return copyOut(value, actualType, data, maximumSize, actualSize);
}

OSErr AEGetAttributeDesc(const AppleEvent* event, AEKeyword key, DescType desiredType, AEDesc* result)
{
    auto* attributes = attributesOf(event);
    if (!attributes)
        return errAENotAppleEvent;
    return getField(attributes, key, desiredType, result);
}
