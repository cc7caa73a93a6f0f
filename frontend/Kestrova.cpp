/*
 * Loads the engine library at run time, creates one document in it and forwards each method to the
 * library function of the matching name. LoadEntry looks a function up on its first call and keeps
 * the pointer in the object. The constructor must have produced both module and document before a
 * method runs, and Destroy gives them back in reverse order, from the destructor as well as from a
 * failed construction.
 */
#include "Kestrova.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "StrResources.h"

namespace {

// A plain file name is looked for beside the program first, then in the
// library folder of an installed program (PAPERLARK_LIBRARY_DIR, relative
// to the program's folder), as the RUNPATH would; dlopen's own view of its
// caller is lost when a sanitizer runtime intercepts it. Then the system's
// search order applies.
void* LoadLibrary(const std::string& fileName) {
  // A name with a slash is taken as a path and goes straight to dlopen.
  if (fileName.find('/') == std::string::npos) {
    char self[4096];
    // readlink adds no terminator, so the string below is built from the returned length. If the
    // call fails, only the system's search is left.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
      std::string folder(self, static_cast<std::size_t>(n));
      // Keeps the last slash: "/opt/app/prog" becomes "/opt/app/", ready for a name to be
      // appended.
      folder.resize(folder.rfind('/') + 1);
      for (const char* sub : {"", PAPERLARK_LIBRARY_DIR "/"}) {
        const std::string path = folder + sub + fileName;
        // The first file that exists decides. If it can't be loaded, the result is null and no
        // later place is tried. RTLD_NOW resolves the library's undefined functions at once, so a
        // missing one shows up here and not in the middle of a job.
        if (access(path.c_str(), F_OK) == 0) return dlopen(path.c_str(), RTLD_NOW);
      }
    }
  }
  return dlopen(fileName.c_str(), RTLD_NOW);
}

}  // namespace

TPDF::TPDF(const std::string& libraryFileName) {
  module_ = LoadLibrary(libraryFileName);
  if (!module_) throw std::runtime_error(StrResources::kCannotFindLibrary + libraryFileName);
  // C++ doesn't run the destructor of an object whose constructor throws, so the library has to be
  // released here before the exception goes on.
  try {
    CreateInstance();
  } catch (...) {
    Destroy();
    throw;
  }
}

TPDF::~TPDF() { Destroy(); }

// The creating function is needed once only, so its pointer gets no slot. On either exception
// instance_ is null, and Destroy then just closes the library.
void TPDF::CreateInstance() {
  auto newPDF = reinterpret_cast<PDoc (*)()>(dlsym(module_, "pdfNewPDF"));
  if (!newPDF) throw std::runtime_error(StrResources::kMissingNewPDF);
  instance_ = newPDF();
  if (!instance_) throw std::runtime_error(StrResources::kOutOfMemory);
}

// A repeated call returns at once because module_ is cleared at the end.
void TPDF::Destroy() {
  if (!module_) return;
  // Looked up afresh: the slot of a function never used is empty.
  auto deletePDF = reinterpret_cast<int32_t (*)(PDoc)>(dlsym(module_, "pdfDeletePDF"));
  // The document must go before dlclose, since the code that deletes it lies in the library.
  if (deletePDF && instance_) deletePDF(instance_);
  instance_ = nullptr;
  dlclose(module_);
  module_ = nullptr;
}

// Fn is deduced from the slot, so the looked-up address takes exactly the signature declared for
// that member. A wrong declaration in the header would go unnoticed by the compiler.
template <typename Fn>
Fn TPDF::LoadEntry(Fn& slot, const char* name) {
  // The slot stays null when the lookup fails, so every further call tries again and throws again.
  // A function the library lacks thus matters only to callers that use it.
  if (!slot) {
    slot = reinterpret_cast<Fn>(dlsym(module_, name));
    if (!slot) {
      char text[256];
      // A text too long for the buffer is cut by snprintf.
      std::snprintf(text, sizeof text, StrResources::kMissingFunctionFormat, name);
      throw std::runtime_error(text);
    }
  }
  return slot;
}

// As in the other bool methods, any non-zero engine result counts as true, and a missing function
// raises std::runtime_error instead of returning false.
bool TPDF::Append() { return LoadEntry(fAppend_, "pdfAppend")(instance_) != 0; }

bool TPDF::CloseFile() { return LoadEntry(fCloseFile_, "pdfCloseFile")(instance_) != 0; }

bool TPDF::CreateNewPDFA(const std::string& outPDF) {
  return LoadEntry(fCreateNewPDFA_, "pdfCreateNewPDFA")(instance_, outPDF.c_str()) != 0;
}

bool TPDF::EndPage() { return LoadEntry(fEndPage_, "pdfEndPage")(instance_) != 0; }

bool TPDF::GetLogMetafileSize(const std::string& fileName, TRect32* rect) {
  return LoadEntry(fGetLogMetafileSize_, "pdfGetLogMetafileSize")(instance_, fileName.c_str(), rect) != 0;
}

// The engine's number is passed on unchanged, with no separate sign of failure.
double TPDF::GetPageHeight() { return LoadEntry(fGetPageHeight_, "pdfGetPageHeight")(instance_); }

double TPDF::GetPageWidth() { return LoadEntry(fGetPageWidth_, "pdfGetPageWidth")(instance_); }

bool TPDF::InsertMetafile(const std::string& fileName, double posX, double posY, double width,
                          double height) {
  return LoadEntry(fInsertMetafile_, "pdfInsertMetafile")(instance_, fileName.c_str(), posX, posY, width,
                                                          height) != 0;
}

bool TPDF::SetColorSpace(int colorSpace) {
  return LoadEntry(fSetColorSpace_, "pdfSetColorSpace")(instance_, colorSpace) != 0;
}

bool TPDF::SetCompressionFilter(int filter) {
  return LoadEntry(fSetCompressionFilter_, "pdfSetCompressionFilter")(instance_, filter) != 0;
}

bool TPDF::SetCompressionLevel(int level) {
  return LoadEntry(fSetCompressionLevel_, "pdfSetCompressionLevel")(instance_, level) != 0;
}

bool TPDF::SetDocInfoA(int dInfo, const std::string& value) {
  return LoadEntry(fSetDocInfoA_, "pdfSetDocInfoA")(instance_, dInfo, value.c_str()) != 0;
}

bool TPDF::SetJPEGQuality(int value) {
  return LoadEntry(fSetJPEGQuality_, "pdfSetJPEGQuality")(instance_, value) != 0;
}

bool TPDF::SetMetaConvFlags(int flags) {
  return LoadEntry(fSetMetaConvFlags_, "pdfSetMetaConvFlags")(instance_, flags) != 0;
}

// This class keeps neither pointer; both go to the engine as given.
bool TPDF::SetOnErrorProc(void* data, TErrorCallback errProc) {
  return LoadEntry(fSetOnErrorProc_, "pdfSetOnErrorProc")(instance_, data, errProc) != 0;
}

bool TPDF::SetOrientationEx(int value) {
  return LoadEntry(fSetOrientationEx_, "pdfSetOrientationEx")(instance_, value) != 0;
}

bool TPDF::SetPageCoords(int pageCoords) {
  return LoadEntry(fSetPageCoords_, "pdfSetPageCoords")(instance_, pageCoords) != 0;
}

bool TPDF::SetPageFormat(int value) {
  return LoadEntry(fSetPageFormat_, "pdfSetPageFormat")(instance_, value) != 0;
}

bool TPDF::SetPageLayout(int layout) {
  // Layout 6 means "no layout", which the engine takes as -1.
  return LoadEntry(fSetPageLayout_, "pdfSetPageLayout")(instance_, layout == 6 ? -1 : layout) != 0;
}

bool TPDF::SetPageMode(int mode) { return LoadEntry(fSetPageMode_, "pdfSetPageMode")(instance_, mode) != 0; }

bool TPDF::SetResolution(int value) {
  return LoadEntry(fSetResolution_, "pdfSetResolution")(instance_, value) != 0;
}
