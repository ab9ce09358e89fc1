// The SWF movie writer: turns screen frames and sound chunks into a Flash
// movie. It keeps the movie in memory as a tag list, writes it at close as
// the recorded movie (the output path with "VidOnly.swf" appended), merges
// that with the player movie into the output path and removes it.
//
// The picture is lossless bitmap patches of what changed since the previous
// frame; the sound is one SWF ADPCM block per movie frame (22050 Hz, 16-bit,
// mono). Frames are Windows-style bottom-up bitmaps (the first memory row is
// the bottom row of the picture), 32 bits per pixel in B, G, R, X order, or
// 16 bits per pixel with an even width.
//
// Threads: ReceiveVideoFrame, AddAudioChunk, AddDroppedFrames and CloseFile
// each hold the writer's lock for their whole run and may come from any
// thread; OpenFile, the setters and the getters run before the recording
// starts or after it ends. The caller's frame bits are only read, and only
// during the call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "flash/windows/CRect.h"
#include "flash/windows/CString.h"
#include "flash/windows/WinResults.h"
#include "flash/writer/CSWFConfig.h"
#include "flash/writer/WindowsMedia.h"
#include "platform/carbon/HIShape.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/flashsdk/FObj.h"
#include "platform/flashsdk/FPrimitives.h"

class FCTPlaceObject2;
class FDTCustomTag;

// One patch ready for a bitmap tag: rows top-down, each padded to 4 bytes.
struct SwfBitmap {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitCount = 0;
    uint32_t colourCount = 0;
    uint32_t dataSize = 0;             // padded row bytes x height
    const void* colourTable = nullptr; // always null here
    unsigned char* pixels = nullptr;   // the slot's buffer (owned by the writer)
    size_t capacity = 0;               // bytes of that buffer
};

enum tagSWF_BTN_SHAPE { SWF_BTN_RECTANGLE = 0, SWF_BTN_CIRCLE = 1 };

class Bitmap;

class CSWFWriter {
public:
    // One bitmap already in the movie.
    struct BitmapInfo {
        uint16_t id;
        uint32_t width;
        uint32_t height;
        uint8_t digest[16]; // MD5 of the patch's rows before the channel swap
    };
    // One placement still on the display list and what of the screen it still shows.
    struct RemoveBitmapInfo {
        RemoveBitmapInfo(int d, HIShapeRef r) : depth(d), region(r) {}
        ~RemoveBitmapInfo();
        RemoveBitmapInfo(RemoveBitmapInfo const&) = delete;
        RemoveBitmapInfo& operator=(RemoveBitmapInfo const&) = delete;
        int depth;
        HIShapeRef region; // owned
    };

    CSWFWriter();
    // CloseFile(false), then frees everything the writer holds.
    ~CSWFWriter();
    CSWFWriter(CSWFWriter const&) = delete;
    CSWFWriter& operator=(CSWFWriter const&) = delete;

    // --- recording ---
    // The recorded movie goes to path + "VidOnly.swf", the merged movie to
    // path; an empty path leaves the writer without a name. 1.
    int SetOutputFilename(CString const& path);
    void SetAllowResizing(bool allow);
    // 0 when the movie is open (also when it already was); 123 without an
    // output name; E_FAIL, with a diagnostic line on standard output, when the
    // temporary movie cannot be made: nothing is collected then.
    int OpenFile();
    // One frame of `width` x `height` at `bytesPerPixel` (4, or 2 with an even
    // width), `imageBytes` long, bottom row first. Every later frame must have
    // the first frame's size and depth. 0 when the frame ended a movie frame;
    // E_FAIL when it was refused (ShowError says why) and nothing was added.
    int ReceiveVideoFrame(unsigned char* bits, int width, int height, int bytesPerPixel, int imageBytes, int periods,
                          CGRect* rects, int rectCount);
    // The frame described by the frame header (see above).
    int ReceiveVideoFrame(unsigned char* bits);
    // One movie frame's sound: at most SoundBytesPerFrame() bytes of 16-bit
    // mono PCM, padded with silence. 0 when added; E_FAIL when refused (too
    // long: ShowError says so) or when no movie is being collected.
    int AddAudioChunk(unsigned char* data, int byteCount);
    // n more movie frames that show the previous picture.
    void AddDroppedFrames(int n);
    // Writes the recorded movie, merges it with the player movie into the
    // output path and removes the temporary movie. 0, or E_FAIL when the merge
    // failed (the temporary movie is then kept). Nothing and 0 when no movie is open.
    HRESULT CloseFile(bool deleteTemporaryFirst);

    // --- configuration ---
    int ClearConfig();
    void ShowError(CString message);
    // The host's player movie: the main bundle's resource "kestrel_player.swf"; empty when missing.
    CString GetSWFWrapperControlFile();
    void SetControllerHeight(int height) { m_nControllerHeight = height; }
    void SetBrandingEnabled(bool enabled) { m_bBrandingEnabled = enabled; }
    int SetUseJPEGCompression(int use);
    int SetJPEGQuality(int quality);
    int SetJPEGThreshold(float threshold);
    int SetSourceBitmapInfo(tagBITMAPINFO* info);
    // A tag of `code` with the text as its body, carried in frame 1.
    void SetApplicationSWFTag(char const* text, int code);
    int GetHtmlFileName(CString& name);
    int GetMovieDuration(long& duration);
    int GetMovieDimensions(unsigned long& width, unsigned long& height);
    int SoundBytesPerFrame() const { return m_nSoundBytesPerFrame; }

    // Encoders this writer has no use for: they do nothing and return 0.
    int CreateSWFJPEG();
    int AddBitmap();
    int AddBitmap(Bitmap& bitmap);
    int ConvertBitmapToJPEG(Bitmap& bitmap, unsigned long quality, unsigned char** out, int* size);
    _RECT AdjustBitmapRegion(_RECT* rect);

    // --- frame 1 and sound ---
    void AddFrameZeroInfo();
    void AddFrameRateProperty(FObjCollection* list, int fps);
    void AddSetScaleMode(FObjCollection* list);
    void SetUpAudioVars();
    int PreProcessFirstAudioSample();

    // --- change detection and bitmap patches (under the lock, in ReceiveVideoFrame) ---
    int ProcessFrameZero();
    bool ProcessNonZeroFrame();
    int FindRectanglesOfChange();
    int FindRectangleOfChange(_RECT* search, _RECT* result);
    int CreateSWFBitmap();
    int CreateOptimizedSwfBitmap(CRect* patch, SwfBitmap* slot, int bitsPerPixel);
    // allocate: a packed bottom-up copy of `rect` in *destination (a buffer
    // the writer keeps until the next copy); returns its size. Otherwise
    // copies `rect` into the whole-frame buffer *destination at the same
    // offsets; 0. `rect` must lie inside the frame.
    int CopyBitmapSection(unsigned char* source, unsigned char** destination, tagBITMAPINFOHEADER* header, CRect rect,
                          int allocate);
    void AddBitmapObjectsToSwf();
    void AddBitmapToSwf();

    // --- buttons (no caller in the framework) ---
    uint16_t AddRectangle(FObjCollection* list, FColor* fill, FColor* line, long xmin, long xmax, long ymin, long ymax,
                          unsigned short bitmapId, int fillKind, int flavour);
    uint16_t AddCircle(FObjCollection* list, FColor* fill, FColor* line, long xmin, long xmax, long ymin, long ymax,
                       unsigned short bitmapId, int flavour);
    void AddButton(FObjCollection* list, int depth, _RECT* rect, int kind, unsigned short upBitmap,
                   unsigned short downBitmap, unsigned short overBitmap, int flavour, tagSWF_BTN_SHAPE shape,
                   FColor* line, int frame);

    // --- what tests look at ---
    int PatchCount() const { return m_nPatchCount; }
    CRect Patch(int i) const { return m_patches[i]; }
    CRect ChangeBox() const { return m_changeBox; }
    FObjCollection* TagList() const { return m_pTagList.get(); }
    int FrameCount() const { return m_nFrameCount; }

private:
    bool isOpen() const { return m_pTempFile != nullptr; }
    // Whether a frame of this header's size and depth can be encoded (the
    // first frame sets what later frames must match); ShowError when not.
    bool acceptFrame();
    // What ReceiveVideoFrame(bits) does under the lock.
    int receiveFrameLocked(unsigned char* bits);
    // Makes the patch's width and height even within the frame (16 bits per pixel).
    void makeEven(CRect* rect);
    // Copies the patch out of the current frame and converts it into the slot.
    int convertPatch(CRect const& patch, SwfBitmap* slot);
    // True while the movie has IDs left for a frame's shape and bitmaps; the
    // first time they run out, one "%"-line says so.
    bool haveIDsForPatches();
    void freeFrameBuffers();
    // Back to an empty movie: no bitmaps, placements or frames.
    void resetMovieState();
    void deleteTemporaryFile();

    std::mutex m_lock;
    FILE* m_pTempFile = nullptr;
    int m_nControllerHeight = 18;
    bool m_bBrandingEnabled = false;
    std::unique_ptr<FDTCustomTag> m_pApplicationTag;
    tagBITMAPINFOHEADER m_bitmapHeader{};
    tWAVEFORMATEX m_soundFormat{};
    tWAVEFORMATEX* m_pSoundFormat = nullptr;
    std::vector<FCTPlaceObject2*> m_buttonPlacements; // owned by the tag list
    std::unique_ptr<FObjCollection> m_pTagList;
    bool m_bFrameZeroInfoWritten = false;
    unsigned long m_nFrameWidth = 0;
    unsigned long m_nFrameHeight = 0;
    int m_nFrameRate = 10;
    int m_nBitsPerPixel = 0;
    int m_nNextDepth = 1;
    int m_nJPEGQuality = 50;
    int m_nUseJPEG = 0;
    float m_fJPEGThreshold = 0.9f;
    CSWFConfig m_config;
    std::list<std::unique_ptr<BitmapInfo>> m_bitmaps;
    // The bitmap list by width, height and digest: a long recording holds
    // many bitmaps, and every patch looks for its own.
    std::unordered_map<std::string, uint16_t> m_bitmapIndex;
    std::list<std::unique_ptr<RemoveBitmapInfo>> m_placements;
    CString m_strTempFileName;
    CString m_strOutputFileName;
    int m_nFrameCount = 0;
    long m_nMovieDuration = 0;
    unsigned long m_nStageWidth = 0;
    unsigned long m_nStageHeight = 0;
    CString m_strHtmlFileName;

    // The frame state of the change detection.
    tagBITMAPINFOHEADER* m_pBitmapHeader = &m_bitmapHeader;
    int m_nRowStep = 0;                      // minus the bytes of one row
    unsigned char* m_pCurrFrameBits = nullptr; // the caller's frame, or m_ownedCurrFrame
    std::vector<unsigned char> m_ownedCurrFrame;
    std::vector<unsigned char> m_prevFrame;    // empty until the second frame
    std::vector<unsigned char> m_slotBuffers[4];
    std::vector<unsigned char> m_section;      // CopyBitmapSection's packed copy
    SwfBitmap m_slots[4];
    CRect m_changeBox;
    CRect m_patches[4];
    int m_nPatchCount = 0;
    bool m_bIDsExhausted = false;
    bool m_bFormatRefused = false;

    int m_nAdpcmCodeSize = 2;
    int m_nSoundRateIndex = 0;
    int m_nSound16Bit = 0;
    int m_nSoundStereo = 0;
    int m_nSoundBytesPerFrame = 4410;
    bool m_bSoundHeadWritten = false;
};

// Static helpers of the bitmap patches.
class CSWFHelper {
public:
    // The slot's rows top-down, each padded to 4 bytes, from a bottom-up
    // (positive height) or top-down (negative height) bitmap whose rows are
    // padded likewise. 1; 0 when the slot has no buffer or the bitmap does not
    // fit into it.
    static int ConvertToSwfBitmap(unsigned char* pixels, tagBITMAPINFOHEADER* header, SwfBitmap* slot);
    // Pixel bytes into SWF order: B, G, R, X become 0xFF, R, G, B; 16-bit
    // pixels become big-endian; 8-bit pixels stay.
    static void SwapBitsInBitmap(SwfBitmap* slot);
    static int AddBitmap() { return 0; }
    static int AddJpeg() { return 0; }
};
