// Movies for the Flash tests: raw SWF bytes built field by field, movies made
// with the tag kit, the test player movie, and frames of known pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flash/swf/SWFTags.h"
#include "platform/flashsdk/FObj.h"
#include "platform/flashsdk/FPlaceObject.h"
#include "platform/flashsdk/FShape.h"
#include "support/TestSupport.h"

namespace flashtest {

// An SWF file as bytes: a header, then tags as given.
class RawSWF {
public:
    // Signature, version and a stage {0, width x 20, 0, height x 20} with the
    // fewest bits, frame rate 8.8, frame count; the file length is patched by bytes().
    RawSWF(const char* signature, int width, int height, uint16_t rate = 0x0A00, uint16_t frames = 1,
           uint8_t version = 8)
    {
        FSWFStream head;
        head.WriteBytes(signature, 3);
        head.WriteByte(version);
        head.WriteDWord(0);
        FRect(0, 0, width * 20, height * 20).WriteToSWFStream(&head);
        head.WriteWord(rate);
        head.WriteWord(frames);
        head.FlushBits();
        m_bytes.assign(head.Bytes().begin(), head.Bytes().end());
    }
    RawSWF& tag(int code, std::string const& body, bool longForm = false)
    {
        if (body.size() < 63 && !longForm) {
            word(uint16_t(code << 6 | int(body.size())));
        } else {
            word(uint16_t(code << 6 | 63));
            dword(uint32_t(body.size()));
        }
        m_bytes += body;
        return *this;
    }
    // A tag header that announces `length` body bytes but gives only `body`.
    RawSWF& cutTag(int code, uint32_t length, std::string const& body)
    {
        word(uint16_t(code << 6 | 63));
        dword(length);
        m_bytes += body;
        return *this;
    }
    RawSWF& showFrame() { return tag(1, ""); }
    RawSWF& end() { return tag(0, ""); }
    std::string bytes() const
    {
        std::string out = m_bytes;
        uint32_t length = uint32_t(out.size());
        for (int i = 0; i < 4; ++i)
            out[4 + size_t(i)] = char(length >> (8 * i));
        return out;
    }
    void writeTo(std::string const& path) const { zeltest::writeFile(path, bytes()); }

private:
    void word(uint16_t v)
    {
        m_bytes += char(v & 0xFF);
        m_bytes += char(v >> 8);
    }
    void dword(uint32_t v)
    {
        word(uint16_t(v));
        word(uint16_t(v >> 16));
    }
    std::string m_bytes;
};

// The body of a DoAction setting `name` to the string `value`.
inline std::string setStringVariable(std::string const& name, std::string const& value)
{
    std::string push;
    push += '\0';
    push += name;
    push += '\0';
    push += '\0';
    push += value;
    push += '\0';
    std::string body;
    body += char(0x96);
    body += char(push.size() & 0xFF);
    body += char(push.size() >> 8);
    body += push;
    body += char(0x1D);
    body += '\0';
    return body;
}

// The test player movie: two frames. FileAttributes; a solid rectangle
// (character 3) over the controller band below a stage of `width` x `height`
// placed at depth 60000; a DoAction "player" = "one"; ShowFrame; a DoAction
// "player2" = "two"; ShowFrame; End.
inline void writePlayerMovie(std::string const& path, int width, int height, int band = 18)
{
    FObjCollection player;
    player.AddFObj(new FDTCustomTag("\x19", 69)); // FileAttributes, dropped by the merge
    player.Increment();
    player.Increment();
    auto* shape = new FDTDefineShape(&player, new FRect(0, height * 20, width * 20, (height + band) * 20));
    FColor grey(0x40, 0x80, 0xC0);
    uint32_t fill = shape->AddFillStyle(new FFillStyleSolid(&grey));
    shape->FinishStyleArrays();
    shape->AddShapeRec(new FShapeRecChange(0, 0, 1, 0, 1, width * 20, (height + band) * 20, 0, fill, 0, nullptr, nullptr));
    shape->AddShapeRec(new FShapeRecEdgeStraight(-width * 20, 0));
    shape->AddShapeRec(new FShapeRecEdgeStraight(0, -band * 20));
    shape->AddShapeRec(new FShapeRecEdgeStraight(width * 20, 0));
    shape->AddShapeRec(new FShapeRecEdgeStraight(0, band * 20));
    shape->AddShapeRec(new FShapeRecEnd());
    uint16_t id = shape->ID();
    player.AddFObj(shape);
    player.AddFObj(new FCTPlaceObject2(0, 0, 1, 0, 60000, id, new FMatrix(), nullptr, 0, nullptr, 0));
    auto* first = new FCTDoAction();
    first->AddAction(new FActionPush(new FString("player")));
    first->AddAction(new FActionPush(new FString("one")));
    first->AddAction(new FActionSetVariable());
    player.AddFObj(first);
    player.AddFObj(new FCTShowFrame());
    auto* second = new FCTDoAction();
    second->AddAction(new FActionPush(new FString("player2")));
    second->AddAction(new FActionPush(new FString("two")));
    second->AddAction(new FActionSetVariable());
    player.AddFObj(second);
    player.AddFObj(new FCTShowFrame());
    player.CreateMovie(path.c_str(), width * 20, (height + band) * 20, 12, 8);
}

} // namespace flashtest
