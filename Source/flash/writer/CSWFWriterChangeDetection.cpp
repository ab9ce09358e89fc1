// Change detection: the box around what differs from the previous frame and
// the patches it is cut into.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "flash/writer/CSWFWriter.h"

namespace {

constexpr int32_t kNoChange = 0x7FFFFFFF;
constexpr int kSplitSize = 97; // a box this wide or high is cut into quadrants
constexpr int kMinSplitSide = 5;

} // namespace

int CSWFWriter::FindRectangleOfChange(_RECT* search, _RECT* result)
{
    if (m_prevFrame.empty() || !m_pCurrFrameBits) {
        ShowError("Invalid pointer encountered while finding change rectangle");
        *result = *search;
        return 1;
    }
    const int width = int(m_nFrameWidth), height = int(m_nFrameHeight);
    const size_t rowBytes = size_t(std::abs(m_nRowStep));
    const int bitCount = m_pBitmapHeader->biBitCount;
    const size_t bytesPerPixel = width > 0 ? rowBytes / size_t(width) : 0;
    _RECT area{std::max(search->left, 0), std::max(search->top, 0), std::min(search->right, width),
               std::min(search->bottom, height)};
    _RECT found{kNoChange, kNoChange, 0, 0};
    if (area.right <= area.left || area.bottom <= area.top) {
        *result = found;
        return 0;
    }
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) {
        // A depth the comparison does not know: every pixel counts as changed.
        *result = area;
        return 1;
    }
    // A pixel differs when any of its bytes does (at 32 bits the alpha byte too).
    const size_t pixelBytes = size_t(bitCount / 8);
    const size_t span = size_t(area.right - area.left) * bytesPerPixel;
    for (int y = area.top; y < area.bottom; ++y) {
        // Picture row y is memory row height - 1 - y: the frame is bottom-up.
        size_t offset = size_t(height - 1 - y) * rowBytes + size_t(area.left) * bytesPerPixel;
        const unsigned char* current = m_pCurrFrameBits + offset;
        const unsigned char* previous = m_prevFrame.data() + offset;
        if (std::memcmp(current, previous, span) == 0)
            continue;
        int first = area.left, last = area.right - 1;
        while (std::memcmp(current + size_t(first - area.left) * bytesPerPixel,
                           previous + size_t(first - area.left) * bytesPerPixel, pixelBytes) == 0)
            ++first;
        while (std::memcmp(current + size_t(last - area.left) * bytesPerPixel,
                           previous + size_t(last - area.left) * bytesPerPixel, pixelBytes) == 0)
            --last;
        found.left = std::min(found.left, first);
        found.right = std::max(found.right, last + 1);
        found.top = std::min(found.top, y);
        found.bottom = std::max(found.bottom, y + 1);
    }
    *result = found;
    return found.top != kNoChange ? 1 : 0;
}

int CSWFWriter::FindRectanglesOfChange()
{
    _RECT whole{0, 0, int32_t(m_nFrameWidth), int32_t(m_nFrameHeight)};
    _RECT box;
    if (!FindRectangleOfChange(&whole, &box)) {
        m_nPatchCount = 0;
        return 0;
    }
    m_changeBox = CRect(box.left, box.top, box.right, box.bottom);
    m_patches[0] = m_changeBox;
    m_nPatchCount = 1;
    const int w = box.right - box.left, h = box.bottom - box.top;
    if ((w < kSplitSize && h < kSplitSize) || w < kMinSplitSide || h < kMinSplitSide)
        return 1;
    const int mx = (box.left + box.right) / 2, my = (box.top + box.bottom) / 2;
    const _RECT quadrants[4] = {{box.left, box.top, mx, my},
                                {mx, box.top, box.right, my},
                                {box.left, my, mx, box.bottom},
                                {mx, my, box.right, box.bottom}};
    int kept = 0;
    for (_RECT quadrant : quadrants) {
        if (FindRectangleOfChange(&quadrant, &quadrant))
            m_patches[kept++] = CRect(quadrant.left, quadrant.top, quadrant.right, quadrant.bottom);
    }
    m_nPatchCount = kept;
    return 1;
}

int CSWFWriter::ProcessFrameZero()
{
    if (!m_pCurrFrameBits) {
        ShowError("m_pCurrFrameBits is NULL while trying to encode first frame.");
        return 0;
    }
    int converted = CSWFHelper::ConvertToSwfBitmap(m_pCurrFrameBits, m_pBitmapHeader, &m_slots[0]);
    m_changeBox = CRect(0, 0, int(m_nFrameWidth), int(m_nFrameHeight));
    m_patches[0] = m_changeBox;
    return converted;
}

bool CSWFWriter::ProcessNonZeroFrame()
{
    if (!m_pCurrFrameBits) {
        ShowError("m_pCurrFrameBits is NULL while trying to encode frame.");
        return false;
    }
    if (m_prevFrame.empty()) {
        ShowError("m_pPrevFrameBits is NULL while trying to encode frame.");
        return false;
    }
    if (!FindRectanglesOfChange())
        return false;
    if (m_changeBox.right == m_changeBox.left && m_changeBox.bottom == m_changeBox.top)
        return false;
    if (m_nPatchCount == 0)
        return false;
    return CreateSWFBitmap() != 0;
}
