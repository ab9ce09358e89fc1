// Actions and the DoAction tag. An action writes its ACTIONRECORD; whoever
// holds an action (a DoAction, an action list, a button condition) owns it and
// destroys it with itself.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/flashsdk/FObj.h"
#include "platform/flashsdk/FPrimitives.h"

class FActionRecord {
public:
    virtual ~FActionRecord() = default;
    virtual void WriteToSWFStream(FSWFStream* stream) = 0;
};

enum : uint8_t {
    kSWFActionEnd = 0x00,
    kSWFActionGotoFrame = 0x81,
    kSWFActionPush = 0x96,
    kSWFActionJump = 0x99,
    kSWFActionDefineFunction = 0x9B,
    kSWFActionIf = 0x9D,
};

// Writes an action with a payload: the code, the payload's u16 length, the
// payload. A payload longer than 65535 bytes is refused: nothing is written,
// the stream is marked failed and the result is false.
bool WriteSWFActionWithData(FSWFStream* stream, uint8_t code, FSWFStream& payload);

// ActionPush of one value: a string (type 0, terminated; the push takes the
// string over), a float (type 1) or an integer (type 7).
class FActionPush : public FActionRecord {
public:
    explicit FActionPush(FString* text);
    explicit FActionPush(float value);
    static FActionPush* Integer(uint32_t value);
    void WriteToSWFStream(FSWFStream* stream) override;

private:
    FActionPush() = default;
    uint8_t m_type = 0;
    std::unique_ptr<FString> m_text;
    uint32_t m_bits = 0; // the float's bits or the integer
};

// ActionGotoFrame: the frame index counts from 0.
class FActionGotoFrame : public FActionRecord {
public:
    explicit FActionGotoFrame(uint16_t frameIndex) : m_frame(frameIndex) {}
    void WriteToSWFStream(FSWFStream* stream) override;

private:
    uint16_t m_frame;
};

// DoAction (tag 12): the actions in order, then the End action.
class FCTDoAction : public FCT {
public:
    FCTDoAction() = default;
    void AddAction(FActionRecord* action);
    void WriteToSWFStream(FSWFStream* stream) override;
    // The actions and the End action, as the tag's body holds them.
    void WriteActions(FSWFStream* stream);

private:
    std::vector<std::unique_ptr<FActionRecord>> m_actions;
};

// ShowFrame (tag 1).
class FCTShowFrame : public FCT {
public:
    void WriteToSWFStream(FSWFStream* stream) override;
    bool IsShowFrame() override { return true; }
};
