// The Apple Event Manager calls the framework makes, and the receiving side a
// scriptable program needs: descriptors, records and lists, Apple Events with
// their parameters and attributes, building them from description strings,
// coercion, and sending an event to another process and waiting for its reply
// with a time-out.
//
// Events travel over a private local transport: every process that opens an
// AppleEventPort listens on a Unix socket in a per-user folder of mode 0700;
// a sender reaches it by process serial number or by the signature it
// registered, and each end checks that the other runs as the same user
// (SO_PEERCRED). Every send is one connection carrying one event and its reply.
//
// A descriptor owns its data: copies of the AEDesc struct are shallow, and
// exactly one of them is given to AEDisposeDesc. The calls that store a
// descriptor inside another (AEPutParamDesc, AEPutKeyDesc, AEPutDesc) store a
// copy, so the caller keeps and disposes of its own. One descriptor is used by
// one thread at a time; the calls themselves may come from any thread.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <sys/types.h>

#include "platform/carbon/CarbonEvents.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/quicktime/MacTypes.h"

typedef uint32_t DescType;
typedef uint32_t AEKeyword;
typedef uint32_t AEEventClass;
typedef uint32_t AEEventID;
typedef int16_t AEReturnID;
typedef int32_t AETransactionID;
typedef int32_t AESendMode;
typedef int64_t Size;
typedef void* SRefCon;

struct OpaqueAEDataStorageType;
typedef OpaqueAEDataStorageType* AEDataStorage;

struct AEDesc {
    DescType descriptorType;
    AEDataStorage dataHandle; // null for a descriptor without data ('null')
};
typedef AEDesc AEAddressDesc;
typedef AEDesc AEDescList;
typedef AEDesc AERecord;
typedef AEDesc AppleEvent;

// Called on the thread that serves the port (AppleEventPort::serve) with the
// event and a reply to fill; the result, when not 0, goes into the reply as
// its error number.
typedef OSErr (*AEEventHandlerProcPtr)(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);
typedef AEEventHandlerProcPtr AEEventHandlerUPP;

// Where a description string stopped: the error code and the character offset.
struct AEBuildError {
    uint32_t fError;
    uint32_t fErrorPos;
};

enum : DescType {
    typeNull = FOUR_CHAR_CODE("null"),
    typeWildCard = FOUR_CHAR_CODE("****"),
    typeBoolean = FOUR_CHAR_CODE("bool"),
    typeTrue = FOUR_CHAR_CODE("true"),
    typeFalse = FOUR_CHAR_CODE("fals"),
    typeSInt16 = FOUR_CHAR_CODE("shor"),
    typeSInt32 = FOUR_CHAR_CODE("long"),
    typeSInt64 = FOUR_CHAR_CODE("comp"),
    typeIEEE64BitFloatingPoint = FOUR_CHAR_CODE("doub"),
    typeEnumerated = FOUR_CHAR_CODE("enum"),
    typeType = FOUR_CHAR_CODE("type"),
    typeProperty = FOUR_CHAR_CODE("prop"),
    typeKeyword = FOUR_CHAR_CODE("keyw"),
    typeChar = FOUR_CHAR_CODE("TEXT"), // UTF-8 here
    typeUTF8Text = FOUR_CHAR_CODE("utf8"),
    typeUnicodeText = FOUR_CHAR_CODE("utxt"), // UTF-16 in host order, no byte-order mark
    typeAERecord = FOUR_CHAR_CODE("reco"),
    typeAEList = FOUR_CHAR_CODE("list"),
    typeAppleEvent = FOUR_CHAR_CODE("aevt"),
    typeObjectSpecifier = FOUR_CHAR_CODE("obj "),
    typeApplSignature = FOUR_CHAR_CODE("sign"),
    typeProcessSerialNumber = FOUR_CHAR_CODE("psn "),
    typeKernelProcessID = FOUR_CHAR_CODE("kpid"),
    cMissingValue = FOUR_CHAR_CODE("msng"),
};

enum : AEKeyword {
    keyDirectObject = FOUR_CHAR_CODE("----"),
    keyErrorNumber = FOUR_CHAR_CODE("errn"),
    keyErrorString = FOUR_CHAR_CODE("errs"),
    keyTransactionIDAttr = FOUR_CHAR_CODE("tran"),
    keyReturnIDAttr = FOUR_CHAR_CODE("rtid"),
    keyEventClassAttr = FOUR_CHAR_CODE("evcl"),
    keyEventIDAttr = FOUR_CHAR_CODE("evid"),
    keyAddressAttr = FOUR_CHAR_CODE("addr"),
    keyAEDesiredClass = FOUR_CHAR_CODE("want"),
    keyAEKeyForm = FOUR_CHAR_CODE("form"),
    keyAEKeyData = FOUR_CHAR_CODE("seld"),
    keyAEContainer = FOUR_CHAR_CODE("from"),
};

enum : AEEventClass {
    kCoreEventClass = FOUR_CHAR_CODE("aevt"),
    kAECoreSuite = FOUR_CHAR_CODE("core"),
};
enum : AEEventID {
    kAEAnswer = FOUR_CHAR_CODE("ansr"),
    kAEGetData = FOUR_CHAR_CODE("getd"),
    kAECountElements = FOUR_CHAR_CODE("cnte"),
};

enum : AESendMode {
    kAENoReply = 1,
    kAEQueueReply = 2, // not supported: AESendMessage answers paramErr
    kAEWaitReply = 3,
};

enum : int32_t {
    kAEDefaultTimeout = -1, // 3600 ticks (one minute)
    kNoTimeOut = -2,        // wait as long as it takes
};
enum : AEReturnID { kAutoGenerateReturnID = -1 };
enum : AETransactionID { kAnyTransactionID = 0 };

enum : OSErr {
    connectionInvalid = -609,    // nobody listens at the address (the program is gone or never registered)
    errAECoercionFail = -1700,
    errAEDescNotFound = -1701,
    errAECorruptData = -1702,    // a message that does not decode
    errAEWrongDataType = -1703,
    errAENotAEDesc = -1704,
    errAEBadListItem = -1705,
    errAENotAppleEvent = -1707,
    errAEEventNotHandled = -1708,
    errAETimeout = -1712,
    errAEIllegalIndex = -1719,
    errAENoSuchObject = -1728,
    errAEBuildSyntaxError = -1740,
    errAEAccessDenied = -1745,   // the peer or the port folder belongs to another user
};

enum : uint32_t {
    aeBuildSyntaxNoErr = 0,
    aeBuildSyntaxBadToken = 1,
    aeBuildSyntaxBadEOF = 2,
    aeBuildSyntaxNoEOF = 3,
    aeBuildSyntaxBadNegative = 4,
    aeBuildSyntaxMissingQuote = 5,
    aeBuildSyntaxBadHex = 6,
    aeBuildSyntaxOddHex = 7,
    aeBuildSyntaxNoCloseString = 10,
    aeBuildSyntaxBadDesc = 11,
    aeBuildSyntaxBadData = 12,
    aeBuildSyntaxNoCloseParen = 13,
    aeBuildSyntaxNoCloseBracket = 14,
    aeBuildSyntaxNoCloseBrace = 15,
    aeBuildSyntaxNoKey = 16,
    aeBuildSyntaxNoColon = 17,
    aeBuildSyntaxCoercedList = 18,
};

// Descriptors.
void AEInitializeDesc(AEDesc* desc); // {typeNull, null}
OSErr AECreateDesc(DescType type, const void* data, Size size, AEDesc* result);
OSErr AEDisposeDesc(AEDesc* desc); // leaves {typeNull, null}; harmless on one already disposed
OSErr AEDuplicateDesc(const AEDesc* desc, AEDesc* result);
// The size of the data; for a list, record or event the size of its flattened form.
Size AEGetDescDataSize(const AEDesc* desc);
// Copies at most `maximumSize` bytes of the data (a list, record or event: errAEWrongDataType).
OSErr AEGetDescData(const AEDesc* desc, void* buffer, Size maximumSize);
// A new descriptor of `toType` with the same value (see AppleEvents.cpp for the coercions).
OSErr AECoerceDesc(const AEDesc* desc, DescType toType, AEDesc* result);
// Coerces plain data of `type` and `size` to `toType`.
OSErr AECoercePtr(DescType type, const void* data, Size size, DescType toType, AEDesc* result);

// Lists and records. Indexes count from 1.
OSErr AECreateList(const void* factoringPtr, Size factoredSize, Boolean isRecord, AEDescList* result);
OSErr AECountItems(const AEDescList* list, long* count);
// Stores a copy at `index` (replacing that item, or appending at count + 1).
OSErr AEPutDesc(AEDescList* list, long index, const AEDesc* desc);
OSErr AEPutPtr(AEDescList* list, long index, DescType type, const void* data, Size size);
// A copy of item `index` coerced to `desiredType` ('****': as it is); for a record also its key.
OSErr AEGetNthDesc(const AEDescList* list, long index, DescType desiredType, AEKeyword* keyword, AEDesc* result);
OSErr AEPutKeyDesc(AERecord* record, AEKeyword key, const AEDesc* desc);
OSErr AEPutKeyPtr(AERecord* record, AEKeyword key, DescType type, const void* data, Size size);
OSErr AEGetKeyDesc(const AERecord* record, AEKeyword key, DescType desiredType, AEDesc* result);
OSErr AEGetKeyPtr(const AERecord* record, AEKeyword key, DescType desiredType, DescType* actualType, void* data,
                  Size maximumSize, Size* actualSize);
OSErr AESizeOfKeyDesc(const AERecord* record, AEKeyword key, DescType* typeCode, Size* dataSize);

// Apple Events. A new event holds its class, ID, target address, return ID
// (kAutoGenerateReturnID: a new one) and transaction ID as attributes.
OSErr AECreateAppleEvent(AEEventClass eventClass, AEEventID eventID, const AEAddressDesc* target,
                         AEReturnID returnID, AETransactionID transactionID, AppleEvent* result);
OSErr AEPutParamPtr(AppleEvent* event, AEKeyword key, DescType type, const void* data, Size size);
OSErr AEPutParamDesc(AppleEvent* event, AEKeyword key, const AEDesc* desc);
// Copies the parameter coerced to `desiredType` into `data`, at most
// `maximumSize` bytes; *actualSize is the size of the whole coerced value,
// which may be more than was copied.
OSErr AEGetParamPtr(const AppleEvent* event, AEKeyword key, DescType desiredType, DescType* actualType, void* data,
                    Size maximumSize, Size* actualSize);
OSErr AEGetParamDesc(const AppleEvent* event, AEKeyword key, DescType desiredType, AEDesc* result);
// The parameter's own type and data size, without a coercion.
OSErr AESizeOfParam(const AppleEvent* event, AEKeyword key, DescType* typeCode, Size* dataSize);
OSErr AEPutAttributePtr(AppleEvent* event, AEKeyword key, DescType type, const void* data, Size size);
OSErr AEGetAttributePtr(const AppleEvent* event, AEKeyword key, DescType desiredType, DescType* actualType,
                        void* data, Size maximumSize, Size* actualSize);
OSErr AEGetAttributeDesc(const AppleEvent* event, AEKeyword key, DescType desiredType, AEDesc* result);

// Builds an event from a description string ("key:value, ..."): values are
// integers (long), four-character codes (enum; unquoted codes are padded with
// spaces), “text” (TEXT), [lists], {records}, type(value) coercions and
// type{record} for records of another type (obj {...}), type() for a type
// without data, and @ for the next argument: an int for long(@) and shor(@), a
// uint32_t code for enum(@), type(@), prop(@) and keyw(@), a double for
// doub(@), a UTF-8 char* for TEXT(@), utf8(@) and utxt(@), and an AEDesc* for a
// bare @. A name longer than four characters may stand only inside a type
// that holds no data (exmn(typeObjectBeingExamined)). On a syntax error the
// result is errAEBuildSyntaxError, *error says where, and no event is made.
OSErr AEBuildAppleEvent(AEEventClass eventClass, AEEventID eventID, DescType addressType, const void* addressData,
                        Size addressLength, AEReturnID returnID, AETransactionID transactionID, AppleEvent* result,
                        AEBuildError* error, const char* paramsFmt, ...);
OSErr vAEBuildAppleEvent(AEEventClass eventClass, AEEventID eventID, DescType addressType, const void* addressData,
                         Size addressLength, AEReturnID returnID, AETransactionID transactionID, AppleEvent* result,
                         AEBuildError* error, const char* paramsFmt, va_list args);
// One descriptor from a description of one value.
OSErr AEBuildDesc(AEDesc* result, AEBuildError* error, const char* format, ...);
OSErr vAEBuildDesc(AEDesc* result, AEBuildError* error, const char* format, va_list args);

// Sends the event to its target. kAEWaitReply waits up to `timeOutInTicks`
// (sixtieths of a second; kAEDefaultTimeout, kNoTimeOut) and fills `reply`
// (an 'aevt'/'ansr' event; the handler's error, if any, is its 'errn'
// parameter); kAENoReply returns once the event is delivered. Results:
// connectionInvalid or procNotFound when no port answers at the address,
// errAETimeout when no reply came in time, errAEAccessDenied when the port
// belongs to another user, errAECorruptData for a reply that does not decode.
// Blocks the calling thread; any thread.
OSErr AESendMessage(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode, long timeOutInTicks);

// The handlers that this process's port runs for incoming events, by class and
// ID ('****' matches any). Any thread; a removal waits for no handler in flight.
OSErr AEInstallEventHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandlerUPP handler, SRefCon refcon,
                            Boolean isSysHandler);
OSErr AERemoveEventHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandlerUPP handler,
                           Boolean isSysHandler);

namespace platform::carbon {

// This process's port: while it lives, senders of the same user reach the
// process by its serial number and by `signature`. Events are served only on
// the thread that calls serve(), which runs the installed handlers there.
class AppleEventPort {
public:
    // Throws SetupException when the folder is not a private one of this user
    // or the socket cannot be made.
    explicit AppleEventPort(OSType signature);
    ~AppleEventPort(); // removes the socket
    AppleEventPort(AppleEventPort const&) = delete;
    AppleEventPort& operator=(AppleEventPort const&) = delete;

    // Readable while a sender waits, for a program that polls several sources.
    int fileDescriptor() const { return m_socket; }
    // Serves at most one sender, waiting up to `seconds` for one to connect;
    // true when one was served (or refused for being another user's).
    bool serve(double seconds);

private:
    int m_socket;
    char m_path[108];
};

// The folder that holds the ports: $XDG_RUNTIME_DIR/zelcapture-appleevents,
// else /tmp/zelcapture-appleevents-UID. Made with mode 0700 when missing;
// empty when it exists but is not a directory of this user's that only this
// user can enter.
std::string appleEventFolder();

// The signature that the process registered with its port, or 0.
OSType registeredSignature(pid_t pid);

} // namespace platform::carbon
