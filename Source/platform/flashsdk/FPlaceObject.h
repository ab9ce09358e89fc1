// The display-list tags PlaceObject2 (26) and RemoveObject2 (28).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/flashsdk/FObj.h"
#include "platform/flashsdk/FPrimitives.h"

// PlaceObject2. The flags byte follows from the arguments: HasClipDepth,
// HasRatio, HasCharacter and Move as given; HasMatrix, HasColorTransform and
// HasName when that record is given (the tag takes each over).
class FCTPlaceObject2 : public FCT {
public:
    FCTPlaceObject2(int hasClipDepth, int hasRatio, int hasCharacter, int move, uint16_t depth, uint16_t characterID,
                    FMatrix* matrix, FCXFormWithAlpha* colourTransform, uint16_t ratio, FString* name,
                    uint16_t clipDepth);
    void WriteToSWFStream(FSWFStream* stream) override;
    uint16_t Depth() const { return m_depth; }
    void SetDepth(uint16_t depth) { m_depth = depth; }

private:
    bool m_hasClipDepth, m_hasRatio, m_hasCharacter, m_move;
    uint16_t m_depth, m_characterID;
    std::unique_ptr<FMatrix> m_matrix;
    std::unique_ptr<FCXFormWithAlpha> m_colourTransform;
    uint16_t m_ratio;
    std::unique_ptr<FString> m_name;
    uint16_t m_clipDepth;
};

class FCTRemoveObject2 : public FCT {
public:
    explicit FCTRemoveObject2(uint16_t depth) : m_depth(depth) {}
    void WriteToSWFStream(FSWFStream* stream) override;

private:
    uint16_t m_depth;
};
