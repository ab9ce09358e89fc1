// The framework's own SWF actions: raw string pushes, name-and-integer pushes,
// action lists, structured control flow (if, for, function definitions,
// operators) and the one-byte actions. Whoever holds an action owns it; each
// action frees what it holds (copied bytes, contained lists and actions).
//
// Branch offsets and action lengths are 16-bit: an action whose contents are
// too long for them writes nothing and marks the stream failed (FSWFStream),
// so a movie holding it is never written with a wrapped jump.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/flashsdk/FActions.h"

// ActionPush of raw bytes as one string: 0x96, u16 n + 2, type 0, the n bytes,
// a zero byte. Several strings go into one push with "\0" and the type byte 0
// between them. The bytes are copied.
class MyFActionPushMemory : public FActionRecord {
public:
    MyFActionPushMemory(unsigned char const* bytes, unsigned int count);
    void WriteToSWFStream(FSWFStream* stream) override;

private:
    std::vector<uint8_t> m_bytes; // the copy and its extra zero byte
    uint32_t m_count;
};

// ActionPush of a string and an integer: 0x96, u16 strlen + 7, type 0, the
// name, a zero byte, type 7, the value (u32). The name is copied.
class MyFActionPushVariable : public FActionRecord {
public:
    MyFActionPushVariable(char const* name, unsigned int value);
    void WriteToSWFStream(FSWFStream* stream) override;

private:
    std::string m_name;
    uint32_t m_value;
};

// Actions in order, and nothing else (no End action).
class FMyActionList : public FActionRecord {
public:
    FMyActionList() = default;
    // The actions given, up to a null pointer; the list takes them over.
    explicit FMyActionList(FActionRecord* first, ...);
    void AddAction(FActionRecord* action);
    bool HasActions() const { return !m_actions.empty(); }
    void WriteToSWFStream(FSWFStream* stream) override;

private:
    std::vector<std::unique_ptr<FActionRecord>> m_actions;
};

// With the condition on the stack: the then-list when it is true, else the
// else-list. Either action may be null (an empty list).
class FMyActionIf : public FActionRecord {
public:
    FMyActionIf(FActionRecord* thenAction, FActionRecord* elseAction);
    // Appends to the then-list.
    void AddAction(FActionRecord* action);
    void WriteToSWFStream(FSWFStream* stream) override;

private:
    std::unique_ptr<FMyActionList> m_then;
    std::unique_ptr<FMyActionList> m_else;
};

// for (init; condition; step) body. Any part may be null.
class FMyActionForLoop : public FActionRecord {
public:
    FMyActionForLoop(FActionRecord* init, FActionRecord* condition, FActionRecord* step, FActionRecord* body);
    void WriteToSWFStream(FSWFStream* stream) override;

private:
    std::unique_ptr<FActionRecord> m_init, m_condition, m_step, m_body;
};

// ActionDefineFunction: the name (null: an anonymous function), the
// parameter names and the body, all taken over.
class FMyActionDefineFunction : public FActionRecord {
public:
    FMyActionDefineFunction(FString* name, FActionRecord* firstAction);
    void AddParam(FString* name);
    void AddAction(FActionRecord* action);
    void WriteToSWFStream(FSWFStream* stream) override;

private:
    std::unique_ptr<FString> m_name;
    std::vector<std::unique_ptr<FString>> m_params;
    std::unique_ptr<FMyActionList> m_body;
};

// A binary operator by its ActionScript text ("+", "<=", "&&" ...); an unknown
// text writes nothing. With `negate`, one more ActionNot.
class FMyActionDoOp : public FActionRecord {
public:
    FMyActionDoOp(char const* op, int negate) : m_op(op ? op : ""), m_negate(negate) {}
    void WriteToSWFStream(FSWFStream* stream) override;

private:
    std::string m_op;
    int m_negate;
};

template <int N>
class FMyActionJustWriteASingleByte : public FActionRecord {
public:
    void WriteToSWFStream(FSWFStream* stream) override { stream->WriteByte(uint8_t(N)); }
};

class FActionPlay : public FMyActionJustWriteASingleByte<0x06> {};
class FActionStop : public FMyActionJustWriteASingleByte<0x07> {};
class FActionNot : public FMyActionJustWriteASingleByte<0x12> {};
class FActionPop : public FMyActionJustWriteASingleByte<0x17> {};
class FActionGetVariable : public FMyActionJustWriteASingleByte<0x1C> {};
class FActionSetVariable : public FMyActionJustWriteASingleByte<0x1D> {};
class FActionStackSwap : public FMyActionJustWriteASingleByte<77> {};
class FActionSetMember : public FMyActionJustWriteASingleByte<0x4F> {};
class FActionCallMethod : public FMyActionJustWriteASingleByte<82> {};

// name = value: push the name (a string, taken over), push the value (a float
// for floating-point T, else an integer), SetVariable.
template <class T>
class FMyActionSetVariable : public FActionRecord {
public:
    FMyActionSetVariable(FString* name, T value)
    {
        FActionRecord* push;
        if constexpr (std::is_floating_point_v<T>)
            push = new FActionPush(float(value));
        else
            push = FActionPush::Integer(uint32_t(value));
        m_list.reset(new FMyActionList(new FActionPush(name), push, new FActionSetVariable(), nullptr));
    }
    void WriteToSWFStream(FSWFStream* stream) override { m_list->WriteToSWFStream(stream); }

private:
    std::unique_ptr<FMyActionList> m_list;
};
