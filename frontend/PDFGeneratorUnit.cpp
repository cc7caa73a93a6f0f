#include "PDFGeneratorUnit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "DebugHelper.h"
#include "ExceptionHelper.h"
#include "Settings.h"
#include "StrResources.h"
#include "SysHelper.h"
#include "platform/dialogs.h"
#include "platform/shell.h"

namespace {

// The first message the engine reported in this job. The engine may swallow
// the exception the callback raises (inside its guarded conversion and
// writing passes); the job then still has the reason to show.
std::optional<std::string> g_firstEngineMessage;

// The category of a report that does not stop the call.
constexpr int32_t kWarningCategory = 0x02000000;

}  // namespace

int PDFErrorCallback(void*, int32_t, const char* errMessage, int32_t errType) {
  std::string message = errMessage ? errMessage : "";
  // A warning says the call went on (a face drawn in a substitute): the
  // page is printed and the job goes on.
  if (errType == kWarningCategory) {
    Trace("Engine warning: " + message);
    return 0;
  }
  if (!g_firstEngineMessage) g_firstEngineMessage = message;
  throw EQuenException(message);
}

std::vector<std::string> SplitListText(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

TJobServices DesktopJobServices() {
  TJobServices s;
  s.promptFileName = [](std::string& fileName) {
    return platform::RunSaveDialog(Settings::kSaveFilter, Settings::kDefaultExt, fileName);
  };
  s.openFile = [](const std::string& fileName) { platform::OpenDocument(fileName); };
  s.deleteFile = [](const std::string& fileName) { return unlink(fileName.c_str()) == 0 ? 0 : errno; };
  return s;
}

TPDFGenerator::TPDFGenerator(std::string creator, TJobServices services, const std::string& libraryFileName)
    : creator_(std::move(creator)), services_(std::move(services)), pdf_(libraryFileName) {
  g_firstEngineMessage.reset();
  // Results are not looked at: a failing setter raises through the callback.
  pdf_.SetOnErrorProc(nullptr, PDFErrorCallback);
  pdf_.SetCompressionFilter(Settings::kCompressionFilter);
  pdf_.SetCompressionLevel(Settings::kCompressionLevel);
  pdf_.SetJPEGQuality(Settings::kJPEGQuality);
  pdf_.SetResolution(Settings::kResolution);
  pdf_.SetColorSpace(Settings::kColorSpace);
  pdf_.SetMetaConvFlags(Settings::kMetaConvFlags);
  pdf_.SetPageCoords(Settings::kPageCoords);
  pdf_.SetPageMode(Settings::kPageMode);
  pdf_.SetPageLayout(Settings::kPageLayout);
  pdf_.SetPageFormat(Settings::kPageFormat);
}

TPDFGenerator::~TPDFGenerator() = default;

bool TPDFGenerator::Execute(const std::string& listFileName) {
  listFileName_ = listFileName;
  InitializeList();
  try {
    std::string fileName = GetSpecialFolderPath(Settings::kDesktopFolder) + "/" +
                           Settings::kDefaultFileName + Settings::kDefaultExt;
    if (PromptFileName(fileName)) CreatePDF(fileName);
  } catch (...) {
    // The spooled pages stay when no PDF was written: the job can be
    // printed again. A cancelled job deletes them below.
    FreeList();
    throw;
  }
  ClearTempFiles();
  FreeList();
  return true;
}

void TPDFGenerator::InitializeList() {
  try {
    list_ = std::make_unique<std::vector<std::string>>();
  } catch (const std::bad_alloc&) {
    throw EQuenException(StrResources::kInsufficientMemory);
  }
  // A list that cannot be read whole (a folder, an I/O error part way) is
  // the loader's error, never a shorter list.
  const int fd = open(listFileName_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    throw std::runtime_error("Cannot open file \"" + listFileName_ + "\"." + LastErrorText(err));
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      close(fd);
      throw std::runtime_error("Cannot read file \"" + listFileName_ + "\"." + LastErrorText(err));
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  *list_ = SplitListText(text);
  if (list_->empty()) throw EQuenException(StrResources::kCorruptFileList);
  Trace("InitializeList Ok");
}

bool TPDFGenerator::PromptFileName(std::string& fileName) {
  std::string chosen = fileName;
  if (!services_.promptFileName(chosen)) {
    Trace("PromptFileName Canceled");
    return false;
  }
  fileName = chosen;
  Trace("PromptFileName Ok, FileName:" + fileName);
  return true;
}

void TPDFGenerator::CreatePDF(const std::string& fileName) {
  if (!pdf_.CreateNewPDFA(fileName)) throw EQuenException(StrResources::kFailedToCreate);
  pdf_.SetDocInfoA(Settings::kDocInfoAuthor, "");
  pdf_.SetDocInfoA(Settings::kDocInfoSubject, "");
  pdf_.SetDocInfoA(Settings::kDocInfoTitle, "");
  pdf_.SetDocInfoA(Settings::kDocInfoCreator, creator_);
  pdf_.SetDocInfoA(Settings::kDocInfoProducer, Settings::kProducer);
  for (const std::string& page : *list_) {
    pdf_.Append();
    TRect32 bounds{};
    pdf_.GetLogMetafileSize(page, &bounds);
    // Pages at least as wide as tall are turned.
    pdf_.SetOrientationEx(bounds.right < bounds.bottom ? 0 : 90);
    const double width = pdf_.GetPageWidth();
    const double height = pdf_.GetPageHeight();
    pdf_.InsertMetafile(page, 0, 0, width, height);
    pdf_.EndPage();
  }
  // A fatal report that the engine swallowed leaves the document freed and
  // CloseFile failing: the file is broken and must not be opened.
  if (!pdf_.CloseFile())
    throw EQuenException(g_firstEngineMessage.value_or(StrResources::kFailedToCreate));
  services_.openFile(fileName);
}

void TPDFGenerator::ClearTempFiles() {
  auto remove = [this](const std::string& name) {
    const int err = services_.deleteFile(name);
    if (err != 0) throw EQuenException(StrResources::kCannotDeleteTempFiles + LastErrorText(err));
  };
  // A page file named twice is deleted once.
  std::set<std::string> removed;
  for (const std::string& name : *list_)
    if (removed.insert(name).second) remove(name);
  remove(listFileName_);
  Trace("ClearTempFiles Ok");
}

void TPDFGenerator::FreeList() { list_.reset(); }
