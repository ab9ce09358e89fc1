// The framework's other SWF tags: a video stream definition, a custom tag, a
// DoAction of one action and the variable-setting DoAction of the player-movie
// merge. Each is written by the movie (or stream) that holds it and frees what
// it holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "flash/swf/SWFActions.h"
#include "platform/flashsdk/FObj.h"

// DefineVideoStream (60): ID, frame count, width, height, then one byte of
// 5 zero bits, deblocking (2 bits) and smoothing (1 bit). The tag ends there:
// it names no codec. Its ID comes from `movie` when it is made.
class MyFDTVideoStream : public FDT {
public:
    MyFDTVideoStream(FObjCollection* movie, int frameCount, int width, int height, int deblocking, int smoothing);
    uint16_t ID() override { return m_id; }
    void WriteToSWFStream(FSWFStream* stream) override;

private:
    uint16_t m_id;
    uint16_t m_frameCount, m_width, m_height;
    uint8_t m_deblocking, m_smoothing;
};

// A tag of any code whose body is the text and its terminating zero (copied).
class FDTCustomTag : public FDT {
public:
    FDTCustomTag(char const* text, int code) : m_code(uint16_t(code)), m_text(text ? text : "") {}
    void WriteToSWFStream(FSWFStream* stream) override;

private:
    uint16_t m_code;
    std::string m_text;
};

class FCTMyDoAction : public FCTDoAction {
public:
    // A DoAction of that one action (taken over).
    explicit FCTMyDoAction(FActionRecord* action) { AddAction(action); }
    // An empty DoAction (the text is not used): its body is the End action alone.
    explicit FCTMyDoAction(char const*) {}
};

// A DoAction that sets one variable: FMyActionSetVariable<T>(name, value).
template <class T>
class FMySetVariable : public FCT {
public:
    FMySetVariable(FString* name, T value) : m_action(new FCTDoAction())
    {
        m_action->AddAction(new FMyActionSetVariable<T>(name, value));
    }
    void WriteToSWFStream(FSWFStream* stream) override { m_action->WriteToSWFStream(stream); }

private:
    std::unique_ptr<FCTDoAction> m_action;
};
