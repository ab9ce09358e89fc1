// Shapes: fill and line styles, shape records and the DefineShape tags.
// A shape owns its bounds, styles and records; a style owns its matrix.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/flashsdk/FObj.h"
#include "platform/flashsdk/FPrimitives.h"

class FFillStyle {
public:
    virtual ~FFillStyle() = default;
    virtual void WriteToSWFStream(FSWFStream* stream, bool withAlpha) = 0;
};

class FFillStyleSolid : public FFillStyle {
public:
    explicit FFillStyleSolid(FColor* color) : m_color(color ? *color : FColor(0, 0, 0)) {}
    void WriteToSWFStream(FSWFStream* stream, bool withAlpha) override;

private:
    FColor m_color;
};

// A bitmap fill of a bitmap character. `kind` 0 is clipped (fill type 0x41),
// 1 repeating (0x40), 2 clipped without smoothing (0x43), 3 repeating without
// smoothing (0x42). The matrix maps bitmap pixels to twips; the style takes it over.
class FFillStyleBitmap : public FFillStyle {
public:
    FFillStyleBitmap(int kind, uint16_t bitmapID, FMatrix* matrix);
    void WriteToSWFStream(FSWFStream* stream, bool withAlpha) override;

private:
    uint8_t m_type;
    uint16_t m_bitmapID;
    std::unique_ptr<FMatrix> m_matrix;
};

class FLineStyle {
public:
    FLineStyle(uint16_t width, FColor* color) : m_width(width), m_color(color ? *color : FColor(0, 0, 0)) {}
    void WriteToSWFStream(FSWFStream* stream, bool withAlpha);

private:
    uint16_t m_width; // twips
    FColor m_color;
};

// FILLSTYLEARRAY and LINESTYLEARRAY, as a shape or a style-change record with
// new styles holds them. IndexBits: the bits a 1-based index into the array needs.
struct FFillStyleArray {
    std::vector<std::unique_ptr<FFillStyle>> styles;
    unsigned IndexBits() const;
    void WriteToSWFStream(FSWFStream* stream, bool withAlpha);
};

struct FLineStyleArray {
    std::vector<std::unique_ptr<FLineStyle>> styles;
    unsigned IndexBits() const;
    void WriteToSWFStream(FSWFStream* stream, bool withAlpha);
};

// The shape-record writer's state: style index widths and the colour form.
struct FShapeContext {
    unsigned fillBits;
    unsigned lineBits;
    bool withAlpha;
};

class FShapeRec {
public:
    virtual ~FShapeRec() = default;
    virtual void WriteToSWFStream(FSWFStream* stream, FShapeContext& context) = 0;
};

// STYLECHANGERECORD. The flags say which of the move, fill 0, fill 1 and line
// fields are present; with newStyles the record carries new style arrays
// (taken over; a null one is written empty), which the following records index.
class FShapeRecChange : public FShapeRec {
public:
    FShapeRecChange(int newStyles, int lineStyle, int fillStyle1, int fillStyle0, int moveTo, int32_t moveX,
                    int32_t moveY, uint32_t fill0, uint32_t fill1, uint32_t line, FFillStyleArray* fills,
                    FLineStyleArray* lines);
    void WriteToSWFStream(FSWFStream* stream, FShapeContext& context) override;

private:
    bool m_newStyles, m_lineStyle, m_fillStyle1, m_fillStyle0, m_moveTo;
    int32_t m_moveX, m_moveY;
    uint32_t m_fill0, m_fill1, m_line;
    std::unique_ptr<FFillStyleArray> m_fills;
    std::unique_ptr<FLineStyleArray> m_lines;
};

// STRAIGHTEDGERECORD from the current point by (dx, dy) twips. An edge longer
// than a record can hold (17-bit deltas) is written as several in a row.
class FShapeRecEdgeStraight : public FShapeRec {
public:
    FShapeRecEdgeStraight(int32_t dx, int32_t dy) : m_dx(dx), m_dy(dy) {}
    void WriteToSWFStream(FSWFStream* stream, FShapeContext& context) override;

private:
    int32_t m_dx, m_dy;
};

// CURVEDEDGERECORD: control point and anchor, each relative to the one before.
// Deltas are held within the record's 17-bit range.
class FShapeRecEdgeCurved : public FShapeRec {
public:
    FShapeRecEdgeCurved(int32_t controlDX, int32_t controlDY, int32_t anchorDX, int32_t anchorDY)
        : m_cdx(controlDX), m_cdy(controlDY), m_adx(anchorDX), m_ady(anchorDY) {}
    void WriteToSWFStream(FSWFStream* stream, FShapeContext& context) override;

private:
    int32_t m_cdx, m_cdy, m_adx, m_ady;
};

// ENDSHAPERECORD.
class FShapeRecEnd : public FShapeRec {
public:
    void WriteToSWFStream(FSWFStream* stream, FShapeContext& context) override;
};

// DefineShape (tag 2), DefineShape2 (22) or DefineShape3 (32, colours with
// alpha). The shape takes its character ID from `movie` when made and takes
// the bounds over.
class FDTDefineShapeBase : public FDT {
public:
    // The 1-based index of the style, which the shape takes over.
    uint32_t AddFillStyle(FFillStyle* style);
    uint32_t AddLineStyle(FLineStyle* style);
    // Ends the style arrays. The records' index widths follow the arrays' sizes
    // when the shape is written, so nothing more is needed here.
    void FinishStyleArrays() {}
    void AddShapeRec(FShapeRec* record);
    uint16_t ID() override { return m_id; }
    void WriteToSWFStream(FSWFStream* stream) override;

protected:
    FDTDefineShapeBase(uint16_t code, FObjCollection* movie, FRect* bounds);

private:
    uint16_t m_code;
    uint16_t m_id;
    std::unique_ptr<FRect> m_bounds;
    FFillStyleArray m_fills;
    FLineStyleArray m_lines;
    std::vector<std::unique_ptr<FShapeRec>> m_records;
};

class FDTDefineShape : public FDTDefineShapeBase {
public:
    FDTDefineShape(FObjCollection* movie, FRect* bounds) : FDTDefineShapeBase(kSWFTagDefineShape, movie, bounds) {}
};

class FDTDefineShape2 : public FDTDefineShapeBase {
public:
    FDTDefineShape2(FObjCollection* movie, FRect* bounds) : FDTDefineShapeBase(kSWFTagDefineShape2, movie, bounds) {}
};

class FDTDefineShape3 : public FDTDefineShapeBase {
public:
    FDTDefineShape3(FObjCollection* movie, FRect* bounds) : FDTDefineShapeBase(kSWFTagDefineShape3, movie, bounds) {}
};
