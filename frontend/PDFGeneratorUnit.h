// One print job: the list of spooled metafiles, the save dialog, the engine
// calls page by page, the opened result and the removal of the spooled files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Kestrova.h"
#include "Settings.h"

// What a job asks of the desktop; tests put fakes in its place.
struct TJobServices {
  // Shows the save dialog with fileName as the initial name; true and the
  // chosen name in fileName when the user confirmed.
  std::function<bool(std::string& fileName)> promptFileName;
  // Opens the finished file with the desktop's default program.
  std::function<void(const std::string& fileName)> openFile;
  // Deletes a file: 0, or the system's error code.
  std::function<int(const std::string& fileName)> deleteFile;
};

// The services of the real desktop (GTK save dialog, xdg-open, unlink).
TJobServices DesktopJobServices();

class TPDFGenerator {
 public:
  // Loads the engine and applies the job's fixed settings. creator becomes
  // the document's Creator (the program's product name).
  explicit TPDFGenerator(std::string creator, TJobServices services = DesktopJobServices(),
                         const std::string& libraryFileName = Settings::kEngineLibrary);
  ~TPDFGenerator();

  // Runs the job for the list file; raises on every failure, after the
  // spooled files were removed (when the list could be read).
  bool Execute(const std::string& listFileName);

 private:
  void InitializeList();
  bool PromptFileName(std::string& fileName);
  void CreatePDF(const std::string& fileName);
  void ClearTempFiles();
  void FreeList();

  std::string creator_;
  TJobServices services_;
  std::string listFileName_;
  std::unique_ptr<std::vector<std::string>> list_;
  TPDF pdf_;
};

// The engine's error callback: keeps the first message of the job and
// raises EQuenException with the message; it never returns to the engine.
int PDFErrorCallback(void* data, int32_t errCode, const char* errMessage, int32_t errType);

// Lines of a list file's text, as the string list's loader splits them: at
// CR LF, LF or CR; a final line break adds no line.
std::vector<std::string> SplitListText(const std::string& text);
