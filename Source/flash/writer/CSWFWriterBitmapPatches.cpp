// Bitmap patches: the changed parts of a frame as lossless bitmaps (a bitmap
// shown before is reused by its MD5 fingerprint), drawn by one shape above
// everything so far; placements the new patches hide entirely are removed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "flash/writer/CSWFWriter.h"
#include "platform/flashsdk/FDTDefineBitsLossless.h"
#include "platform/flashsdk/FPlaceObject.h"
#include "platform/flashsdk/FShape.h"
#include "platform/md5/MD5.h"

namespace {

constexpr int32_t kTwips = 20;
constexpr int32_t kOnePixelPerPixel = 20 << 16; // 16.16 scale: one bitmap pixel covers one screen pixel

size_t paddedRow(uint32_t width, int bitCount)
{
    return (size_t(bitCount / 8) * width + 3) & ~size_t(3);
}

} // namespace

CSWFWriter::RemoveBitmapInfo::~RemoveBitmapInfo()
{
    if (region)
        CFRelease(region);
}

void CSWFWriter::makeEven(CRect* rect)
{
    const int32_t width = int32_t(m_nFrameWidth), height = int32_t(m_nFrameHeight);
    // A 16-bit patch of odd width would leave its rows off the 4-byte grid the
    // bitmap needs; where neither side may grow as usual, the right edge takes
    // the frame's last column.
    if ((rect->right - rect->left) % 2 != 0) {
        if (rect->right < width - 1)
            ++rect->right;
        else if (rect->left > 0)
            --rect->left;
        else if (rect->right < width)
            ++rect->right;
    }
    if ((rect->bottom - rect->top) % 2 != 0) {
        if (rect->bottom < height - 1)
            ++rect->bottom;
        else if (rect->top > 0)
            --rect->top;
        else if (rect->bottom < height)
            ++rect->bottom;
    }
}

int CSWFWriter::convertPatch(CRect const& patch, SwfBitmap* slot)
{
    unsigned char* copy = nullptr;
    int size = CopyBitmapSection(m_pCurrFrameBits, &copy, m_pBitmapHeader, patch, 1);
    tagBITMAPINFOHEADER header = *m_pBitmapHeader;
    header.biWidth = patch.right - patch.left;
    header.biHeight = patch.bottom - patch.top;
    header.biSizeImage = uint32_t(size);
    return CSWFHelper::ConvertToSwfBitmap(copy, &header, slot);
}

int CSWFWriter::CreateSWFBitmap()
{
    if (m_nPatchCount > 1) {
        for (int i = 0; i < m_nPatchCount; ++i) {
            CRect& patch = m_patches[i];
            patch.left = std::clamp<int32_t>(patch.left, 0, int32_t(m_nFrameWidth));
            patch.right = std::clamp<int32_t>(patch.right, 0, int32_t(m_nFrameWidth));
            patch.top = std::clamp<int32_t>(patch.top, 0, int32_t(m_nFrameHeight));
            patch.bottom = std::clamp<int32_t>(patch.bottom, 0, int32_t(m_nFrameHeight));
            if (!CreateOptimizedSwfBitmap(&patch, &m_slots[i], m_nBitsPerPixel))
                return 0;
        }
        return 1;
    }
    if (m_nBitsPerPixel == 16)
        makeEven(&m_changeBox);
    m_patches[0] = m_changeBox;
    if (!m_pCurrFrameBits) {
        ShowError("m_pCurrFrameBits is NULL while trying to create SWF bitmap");
        return 0;
    }
    return convertPatch(m_changeBox, &m_slots[0]);
}

int CSWFWriter::CreateOptimizedSwfBitmap(CRect* patch, SwfBitmap* slot, int bitsPerPixel)
{
    if (patch->right == patch->left || patch->bottom == patch->top) {
        patch->SetEmpty();
        return 1;
    }
    if (bitsPerPixel == 16)
        makeEven(patch);
    return convertPatch(*patch, slot);
}

int CSWFWriter::CopyBitmapSection(unsigned char* source, unsigned char** destination, tagBITMAPINFOHEADER* header,
                                  CRect rect, int allocate)
{
    const size_t rowLength = size_t(std::abs(m_nRowStep));
    const size_t bytesPerPixel = size_t(header->biBitCount / 8);
    const size_t height = size_t(std::abs(header->biHeight));
    const size_t rows = size_t(rect.bottom - rect.top);
    const size_t span = bytesPerPixel * size_t(rect.right - rect.left);
    // The rectangle's bottom row, the first of its rows in the bottom-up frame.
    const size_t first = (height - size_t(rect.bottom)) * rowLength + size_t(rect.left) * bytesPerPixel;
    if (allocate) {
        m_section.resize(rows * span);
        *destination = m_section.data();
        if (span == rowLength) {
            std::memcpy(m_section.data(), source + first, m_section.size());
        } else {
            for (size_t row = 0; row < rows; ++row)
                std::memcpy(m_section.data() + row * span, source + first + row * rowLength, span);
        }
        return int(m_section.size());
    }
    if (rows > 0 && span > 0)
        std::memcpy(*destination + first, source + first, (rows - 1) * rowLength + span);
    return 0;
}

int CSWFHelper::ConvertToSwfBitmap(unsigned char* pixels, tagBITMAPINFOHEADER* header, SwfBitmap* slot)
{
    slot->width = uint32_t(header->biWidth);
    slot->height = uint32_t(std::abs(header->biHeight));
    slot->bitCount = header->biBitCount;
    slot->colourCount = header->biClrUsed;
    slot->colourTable = nullptr;
    if (!slot->pixels || !pixels)
        return 0;
    const size_t rowBytes = size_t(slot->bitCount / 8) * slot->width;
    const size_t padded = paddedRow(slot->width, slot->bitCount);
    if (padded * slot->height > slot->capacity)
        return 0;
    const bool bottomUp = header->biHeight > 0;
    for (size_t row = 0; row < slot->height; ++row) {
        const unsigned char* from = pixels + (bottomUp ? slot->height - 1 - row : row) * padded;
        unsigned char* to = slot->pixels + row * padded;
        std::memcpy(to, from, rowBytes);
        std::memset(to + rowBytes, 0, padded - rowBytes);
    }
    slot->dataSize = uint32_t(padded * slot->height);
    return 1;
}

void CSWFHelper::SwapBitsInBitmap(SwfBitmap* slot)
{
    const size_t bytesPerPixel = size_t(slot->bitCount / 8);
    const size_t padded = paddedRow(slot->width, slot->bitCount);
    for (size_t row = 0; row < slot->height; ++row) {
        unsigned char* p = slot->pixels + row * padded;
        for (size_t x = 0; x < slot->width; ++x, p += bytesPerPixel) {
            if (bytesPerPixel == 4) {
                unsigned char b = p[0], g = p[1], r = p[2];
                p[0] = 0xFF;
                p[1] = r;
                p[2] = g;
                p[3] = b;
            } else if (bytesPerPixel == 2) {
                std::swap(p[0], p[1]);
            }
        }
    }
}

bool CSWFWriter::haveIDsForPatches()
{
    if (m_bIDsExhausted)
        return false;
    uint32_t needed = 1; // the shape
    for (int i = 0; i < m_nPatchCount; ++i)
        needed += m_patches[i].IsRectEmpty() ? 0 : 1;
    if (m_pTagList->IDsLeft() >= needed)
        return true;
    m_bIDsExhausted = true;
    // The picture stops changing from here on; the sound goes on.
    std::printf("%%swfIdsExhausted\n");
    std::fflush(stdout);
    return false;
}

void CSWFWriter::AddBitmapObjectsToSwf()
{
    FObjCollection* list = m_pTagList.get();
    const int format = m_nBitsPerPixel == 16 ? 4 : 5;
    // The bounds hold every patch: a 16-bit patch made even may reach one
    // pixel past the change box.
    CRect bounds = m_changeBox;
    for (int i = 0; i < m_nPatchCount; ++i) {
        CRect const& p = m_patches[i];
        if (p.IsRectEmpty())
            continue;
        bounds = CRect(std::min(bounds.left, p.left), std::min(bounds.top, p.top), std::max(bounds.right, p.right),
                       std::max(bounds.bottom, p.bottom));
    }
    auto* shape = new FDTDefineShape3(
        list, new FRect(bounds.left * kTwips, bounds.top * kTwips, bounds.right * kTwips, bounds.bottom * kTwips));
    uint32_t fills[4] = {};
    for (int i = 0; i < m_nPatchCount; ++i) {
        if (m_patches[i].IsRectEmpty())
            continue;
        SwfBitmap& slot = m_slots[i];
        uint8_t digest[16];
        MD5_CTX context;
        MD5_Init(&context);
        MD5_Update(&context, slot.pixels, slot.dataSize);
        MD5_Final(digest, &context);
        std::string key(reinterpret_cast<const char*>(digest), sizeof digest);
        key.append(reinterpret_cast<const char*>(&slot.width), sizeof slot.width);
        key.append(reinterpret_cast<const char*>(&slot.height), sizeof slot.height);
        auto known = m_bitmapIndex.find(key);
        uint16_t bitmapID = known == m_bitmapIndex.end() ? 0 : known->second;
        if (bitmapID == 0) {
            CSWFHelper::SwapBitsInBitmap(&slot);
            FDTDefineBitsLosslessBase* bitmap;
            if (m_nBitsPerPixel == 16)
                bitmap = new FDTDefineBitsLossless(list, format, uint16_t(slot.width), uint16_t(slot.height),
                                                   int(slot.colourCount), slot.colourTable, slot.pixels);
            else
                bitmap = new FDTDefineBitsLossless2(list, format, uint16_t(slot.width), uint16_t(slot.height),
                                                    int(slot.colourCount), slot.colourTable, slot.pixels);
            list->AddFObj(bitmap);
            bitmapID = bitmap->ID();
            auto info = std::make_unique<BitmapInfo>();
            info->id = bitmapID;
            info->width = slot.width;
            info->height = slot.height;
            std::memcpy(info->digest, digest, sizeof digest);
            m_bitmaps.push_back(std::move(info));
            m_bitmapIndex.emplace(std::move(key), bitmapID);
        }
        fills[i] = shape->AddFillStyle(new FFillStyleBitmap(
            0, bitmapID,
            new FMatrix(1, kOnePixelPerPixel, kOnePixelPerPixel, 0, 0, 0, m_patches[i].left * kTwips,
                        m_patches[i].top * kTwips)));
    }
    shape->FinishStyleArrays();
    for (int i = 0; i < m_nPatchCount; ++i) {
        CRect const& p = m_patches[i];
        if (p.IsRectEmpty())
            continue;
        const int32_t w = int32_t(m_slots[i].width) * kTwips, h = int32_t(m_slots[i].height) * kTwips;
        shape->AddShapeRec(
            new FShapeRecChange(0, 0, 1, 0, 1, p.right * kTwips, p.bottom * kTwips, 0, fills[i], 0, nullptr, nullptr));
        shape->AddShapeRec(new FShapeRecEdgeStraight(-w, 0));
        shape->AddShapeRec(new FShapeRecEdgeStraight(0, -h));
        shape->AddShapeRec(new FShapeRecEdgeStraight(w, 0));
        shape->AddShapeRec(new FShapeRecEdgeStraight(0, h));
    }
    shape->AddShapeRec(new FShapeRecEnd());
    const uint16_t shapeID = shape->ID();
    list->AddFObj(shape);
    list->AddFObj(new FCTPlaceObject2(0, 0, 1, 0, uint16_t(m_nNextDepth), shapeID, new FMatrix(), nullptr, 0, nullptr,
                                      0));
}

void CSWFWriter::AddBitmapToSwf()
{
    AddBitmapObjectsToSwf();

    CGRect nothing = CGRectMake(0, 0, 0, 0);
    HIShapeRef covered = HIShapeCreateWithRect(&nothing);
    for (int i = 0; i < m_nPatchCount; ++i) {
        CRect const& p = m_patches[i];
        if (p.IsRectEmpty())
            continue;
        CGRect r = CGRectMake(CGFloat(p.left), CGFloat(p.top), CGFloat(p.right - p.left), CGFloat(p.bottom - p.top));
        HIShapeRef patch = HIShapeCreateWithRect(&r);
        HIShapeRef both = HIShapeCreateUnion(covered, patch);
        CFRelease(patch);
        CFRelease(covered);
        covered = both;
    }
    HIShapeRef region = HIShapeCreateCopy(covered);
    CFRelease(covered);

    for (auto it = m_placements.begin(); it != m_placements.end();) {
        HIShapeRef left = HIShapeCreateDifference((*it)->region, region);
        if (!HIShapeIsEmpty(left)) {
            CFRelease((*it)->region);
            (*it)->region = left;
            ++it;
        } else {
            CFRelease(left);
            m_pTagList->AddFObj(new FCTRemoveObject2(uint16_t((*it)->depth)));
            it = m_placements.erase(it);
        }
    }
    m_placements.push_back(std::make_unique<RemoveBitmapInfo>(m_nNextDepth, region));
    ++m_nNextDepth;
}
