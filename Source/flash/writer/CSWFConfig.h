// The Flash-output settings record. The writer reads the audio compression,
// the audio format index, allow-resizing, the layout mode and the SWF version;
// the other fields are kept for hosts and read by nothing here. A plain value.
#pragma once

#include <string>

class CSWFConfig {
public:
    // Copies copy every field, texts by value.
    CSWFConfig() = default;
    CSWFConfig(CSWFConfig const&) = default;
    CSWFConfig& operator=(CSWFConfig const&) = default;

    int m_nPlayerControls = 1;
    int m_nShowControllerBar = 1;
    int m_nAutoRewind = 0;
    std::string m_strSkinName = "glass";
    int m_nAudioCompression = 1;  // 1: ADPCM blocks; 0: raw PCM blocks; 2: MP3 (head only); else no blocks
    int m_nAudioBitRate = 0;
    int m_nAudioFormatIndex = 0;  // ADPCM code size = 2 + index mod 4 bits, for indexes below 24
    int m_nVideoQuality = 5;
    int m_nVideoSmoothing = 0;
    bool m_bAllowResizing = false; // false: frame 1 sets Stage.scaleMode to "noScale"
    int m_nLoop = 0;
    int m_nAutoPlay = 0;
    std::string m_strLinkPrefix = "http://";
    int m_nOpenLinksInNewWindow = 1;
    std::string m_strTitle;
    std::string m_strDescription;
    int m_nLayoutMode = 2;         // 2: the stage is the frame's size
    int m_nBorder = 0;
    int m_nSwfVersion = 8;
    unsigned m_nBackgroundColour = 0xC0C0C0;
    std::string m_strBackgroundImage;
    int m_nShowPreloader = 1;
    std::string m_strPreloaderText;
    int m_nShowTime = 1;
    int m_nShowVolume = 1;
    std::string m_strTimeFormat = "MM:SS";
    std::string m_strFontName = "Arial";
    int m_nEndAction = 0;
    int m_nEndFrame = 0;
    int m_nFontSize = 10;
    int m_nPreloadSeconds = 3;
    int m_nJpegQuality = 50;
    int m_nUseJpeg = 0;
    float m_fJpegThreshold = 0.9f;
    int m_nFrameRate = 10;
    int m_nStartDelay = 0;
    int m_nStartFrame = 0;
};
