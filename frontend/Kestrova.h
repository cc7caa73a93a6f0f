// The front end's binding of the engine library: loaded at run time by file
// name, one engine document, every function bound by name on first use.
#pragma once

#include <cstdint>
#include <string>

#include "TypesHelper.h"

// The engine's error callback: user data, message number, message, category.
// A non-zero result asks the engine to abort.
using TErrorCallback = int (*)(void* data, int32_t errCode, const char* errMessage, int32_t errType);

class TPDF {
 public:
  // Loads the library (a plain file name is found beside the program first,
  // then in the installation's library folder, then in the system's search
  // order) and creates the engine document.
  // Raises std::runtime_error when the library, pdfNewPDF or the document
  // is missing.
  explicit TPDF(const std::string& libraryFileName);
  ~TPDF();
  TPDF(const TPDF&) = delete;
  TPDF& operator=(const TPDF&) = delete;

  bool Append();
  bool CloseFile();
  bool CreateNewPDFA(const std::string& outPDF);
  bool EndPage();
  bool GetLogMetafileSize(const std::string& fileName, TRect32* rect);
  double GetPageHeight();
  double GetPageWidth();
  bool InsertMetafile(const std::string& fileName, double posX, double posY, double width, double height);
  bool SetColorSpace(int colorSpace);
  bool SetCompressionFilter(int filter);
  bool SetCompressionLevel(int level);
  bool SetDocInfoA(int dInfo, const std::string& value);
  bool SetJPEGQuality(int value);
  bool SetMetaConvFlags(int flags);
  bool SetOnErrorProc(void* data, TErrorCallback errProc);
  bool SetOrientationEx(int value);
  bool SetPageCoords(int pageCoords);
  bool SetPageFormat(int value);
  bool SetPageLayout(int layout);
  bool SetPageMode(int mode);
  bool SetResolution(int value);

 private:
  using PDoc = void*;
  using PIntNone = int32_t (*)(PDoc);
  using PIntText = int32_t (*)(PDoc, const char*);
  using PIntInt = int32_t (*)(PDoc, int32_t);
  using PDoubleNone = double (*)(PDoc);

  void CreateInstance();
  void Destroy();
  template <typename Fn>
  Fn LoadEntry(Fn& slot, const char* name);

  void* module_ = nullptr;
  PDoc instance_ = nullptr;

  PIntNone fAppend_ = nullptr;
  PIntNone fCloseFile_ = nullptr;
  PIntText fCreateNewPDFA_ = nullptr;
  PIntNone fEndPage_ = nullptr;
  int32_t (*fGetLogMetafileSize_)(PDoc, const char*, TRect32*) = nullptr;
  PDoubleNone fGetPageHeight_ = nullptr;
  PDoubleNone fGetPageWidth_ = nullptr;
  int32_t (*fInsertMetafile_)(PDoc, const char*, double, double, double, double) = nullptr;
  PIntInt fSetColorSpace_ = nullptr;
  PIntInt fSetCompressionFilter_ = nullptr;
  PIntInt fSetCompressionLevel_ = nullptr;
  int32_t (*fSetDocInfoA_)(PDoc, int32_t, const char*) = nullptr;
  PIntInt fSetJPEGQuality_ = nullptr;
  PIntInt fSetMetaConvFlags_ = nullptr;
  int32_t (*fSetOnErrorProc_)(PDoc, void*, TErrorCallback) = nullptr;
  PIntInt fSetOrientationEx_ = nullptr;
  PIntInt fSetPageCoords_ = nullptr;
  PIntInt fSetPageFormat_ = nullptr;
  PIntInt fSetPageLayout_ = nullptr;
  PIntInt fSetPageMode_ = nullptr;
  PIntInt fSetResolution_ = nullptr;
};
