// DefineButton2 (34): a button's character records for its states and the
// actions it runs on state transitions. The button owns its records and
// conditions; it takes its character ID from `movie` when made.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/flashsdk/FActions.h"
#include "platform/flashsdk/FObj.h"
#include "platform/flashsdk/FPrimitives.h"

// BUTTONRECORD of DefineButton2: the states it shows in, the character, its
// layer, matrix and colour transform (both taken over; null: identity, none).
class FButtonRecord2 {
public:
    FButtonRecord2(int hitTest, int down, int over, int up, uint16_t characterID, uint16_t layer, FMatrix* matrix,
                   FCXFormWithAlpha* colourTransform);
    void WriteToSWFStream(FSWFStream* stream);

private:
    uint8_t m_states;
    uint16_t m_characterID, m_layer;
    std::unique_ptr<FMatrix> m_matrix;
    std::unique_ptr<FCXFormWithAlpha> m_colourTransform;
};

// The transitions a condition answers, as this kit numbers them.
enum FButtonTransition : int {
    kButtonIdleToOverUp = 0,
    kButtonOverUpToIdle = 1,
    kButtonOverUpToOverDown = 2,
    kButtonOverDownToOutDown = 3,
    kButtonOutDownToOverDown = 4,
    kButtonOutDownToIdle = 5,
    kButtonOverDownToOverUp = 6,
    kButtonIdleToOverDown = 7,
    kButtonOverDownToIdle = 8,
};

// BUTTONCONDACTION: actions (taken over) run on one transition.
class FActionCondition {
public:
    explicit FActionCondition(int transition) : m_transition(transition) {}
    void AddAction(FActionRecord* action);
    // The condition word and the actions with their End action.
    void WriteToSWFStream(FSWFStream* stream);

private:
    int m_transition;
    std::vector<std::unique_ptr<FActionRecord>> m_actions;
};

class FDTDefineButton2 : public FDT {
public:
    FDTDefineButton2(FObjCollection* movie, int trackAsMenu);
    void AddButtonRecord(FButtonRecord2* record);
    void AddActionCondition(FActionCondition* condition);
    uint16_t ID() override { return m_id; }
    void WriteToSWFStream(FSWFStream* stream) override;

private:
    uint16_t m_id;
    bool m_trackAsMenu;
    std::vector<std::unique_ptr<FButtonRecord2>> m_records;
    std::vector<std::unique_ptr<FActionCondition>> m_conditions;
};
