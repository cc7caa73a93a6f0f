// Texts the front end shows or raises.
#pragma once

namespace StrResources {

inline constexpr const char* kStatusStarting = "Processing Spooler files. Please, wait....";
inline constexpr const char* kStatusWorking = "PDF Creation in Progress...";
inline constexpr const char* kStatusFailed = "Oops... Error creating PDF!";
// ErrorBoxText replaces the "%s" with the exception's message, so the messages below appear inside
// this sentence.
inline constexpr const char* kErrorBoxFormat = "Internal module %s can't be involked!";
// Raised when the command line names no list file; it fills the module's place in the error box
// text.
inline constexpr const char* kMissingParameter = "PDFCreationHandler::PDFLibrary";

inline constexpr const char* kInsufficientMemory = "Insufficient memory";
inline constexpr const char* kCorruptFileList = "Corrupt file list";
// Also the fallback when closing the document fails and the engine reported no message.
inline constexpr const char* kFailedToCreate = "Failed to create!";
// The system's error text is appended directly to this.
inline constexpr const char* kCannotDeleteTempFiles = "Cannot delete temp files";

inline constexpr const char* kCannotFindLibrary = "Error: Cannot find ";
inline constexpr const char* kMissingNewPDF = "Error loading function: pdfNewPDF";
inline constexpr const char* kOutOfMemory = "Out of memory!";
inline constexpr const char* kMissingFunctionFormat = "Error loading function: \"%s\"";

inline constexpr const char* kInfoNotAvailable = "<info not available>";

}  // namespace StrResources
