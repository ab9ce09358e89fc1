#include "ZELCapture/Object.h"

#include <gtest/gtest.h>

namespace {

// Counts its deletions; may keep another object alive, as components do.
class Tracked : public virtual Object {
public:
    explicit Tracked(int* deletions, Tracked* keep = nullptr) : m_deletions(deletions)
    {
        Object::setObject(m_kept, keep);
    }
    ~Tracked() override
    {
        Object::setObject(m_kept, static_cast<Tracked*>(nullptr));
        ++*m_deletions;
    }

private:
    int* m_deletions;
    Tracked* m_kept = nullptr;
};

TEST(Object, CountDecidesLifetime)
{
    int deletions = 0;
    auto* once = new Tracked(&deletions);
    EXPECT_EQ(once->retainCount(), 0);
    once->retain();
    once->release();
    EXPECT_EQ(deletions, 1);

    auto* twice = new Tracked(&deletions);
    twice->retain();
    twice->retain();
    twice->release();
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(twice->retainCount(), 1);
    twice->release();
    EXPECT_EQ(deletions, 2);

    // A first release without a retain deletes.
    (new Tracked(&deletions))->release();
    EXPECT_EQ(deletions, 3);
}

TEST(Object, SetObjectRetainsNewAndReleasesOld)
{
    int deletions = 0;
    auto* a = new Tracked(&deletions);
    auto* b = new Tracked(&deletions);
    Tracked* slot = nullptr;

    Object::setObject(slot, a); // empty slot: only stores and retains
    EXPECT_EQ(slot, a);
    EXPECT_EQ(a->retainCount(), 1);

    Object::setObject(slot, a); // same value: neither releases nor retains
    EXPECT_EQ(a->retainCount(), 1);

    b->retain(); // keep b alive past the slot
    Object::setObject(slot, b);
    EXPECT_EQ(deletions, 1); // a went with its last reference
    EXPECT_EQ(b->retainCount(), 2);

    Object::setObject(slot, static_cast<Tracked*>(nullptr));
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(b->retainCount(), 1);
    b->release();
    EXPECT_EQ(deletions, 2);
}

TEST(Object, SetObjectKeepsANewValueThatOnlyTheOldOneHeld)
{
    int deletions = 0;
    auto* inner = new Tracked(&deletions);
    auto* outer = new Tracked(&deletions, inner); // the only holder of inner
    Tracked* slot = nullptr;
    Object::setObject(slot, outer);

    Object::setObject(slot, inner);
    EXPECT_EQ(deletions, 1); // outer only
    ASSERT_EQ(slot, inner);
    EXPECT_EQ(inner->retainCount(), 1);

    Object::setObject(slot, static_cast<Tracked*>(nullptr));
    EXPECT_EQ(deletions, 2);
}

// A class that reaches Object along two paths holds one count.
class Left : public virtual Object {};
class Right : public virtual Object {};
class Both : public Left, public Right {};

TEST(Object, VirtualBaseGivesOneCount)
{
    auto* both = new Both();
    static_cast<Left*>(both)->retain();
    static_cast<Right*>(both)->retain();
    EXPECT_EQ(both->retainCount(), 2);
    static_cast<Left*>(both)->release();
    static_cast<Right*>(both)->release(); // deletes; ASan reports a double free if not
}

} // namespace
