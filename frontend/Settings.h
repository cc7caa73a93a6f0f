// Fixed settings of a print job: the engine library and its settings, and
// the save dialog's defaults.
#pragma once

namespace Settings {

// The engine's SONAME: what a runtime package ships (libzizi.so is the
// development link).
inline constexpr const char* kEngineLibrary = "libzizi.so.1";

inline constexpr int kCompressionFilter = 0;   // Flate
inline constexpr int kCompressionLevel = 1;    // zlib's default level
inline constexpr int kJPEGQuality = 70;
inline constexpr int kResolution = 150;
inline constexpr int kColorSpace = 0;          // RGB
inline constexpr int kMetaConvFlags = 0x1004;  // widths from the PDF font; ANSI text as Unicode
inline constexpr int kPageCoords = 1;          // origin at the top, y downwards
inline constexpr int kPageMode = 0;
inline constexpr int kPageLayout = 0;
inline constexpr int kPageFormat = 1;          // A4

inline constexpr int kDocInfoAuthor = 0;
inline constexpr int kDocInfoCreator = 1;
inline constexpr int kDocInfoProducer = 3;
inline constexpr int kDocInfoSubject = 4;
inline constexpr int kDocInfoTitle = 5;
inline constexpr const char* kProducer = "ZER Evirazo";

inline constexpr int kDesktopFolder = 0;
inline constexpr const char* kDefaultFileName = "Result";
inline constexpr const char* kDefaultExt = ".pdf";
inline constexpr const char* kSaveFilter = "Portable Document Format (*.pdf)|*.pdf";

}  // namespace Settings
