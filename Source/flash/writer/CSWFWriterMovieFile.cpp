// The movie file: the recorded movie written at close, merged with the player
// movie, and the temporary movie removed once the merge has succeeded.
#include <cstdio>

#include "flash/reader/KesMergeSWFs.h"
#include "flash/writer/CSWFWriter.h"
#include "platform/carbon/FileManager.h"
#include "platform/flashsdk/FPlaceObject.h"

namespace {
constexpr int kTwips = 20;
constexpr unsigned long kMovieFrameRate = 10;
} // namespace

void CSWFWriter::deleteTemporaryFile()
{
    std::string path = m_strTempFileName.GetUTF8();
    FSRef ref;
    if (!path.empty() && FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, nullptr) == noErr)
        FSDeleteObject(&ref);
}

HRESULT CSWFWriter::CloseFile(bool deleteTemporaryFirst)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!isOpen())
        return S_OK;
    std::fclose(m_pTempFile);
    m_pTempFile = nullptr;
    freeFrameBuffers();
    if (deleteTemporaryFirst)
        deleteTemporaryFile();

    const std::string temporary = m_strTempFileName.GetUTF8();
    if (m_bFrameZeroInfoWritten) {
        // Buttons lie above every patch.
        int depth = m_nNextDepth;
        for (FCTPlaceObject2* button : m_buttonPlacements)
            button->SetDepth(uint16_t(depth++));
        if (!m_pTagList->CreateMovie(temporary.c_str(), long(m_nFrameWidth) * kTwips, long(m_nFrameHeight) * kTwips,
                                     kMovieFrameRate, (unsigned char)m_config.m_nSwfVersion)) {
            std::printf("CSWFWriter: the recorded movie %s could not be written\n", temporary.c_str());
        }
        m_nFrameCount = 0;
        m_bFrameZeroInfoWritten = false;
    }
    if (KesMergeSWFs(GetSWFWrapperControlFile(), m_strTempFileName, m_strOutputFileName, m_nControllerHeight,
                     m_bBrandingEnabled)) {
        deleteTemporaryFile();
        return S_OK;
    }
    std::printf("CSWFWriter: merging %s into %s failed; the recorded movie is kept\n", temporary.c_str(),
                m_strOutputFileName.GetUTF8().c_str());
    std::fflush(stdout);
    return E_FAIL;
}
