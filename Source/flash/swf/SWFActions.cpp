#include "flash/swf/SWFActions.h"

#include <cstdarg>
#include <cstring>

namespace {

constexpr uint8_t kActionNot = 0x12;

// A branch: the code, length 2 and the signed 16-bit offset. False, and nothing
// written, when the offset does not fit.
bool writeBranch(FSWFStream* stream, uint8_t code, int64_t offset)
{
    if (offset < INT16_MIN || offset > INT16_MAX) {
        stream->MarkFailed();
        return false;
    }
    stream->WriteByte(code);
    stream->WriteWord(2);
    stream->WriteWord(uint16_t(int16_t(offset)));
    return true;
}

void writeIfPresent(FActionRecord* action, FSWFStream* stream)
{
    if (action)
        action->WriteToSWFStream(stream);
}

} // namespace

MyFActionPushMemory::MyFActionPushMemory(unsigned char const* bytes, unsigned int count)
    : m_bytes(bytes ? count : 0), m_count(bytes ? count : 0)
{
    if (m_count)
        std::memcpy(m_bytes.data(), bytes, m_count);
    m_bytes.push_back(0);
}

void MyFActionPushMemory::WriteToSWFStream(FSWFStream* stream)
{
    FSWFStream payload;
    payload.WriteByte(0); // string
    payload.WriteBytes(m_bytes.data(), m_bytes.size());
    WriteSWFActionWithData(stream, kSWFActionPush, payload);
}

MyFActionPushVariable::MyFActionPushVariable(char const* name, unsigned int value)
    : m_name(name ? name : ""), m_value(value)
{
}

void MyFActionPushVariable::WriteToSWFStream(FSWFStream* stream)
{
    FSWFStream payload;
    payload.WriteByte(0); // string
    payload.WriteBytes(m_name.c_str(), m_name.size() + 1);
    payload.WriteByte(7); // integer
    payload.WriteDWord(m_value);
    WriteSWFActionWithData(stream, kSWFActionPush, payload);
}

FMyActionList::FMyActionList(FActionRecord* first, ...)
{
    va_list args;
    va_start(args, first);
    for (FActionRecord* action = first; action; action = va_arg(args, FActionRecord*))
        AddAction(action);
    va_end(args);
}

void FMyActionList::AddAction(FActionRecord* action)
{
    if (action)
        m_actions.emplace_back(action);
}

void FMyActionList::WriteToSWFStream(FSWFStream* stream)
{
    for (auto& action : m_actions)
        action->WriteToSWFStream(stream);
}

FMyActionIf::FMyActionIf(FActionRecord* thenAction, FActionRecord* elseAction)
    : m_then(new FMyActionList()), m_else(new FMyActionList())
{
    m_then->AddAction(thenAction);
    m_else->AddAction(elseAction);
}

void FMyActionIf::AddAction(FActionRecord* action)
{
    m_then->AddAction(action);
}

void FMyActionIf::WriteToSWFStream(FSWFStream* stream)
{
    // Not(condition) jumps over the then-part, which ends by jumping over the else-part.
    FSWFStream thenPart, elsePart;
    m_then->WriteToSWFStream(&thenPart);
    m_else->WriteToSWFStream(&elsePart);
    elsePart.FlushBits();
    if (thenPart.Failed() || elsePart.Failed()
        || (elsePart.Size() > 0 && !writeBranch(&thenPart, kSWFActionJump, elsePart.Size()))) {
        stream->MarkFailed();
        return;
    }
    thenPart.FlushBits();
    FSWFStream out;
    out.WriteByte(kActionNot);
    if (!writeBranch(&out, kSWFActionIf, thenPart.Size())) {
        stream->MarkFailed();
        return;
    }
    out.Append(thenPart);
    out.Append(elsePart);
    stream->Append(out);
}

FMyActionForLoop::FMyActionForLoop(FActionRecord* init, FActionRecord* condition, FActionRecord* step,
                                   FActionRecord* body)
    : m_init(init), m_condition(condition), m_step(step), m_body(body)
{
}

void FMyActionForLoop::WriteToSWFStream(FSWFStream* stream)
{
    // init; top: condition, Not, If(to the end), body, step, Jump(back to top).
    FSWFStream condition, body, out;
    writeIfPresent(m_init.get(), &out);
    writeIfPresent(m_condition.get(), &condition);
    writeIfPresent(m_body.get(), &body);
    writeIfPresent(m_step.get(), &body);
    condition.FlushBits();
    body.FlushBits();
    // Back over the jump itself (5 bytes), the body, the If (5), the Not (1) and the condition.
    int64_t back = -(11 + int64_t(condition.Size()) + int64_t(body.Size()));
    if (out.Failed() || condition.Failed() || body.Failed() || !writeBranch(&body, kSWFActionJump, back)) {
        stream->MarkFailed();
        return;
    }
    out.Append(condition);
    out.WriteByte(kActionNot);
    if (!writeBranch(&out, kSWFActionIf, body.Size())) {
        stream->MarkFailed();
        return;
    }
    out.Append(body);
    stream->Append(out);
}

FMyActionDefineFunction::FMyActionDefineFunction(FString* name, FActionRecord* firstAction)
    : m_name(name ? name : new FString("")), m_body(new FMyActionList())
{
    m_body->AddAction(firstAction);
}

void FMyActionDefineFunction::AddParam(FString* name)
{
    if (name)
        m_params.emplace_back(name);
}

void FMyActionDefineFunction::AddAction(FActionRecord* action)
{
    m_body->AddAction(action);
}

void FMyActionDefineFunction::WriteToSWFStream(FSWFStream* stream)
{
    FSWFStream body, header;
    m_body->WriteToSWFStream(&body);
    body.FlushBits();
    m_name->WriteToSWFStream(&header, true);
    header.WriteWord(uint16_t(m_params.size()));
    for (auto& param : m_params)
        param->WriteToSWFStream(&header, true);
    // The body's size is a 16-bit field as well.
    if (body.Size() > 0xFFFF || m_params.size() > 0xFFFF || body.Failed()) {
        stream->MarkFailed();
        return;
    }
    header.WriteWord(uint16_t(body.Size()));
    FSWFStream out;
    if (!WriteSWFActionWithData(&out, kSWFActionDefineFunction, header)) {
        stream->MarkFailed();
        return;
    }
    out.Append(body);
    stream->Append(out);
}

void FMyActionDoOp::WriteToSWFStream(FSWFStream* stream)
{
    static const struct {
        const char* op;
        const char* bytes;
    } table[] = {
        {"+", "\x47"},          {"-", "\x0B"},     {"*", "\x0C"},     {"/", "\x0D"},     {"%", "\x3F"},
        {"==", "\x49"},         {"<", "\x48"},     {">", "\x4D\x48"}, {"!=", "\x49\x12"}, {"<=", "\x4D\x48\x12"},
        {">=", "\x48\x12"},     {"&&", "\x10"},    {"||", "\x11"},    {"&", "\x60"},     {"|", "\x61"},
        {"^", "\x62"},          {"<<", "\x63"},    {">>", "\x64"},
    };
    for (auto const& entry : table) {
        if (m_op == entry.op) {
            stream->WriteBytes(entry.bytes, std::strlen(entry.bytes));
            break;
        }
    }
    if (m_negate)
        stream->WriteByte(kActionNot);
}
