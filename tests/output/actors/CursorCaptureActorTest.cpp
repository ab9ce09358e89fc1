#include <gtest/gtest.h>

#include <memory>

#include "core/foundation/Buffer.h"
#include "output/actors/ActorScreenInputCodes.h"
#include "output/actors/CursorCaptureActor.h"

#include "ActorTestKit.h"

using namespace actortest;
using namespace ZELCapture::ScreenPipeline;

namespace {

class DrivenCursorActor : public CursorCaptureActor {
public:
    using CursorCaptureActor::CursorCaptureActor;
    void deliver(int code)
    {
        ActorLib::Message message(nullptr, code);
        handleMessage(&message);
    }
};

struct CursorRig {
    CursorRig()
    {
        cursor = new ScriptedCursor();
        actor = std::make_unique<DrivenCursorActor>(cursor);
        actor->addListener(kCursorImage, &out, kCursorImage);
    }
    // Ticks once; answers the image sent, or null when nothing was sent.
    CursorBuffer* tick()
    {
        actor->deliver(kCursorTick);
        auto messages = out.take();
        if (messages.empty())
            return nullptr;
        EXPECT_EQ(messages.size(), 1u);
        auto* carrier = ActorLib::safe_cast<ZELCapture::Buffer<CursorBuffer*>>(&messages[0]);
        EXPECT_NE(carrier, nullptr);
        CursorBuffer* image = carrier ? carrier->m_value : nullptr;
        delete carrier; // what the capture actor does
        return image;
    }

    ScriptedCursor* cursor;
    std::unique_ptr<DrivenCursorActor> actor;
    CollectingReceiver out;
};

TEST(CursorCaptureActor, SendsEachChangeOnceAndHoldsTheNextUntilAcknowledged)
{
    CursorRig rig;
    rig.cursor->setImage(4, 4, 0xFF0000FF, 2, 3);
    CursorBuffer* first = rig.tick();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_width, 4u);
    EXPECT_EQ(first->m_data[0], 0xFF);
    EXPECT_FLOAT_EQ(first->m_hotSpot.x, 2);
    EXPECT_FLOAT_EQ(first->m_hotSpot.y, 3);
    EXPECT_NE(first->m_data, rig.cursor->image->m_data) << "a copy, not the source's image";

    EXPECT_EQ(rig.tick(), nullptr) << "in flight";
    rig.actor->deliver(kCursorTaken);
    EXPECT_EQ(rig.tick(), nullptr) << "unchanged image sent again";

    rig.cursor->setImage(4, 4, 0xFF00FF00, 0, 0); // new bytes, same size
    CursorBuffer* second = rig.tick();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_data[1], 0xFF);

    rig.cursor->setImage(5, 5, 0xFFFF0000, 1, 1);
    EXPECT_EQ(rig.tick(), nullptr) << "second change before the acknowledgement";
    rig.actor->deliver(kCursorTaken);
    CursorBuffer* third = rig.tick();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->m_width, 5u);
}

TEST(CursorCaptureActor, ANullImageFromTheSourceSkipsTheTick)
{
    CursorRig rig;
    rig.cursor->returnNull = true;
    EXPECT_EQ(rig.tick(), nullptr);
    rig.cursor->returnNull = false;
    rig.cursor->setImage(2, 2, 0xFFFFFFFF, 0, 0);
    EXPECT_NE(rig.tick(), nullptr) << "a null tick must not leave an image in flight";
    rig.actor->deliver(kCursorTaken);
    rig.cursor->returnNull = true;
    EXPECT_EQ(rig.tick(), nullptr);
}

} // namespace
