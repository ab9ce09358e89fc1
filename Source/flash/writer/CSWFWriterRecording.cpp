// Recording: the writer's life, frames and the configuration calls.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "flash/swf/SWFTags.h"
#include "flash/writer/CSWFWriter.h"
#include "platform/flashsdk/FActions.h"
#include "platform/posix/SharedFolderFile.h"

namespace {

constexpr int kFirstCharacterID = 1500; // the recorded movie's own IDs start above it
constexpr int kMaxBitmapSide = 0xFFFF;  // bitmap tags hold 16-bit sizes

size_t paddedRowBytes(long width, int bitCount)
{
    return size_t((int64_t(bitCount) * width + 31) / 32 * 4);
}

} // namespace

CSWFWriter::CSWFWriter()
{
    m_soundFormat = tWAVEFORMATEX{1, 1, 22050, 44100, 2, 16, 0};
    m_pSoundFormat = &m_soundFormat;
    m_config.m_nAudioCompression = 1;
    m_config.m_nAudioFormatIndex = 1;
}

CSWFWriter::~CSWFWriter()
{
    CloseFile(false);
    ClearConfig();
}

int CSWFWriter::SetOutputFilename(CString const& path)
{
    m_strOutputFileName = path;
    m_strTempFileName = path;
    // No output name is no temporary name either (not "VidOnly.swf" in the
    // current folder): OpenFile then answers 123.
    if (!path.IsEmpty()) {
        CFStringRef suffix = CFSTR("VidOnly.swf");
        m_strTempFileName += suffix;
    }
    return 1;
}

void CSWFWriter::SetAllowResizing(bool allow)
{
    m_config.m_bAllowResizing = allow;
}

void CSWFWriter::resetMovieState()
{
    m_bitmaps.clear();
    m_bitmapIndex.clear();
    m_placements.clear();
    m_buttonPlacements.clear();
    m_nNextDepth = 1;
    m_nFrameCount = 0;
    m_bFrameZeroInfoWritten = false;
    m_bSoundHeadWritten = false;
    m_bIDsExhausted = false;
    m_bFormatRefused = false;
    m_nRowStep = 0;
    m_nPatchCount = 0;
    freeFrameBuffers();
}

int CSWFWriter::OpenFile()
{
    if (isOpen())
        return 0;
    if (m_strTempFileName.IsEmpty())
        return 123;
    std::string path = m_strTempFileName.GetUTF8();
    int fd = platform::posix::openFile(path, O_WRONLY | O_CREAT | O_TRUNC);
    FILE* file = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!file) {
        int error = errno;
        if (fd >= 0)
            ::close(fd);
        // Without the temporary movie nothing could be written at the end: say
        // so now and collect nothing.
        std::printf("CSWFWriter: cannot open the temporary movie %s: %s\n", path.c_str(), std::strerror(error));
        std::fflush(stdout);
        return E_FAIL;
    }
    m_pTempFile = file;
    resetMovieState();
    // Sound may come before the first frame: its blocks take the movie's code size too.
    SetUpAudioVars();
    m_pTagList = std::make_unique<FObjCollection>();
    while (m_pTagList->Increment() < kFirstCharacterID) {
    }
    return 0;
}

int CSWFWriter::ReceiveVideoFrame(unsigned char* bits, int width, int height, int bytesPerPixel, int imageBytes,
                                  int, CGRect*, int)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_bitmapHeader = tagBITMAPINFOHEADER{};
    m_bitmapHeader.biSize = 40;
    m_bitmapHeader.biWidth = width;
    m_bitmapHeader.biHeight = height;
    m_bitmapHeader.biPlanes = 1;
    m_bitmapHeader.biBitCount = uint16_t(bytesPerPixel > 0 && bytesPerPixel < 8192 ? bytesPerPixel * 8 : 0);
    m_bitmapHeader.biSizeImage = uint32_t(imageBytes > 0 ? imageBytes : 0);
    return receiveFrameLocked(bits);
}

int CSWFWriter::ReceiveVideoFrame(unsigned char* bits)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return receiveFrameLocked(bits);
}

bool CSWFWriter::acceptFrame()
{
    tagBITMAPINFOHEADER const& h = m_bitmapHeader;
    const char* refusal = nullptr;
    const int bitCount = h.biBitCount;
    if (h.biWidth <= 0 || h.biHeight <= 0 || h.biWidth > kMaxBitmapSide || h.biHeight > kMaxBitmapSide)
        refusal = "Frame refused: its size must be 1 to 65535 pixels each way, bottom row first";
    else if (h.biPlanes != 1 || h.biCompression != 0 || !(bitCount == 32 || (bitCount == 16 && h.biWidth % 2 == 0)))
        refusal = "Frame refused: only 32 bits per pixel, or 16 with an even width, can be encoded";
    else if (h.biSizeImage / uint32_t(h.biHeight) != paddedRowBytes(h.biWidth, bitCount))
        refusal = "Frame refused: its image size does not match its rows";
    else if (m_nFrameCount > 0
             && ((unsigned long)h.biWidth != m_nFrameWidth || (unsigned long)h.biHeight != m_nFrameHeight
                 || bitCount != m_nBitsPerPixel))
        refusal = "Frame refused: its size or depth differs from the first frame's";
    if (!refusal)
        return true;
    // Once per movie: a source of the wrong kind sends every frame like that.
    if (!m_bFormatRefused)
        ShowError(refusal);
    m_bFormatRefused = true;
    return false;
}

int CSWFWriter::receiveFrameLocked(unsigned char* bits)
{
    if (!isOpen() || !m_pTagList)
        return E_FAIL;
    if (m_nFrameCount == 0)
        PreProcessFirstAudioSample();
    if (!bits)
        return E_FAIL;
    tagBITMAPINFOHEADER& header = m_bitmapHeader;
    if (header.biSizeImage == 0 && header.biHeight > 0)
        header.biSizeImage = uint32_t(paddedRowBytes(header.biWidth, header.biBitCount) * size_t(header.biHeight));
    if (!acceptFrame())
        return E_FAIL;
    if (m_nRowStep == 0)
        m_nRowStep = -int(header.biSizeImage / uint32_t(header.biHeight));

    // The frame kept from last time becomes the previous frame.
    if (m_prevFrame.empty() && !m_ownedCurrFrame.empty())
        m_prevFrame.swap(m_ownedCurrFrame);
    m_pCurrFrameBits = bits;

    if (m_nFrameCount == 0) {
        m_nFrameWidth = (unsigned long)header.biWidth;
        m_nFrameHeight = (unsigned long)header.biHeight;
        m_nBitsPerPixel = header.biBitCount * header.biPlanes;
        const size_t slotBytes = (size_t(m_nFrameWidth) * 4 + 8) * (size_t(m_nFrameHeight) + 2);
        for (int i = 0; i < 4; ++i) {
            m_slotBuffers[i].assign(slotBytes, 0);
            m_slots[i] = SwfBitmap{};
            m_slots[i].pixels = m_slotBuffers[i].data();
            m_slots[i].capacity = slotBytes;
            m_patches[i].SetEmpty();
        }
        SetUpAudioVars();
        AddFrameZeroInfo();
        if (ProcessFrameZero()) {
            m_ownedCurrFrame.assign(bits, bits + header.biSizeImage);
            m_pCurrFrameBits = m_ownedCurrFrame.data();
            m_nPatchCount = 1;
            if (haveIDsForPatches())
                AddBitmapToSwf();
        }
    } else if (!m_bIDsExhausted && ProcessNonZeroFrame()) {
        unsigned char* previous = m_prevFrame.data();
        CopyBitmapSection(m_pCurrFrameBits, &previous, m_pBitmapHeader, m_changeBox, 0);
        if (haveIDsForPatches())
            AddBitmapToSwf();
    }
    m_pTagList->AddFObj(new FCTShowFrame());
    ++m_nFrameCount;
    // The caller's bits are only borrowed for this call.
    if (m_pCurrFrameBits == bits)
        m_pCurrFrameBits = nullptr;
    return 0;
}

void CSWFWriter::AddDroppedFrames(int n)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!isOpen() || !m_pTagList)
        return;
    for (int i = 0; i < n; ++i)
        m_pTagList->AddFObj(new FCTShowFrame());
}

void CSWFWriter::AddFrameZeroInfo()
{
    AddFrameRateProperty(m_pTagList.get(), m_nFrameRate);
    if (m_pApplicationTag)
        m_pTagList->AddFObj(m_pApplicationTag.release());
    if (!m_config.m_bAllowResizing)
        AddSetScaleMode(m_pTagList.get());
    m_bFrameZeroInfoWritten = true;
}

void CSWFWriter::AddFrameRateProperty(FObjCollection* list, int fps)
{
    auto* action = new FCTDoAction();
    action->AddAction(new MyFActionPushVariable("hxMovieFPS", unsigned(fps)));
    action->AddAction(new FActionSetVariable());
    list->AddFObj(action);
}

void CSWFWriter::AddSetScaleMode(FObjCollection* list)
{
    static const unsigned char kStage[] = {'S', 't', 'a', 'g', 'e'};
    // Two strings in one push: "scaleMode", its end, the string type, "noScale".
    static const unsigned char kScaleMode[] = {'s', 'c', 'a', 'l', 'e', 'M', 'o', 'd', 'e', 0,
                                               0,   'n', 'o', 'S', 'c', 'a', 'l', 'e'};
    auto* action = new FCTDoAction();
    action->AddAction(new MyFActionPushMemory(kStage, sizeof kStage));
    action->AddAction(new FActionGetVariable());
    action->AddAction(new MyFActionPushMemory(kScaleMode, sizeof kScaleMode));
    action->AddAction(new FActionSetMember());
    list->AddFObj(action);
}

void CSWFWriter::freeFrameBuffers()
{
    m_pCurrFrameBits = nullptr;
    std::vector<unsigned char>().swap(m_ownedCurrFrame);
    std::vector<unsigned char>().swap(m_prevFrame);
    std::vector<unsigned char>().swap(m_section);
    for (int i = 0; i < 4; ++i) {
        std::vector<unsigned char>().swap(m_slotBuffers[i]);
        m_slots[i] = SwfBitmap{};
    }
}

int CSWFWriter::ClearConfig()
{
    m_config = CSWFConfig();
    m_strTempFileName.Empty();
    m_buttonPlacements.clear();
    m_pTagList.reset();
    return 0;
}

void CSWFWriter::ShowError(CString message)
{
    CStringA text(message);
    std::printf("ShowError with %s\n", text.GetBuffer());
    text.ReleaseBuffer();
    std::fflush(stdout);
}

CString CSWFWriter::GetSWFWrapperControlFile()
{
    CString path;
    CFURLRef url = CFBundleCopyResourceURL(CFBundleGetMainBundle(), CFSTR("kestrel_player"), CFSTR("swf"), nullptr);
    if (!url)
        return path;
    CFStringRef text = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    if (text) {
        path = text;
        CFRelease(text);
    }
    CFRelease(url);
    return path;
}

int CSWFWriter::SetUseJPEGCompression(int use)
{
    m_nUseJPEG = use;
    return 0;
}

int CSWFWriter::SetJPEGQuality(int quality)
{
    m_nJPEGQuality = quality;
    return 0;
}

int CSWFWriter::SetJPEGThreshold(float threshold)
{
    m_fJPEGThreshold = threshold;
    return 0;
}

int CSWFWriter::SetSourceBitmapInfo(tagBITMAPINFO* info)
{
    if (info)
        m_bitmapHeader = info->bmiHeader;
    return 1;
}

void CSWFWriter::SetApplicationSWFTag(char const* text, int code)
{
    m_pApplicationTag = std::make_unique<FDTCustomTag>(text, code);
}

int CSWFWriter::GetHtmlFileName(CString& name)
{
    name = m_strHtmlFileName;
    return 0;
}

int CSWFWriter::GetMovieDuration(long& duration)
{
    duration = m_nMovieDuration;
    return 0;
}

int CSWFWriter::GetMovieDimensions(unsigned long& width, unsigned long& height)
{
    width = m_nStageWidth;
    height = m_nStageHeight;
    return 0;
}

int CSWFWriter::CreateSWFJPEG()
{
    return 0;
}

int CSWFWriter::AddBitmap()
{
    return 0;
}

int CSWFWriter::AddBitmap(Bitmap&)
{
    return 0;
}

int CSWFWriter::ConvertBitmapToJPEG(Bitmap&, unsigned long, unsigned char** out, int* size)
{
    if (out)
        *out = nullptr;
    if (size)
        *size = 0;
    return 0;
}

_RECT CSWFWriter::AdjustBitmapRegion(_RECT* rect)
{
    return rect ? *rect : _RECT{0, 0, 0, 0};
}
