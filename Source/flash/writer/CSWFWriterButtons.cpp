// Button helpers: rectangles and circles with a bitmap or solid fill, and a
// four-state button placed above the recording. Coordinates are twips.
#include <memory>

#include "flash/swf/SWFActions.h"
#include "flash/writer/CSWFWriter.h"
#include "platform/flashsdk/FDTDefineButton2.h"
#include "platform/flashsdk/FPlaceObject.h"
#include "platform/flashsdk/FShape.h"

namespace {

constexpr int kFlavourDefineShape = 16;
constexpr int32_t kScale20 = 20 << 16; // 16.16
constexpr uint16_t kLineWidth = 20;
constexpr int32_t kBoundsMargin = 10;

// The shape of a button part: its bounds (the rectangle with a margin), its
// fill and its line style; the caller adds the records.
FDTDefineShapeBase* makeShape(FObjCollection* list, FColor* fill, FColor* line, long xmin, long xmax, long ymin,
                              long ymax, unsigned short bitmapId, int fillKind, int flavour, uint32_t* fillIndex,
                              uint32_t* lineIndex)
{
    auto* bounds = new FRect(int32_t(xmin - kBoundsMargin), int32_t(ymin - kBoundsMargin),
                             int32_t(xmax + kBoundsMargin), int32_t(ymax + kBoundsMargin));
    FDTDefineShapeBase* shape = flavour == kFlavourDefineShape ? static_cast<FDTDefineShapeBase*>(new FDTDefineShape(list, bounds))
                                                              : new FDTDefineShape3(list, bounds);
    FFillStyle* style = bitmapId
        ? static_cast<FFillStyle*>(new FFillStyleBitmap(
              fillKind, bitmapId, new FMatrix(1, kScale20, kScale20, 0, 0, 0, int32_t(xmin), int32_t(ymin))))
        : new FFillStyleSolid(fill);
    *fillIndex = shape->AddFillStyle(style);
    *lineIndex = shape->AddLineStyle(new FLineStyle(kLineWidth, line));
    shape->FinishStyleArrays();
    return shape;
}

} // namespace

uint16_t CSWFWriter::AddRectangle(FObjCollection* list, FColor* fill, FColor* line, long xmin, long xmax, long ymin,
                                  long ymax, unsigned short bitmapId, int fillKind, int flavour)
{
    uint32_t fillIndex = 0, lineIndex = 0;
    FDTDefineShapeBase* shape =
        makeShape(list, fill, line, xmin, xmax, ymin, ymax, bitmapId, fillKind, flavour, &fillIndex, &lineIndex);
    shape->AddShapeRec(new FShapeRecChange(0, 1, 1, 0, 1, int32_t(xmax), int32_t(ymin), 0, fillIndex, lineIndex,
                                           nullptr, nullptr));
    shape->AddShapeRec(new FShapeRecEdgeStraight(0, int32_t(ymax - ymin)));
    shape->AddShapeRec(new FShapeRecEdgeStraight(int32_t(xmin - xmax), 0));
    shape->AddShapeRec(new FShapeRecEdgeStraight(0, int32_t(ymin - ymax)));
    shape->AddShapeRec(new FShapeRecEdgeStraight(int32_t(xmax - xmin), 0));
    shape->AddShapeRec(new FShapeRecEnd());
    uint16_t id = shape->ID();
    list->AddFObj(shape);
    return id;
}

uint16_t CSWFWriter::AddCircle(FObjCollection* list, FColor* fill, FColor* line, long xmin, long xmax, long ymin,
                               long ymax, unsigned short bitmapId, int flavour)
{
    uint32_t fillIndex = 0, lineIndex = 0;
    FDTDefineShapeBase* shape =
        makeShape(list, fill, line, xmin, xmax, ymin, ymax, bitmapId, 0, flavour, &fillIndex, &lineIndex);
    const double w = double(xmax - xmin), h = double(ymax - ymin);
    auto t = [](double v) { return int32_t(v); }; // toward zero, to whole twips
    shape->AddShapeRec(new FShapeRecChange(0, 1, 1, 0, 1, t(double(xmin) + 0.8535 * w), t(double(ymin) + 0.8535 * h),
                                           0, fillIndex, lineIndex, nullptr, nullptr));
    const double curves[8][4] = {
        {-0.1465 * w, 0.1465 * h, -0.207 * w, 0},  {-0.207 * w, 0, -0.1465 * w, -0.1465 * h},
        {-0.1465 * w, -0.1465 * h, 0, -0.207 * h}, {0, -0.207 * h, 0.1465 * w, -0.1465 * h},
        {0.1465 * w, -0.1465 * h, 0.207 * w, 0},   {0.207 * w, 0, 0.1465 * w, 0.1465 * h},
        {0.1465 * w, 0.1465 * h, 0, 0.207 * h},    {0, 0.207 * h, -0.1465 * w, 0.1465 * h},
    };
    for (auto const& c : curves)
        shape->AddShapeRec(new FShapeRecEdgeCurved(t(c[0]), t(c[1]), t(c[2]), t(c[3])));
    shape->AddShapeRec(new FShapeRecEnd());
    uint16_t id = shape->ID();
    list->AddFObj(shape);
    return id;
}

void CSWFWriter::AddButton(FObjCollection* list, int depth, _RECT* rect, int kind, unsigned short upBitmap,
                           unsigned short downBitmap, unsigned short overBitmap, int flavour, tagSWF_BTN_SHAPE shape,
                           FColor* line, int frame)
{
    if (!list || !rect)
        return;
    const long xmin = long(rect->left) * 20, xmax = long(rect->right) * 20;
    const long ymin = long(rect->top) * 20, ymax = long(rect->bottom) * 20;
    FColor black(0, 0, 0);
    uint16_t up, over, down, hit;
    if (shape != SWF_BTN_RECTANGLE) {
        up = AddCircle(list, &black, line, xmin, xmax, ymin, ymax, upBitmap, flavour);
        over = AddCircle(list, &black, line, xmin, xmax, ymin, ymax, overBitmap, flavour);
        down = AddCircle(list, &black, line, xmin, xmax, ymin, ymax, downBitmap, flavour);
        hit = AddCircle(list, &black, line, xmin, xmax, ymin, ymax, 0, flavour);
    } else {
        // The over state shows the up bitmap.
        up = AddRectangle(list, &black, line, xmin, xmax, ymin, ymax, upBitmap, 0, flavour);
        over = AddRectangle(list, &black, line, xmin, xmax, ymin, ymax, upBitmap, 0, flavour);
        down = AddRectangle(list, &black, line, xmin, xmax, ymin, ymax, downBitmap, 0, flavour);
        hit = AddRectangle(list, &black, line, xmin, xmax, ymin, ymax, 0, 0, flavour);
    }

    auto* button = new FDTDefineButton2(list, 0);
    button->AddButtonRecord(new FButtonRecord2(0, 0, 0, 1, up, 1, new FMatrix(), new FCXFormWithAlpha()));
    button->AddButtonRecord(new FButtonRecord2(0, 0, 1, 0, over, 1, new FMatrix(), new FCXFormWithAlpha()));
    button->AddButtonRecord(new FButtonRecord2(0, 1, 0, 0, down, 1, new FMatrix(), new FCXFormWithAlpha()));
    button->AddButtonRecord(new FButtonRecord2(1, 0, 0, 0, hit, 1, new FMatrix(), new FCXFormWithAlpha()));

    auto* condition = new FActionCondition(kButtonOverDownToOverUp);
    switch (kind) {
    case 6: // unless in a quiz, play
        condition->AddAction(new FActionPush(new FString("bInQuiz")));
        condition->AddAction(new FActionGetVariable());
        condition->AddAction(new FActionNot());
        condition->AddAction(new FMyActionIf(new FActionPlay(), nullptr));
        break;
    case 129: // leave the quiz: remove its clip and go to the frame
        condition->AddAction(new FActionPush(new FString("bInQuiz")));
        condition->AddAction(FActionPush::Integer(0));
        condition->AddAction(new FActionSetVariable());
        condition->AddAction(FActionPush::Integer(0));
        condition->AddAction(new FActionPush(new FString("hxMovie_mc")));
        condition->AddAction(new FActionGetVariable());
        condition->AddAction(new FActionPush(new FString("removeMovieClip")));
        condition->AddAction(new FActionCallMethod());
        condition->AddAction(new FActionPop());
        condition->AddAction(new FActionGotoFrame(uint16_t(frame)));
        condition->AddAction(new FActionStop());
        break;
    case 7:
        condition->AddAction(new FActionStop());
        break;
    default:
        break;
    }
    button->AddActionCondition(condition);
    uint16_t buttonID = button->ID();
    list->AddFObj(button);
    auto* placement = new FCTPlaceObject2(0, 1, 1, 0, uint16_t(depth), buttonID, new FMatrix(), nullptr, 0, nullptr, 0);
    list->AddFObj(placement);
    m_buttonPlacements.push_back(placement);
}
