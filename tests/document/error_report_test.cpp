// ReportError, the error mode, the fatal latch, the messages and the way
// exceptions travel through the export wrapper.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "capi/capi.h"
#include "document/pdf.h"
#include "foundation/result.h"
#include "kestrova.h"

using namespace ZADADU;

namespace {

// Checks how a failed operation becomes a callback, a stored code and, when the error is fatal,
// the release of the open document. The tests either call ReportError directly, which shows the
// report alone, or go through capi::Run and capi::Succeeds, which also turn engine exceptions into
// reports and carry out an abort once the operation has returned. A recorder, passed as the
// callback's data pointer, collects what arrives and picks the answer that can force an abort.
// lastError links the steps: a fatal code in it silences later reports until InitDocument resets
// it.
struct Call {
  void* data;
  int32_t index;
  std::string message;
  int32_t category;
};

// Records every callback and answers with `answer`.
struct Recorder {
  std::vector<Call> calls;
  int32_t answer = 0;

  static int32_t Callback(void* data, int32_t index, const char* message, int32_t category) {
    auto* self = static_cast<Recorder*>(data);
    // The text is copied into a std::string, so a recorded message can still be compared after
    // later reports, whatever becomes of the pointer once the callback has returned.
    self->calls.push_back({data, index, message, category});
    return self->answer;
  }
};

// A type of its own lets the tests tell the caller's exception from an engine failure: a plain
// std::runtime_error thrown by an operation is turned into a report, while this one has to come
// out of the wrapper unchanged.
struct CallerError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The message travels as the exception's text, so a test can check what() to see which report the
// exception came from.
int32_t ThrowingCallback(void*, int32_t, const char* message, int32_t) { throw CallerError(message); }

class ErrorReportTest : public ::testing::Test {
 protected:
  void SetUp() override { doc.SetOnErrorProc(&recorder, &Recorder::Callback); }

  // A document is open when it has an output stream.
  void OpenDocument() { doc.outputStream = std::make_unique<CStream>(); }

  // Runs one operation through the same wrapper the exports use.
  template <class Op>
  int32_t RunExport(const char* name, Op op) {
    // Gives 0 when the operation returns an error code. It also completes an abort, so tests that
    // expect the document to be freed by a report go through here and not through ReportError
    // alone.
    return capi::Succeeds(HandleOf(&doc), name, op);
  }

  CPDF doc;
  Recorder recorder;
};

TEST_F(ErrorReportTest, DeliversDataIndexMessageAndCategory) {
  struct Case {
    EngineResult code;
    int32_t index;
    const char* message;
    int32_t category;
  };
  // The index is the error number less the start of its range: 115 gives 15 and 999 gives 899
  // (minus 100), while 1104 gives 4 (minus 1100). Numbers without a text, such as 215, still reach
  // the callback with their index and category, but with "Unknown error!" as the message.
  const Case cases[] = {
      {MakeError(kErrArgument, 115), 15, "Append: Invalid value!", kErrArgument},
      {MakeError(kErrState, 103), 3, "Append: Open page detected!\nCall EndPage before this method!", kErrState},
      {MakeError(kErrWarning, 116), 16, "Append: Font not found!", kErrWarning},
      {MakeError(kErrFile, 106), 6, "Append: Cannot open file!", kErrFile},
      {MakeError(kErrArgument, 1104), 4, "Append: The output stream cannot be NULL!", kErrArgument},
      {MakeError(kErrArgument, 215), 115, "Append: Unknown error!", kErrArgument},
      {MakeError(kErrArgument, 999), 899, "Append: Unknown error!", kErrArgument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    recorder.calls.clear();
    // One document serves the whole loop because none of these codes is fatal and the recorder
    // answers 0. A fatal code would latch, and the next case would record no call.
    EXPECT_EQ(doc.ReportError(c.code, "Append"), c.code);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].data, &recorder);
    EXPECT_EQ(recorder.calls[0].index, c.index);
    EXPECT_EQ(recorder.calls[0].message, c.message);
    EXPECT_EQ(recorder.calls[0].category, c.category);
    EXPECT_EQ(doc.lastError, c.code);
    EXPECT_FALSE(doc.AbortPending());
  }
}

TEST_F(ErrorReportTest, FillsPlaceholdersAndKeepsThemInTheStoredText) {
  doc.ReportError(MakeError(kErrWarning, 302), "CheckConformance", 7);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].message, "CheckConformance: Print flag of 7 annotations changed to printable!");
  // The stored text is looked up from the code, not from the formatted message, so the %d is still
  // there and the 7 is not.
  EXPECT_STREQ(doc.GetErrorMessage(), "Print flag of %d annotations changed to printable!");

  doc.ReportError(MakeError(kErrArgument, 393), "SetColors", "Cyan", "Red");
  EXPECT_EQ(recorder.calls[1].message,
            "SetColors: Colorant missmatch: \"Cyan\" refers to \"Red\" in the Separation color space!");
}

TEST_F(ErrorReportTest, ShortMessagesLeaveOutTheOperation) {
  doc.SetErrorMode(0x10000000);
  doc.ReportError(MakeError(kErrArgument, 115), "SetJPEGQuality");
  doc.ReportError(MakeError(kErrWarning, 302), "CheckConformance", 3);
  doc.ReportError(MakeError(kErrArgument, 999), "Append");
  ASSERT_EQ(recorder.calls.size(), 3u);
  EXPECT_EQ(recorder.calls[0].message, "Invalid value!");
  EXPECT_EQ(recorder.calls[1].message, "Print flag of 3 annotations changed to printable!");
  EXPECT_EQ(recorder.calls[2].message, "Unknown error!");
  EXPECT_FALSE(doc.AbortPending());  // the short-message bit aborts nothing
}

TEST_F(ErrorReportTest, LongMessagesAreCutAtTheBuffer) {
  const std::string key(300, 'k');
  // The key alone has 300 characters, more than the buffer can take together with the rest. The
  // text is cut so that the terminating zero still fits, hence the size of one less than the
  // buffer, and the beginning with the operation name is what remains.
  doc.ReportError(MakeError(kErrArgument, 344), "CreateColItemStringA", key.c_str());
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].message.size(), sizeof doc.errorBuffer - 1);
  EXPECT_EQ(recorder.calls[0].message.rfind("CreateColItemStringA: Data type for key \"kkk", 0), 0u);
}

TEST_F(ErrorReportTest, ErrorModeDecidesWhichCategoriesAbort) {
  struct Case {
    int32_t mode;
    int32_t category;
    bool aborts;
  };
  // The mode is a mask with a bit per category: 0x1 state, 0x2 argument, 0x4 warning, 0x8 file,
  // 0x10 font. 0x1E leaves out the state bit, so a state error passes. A fatal error aborts even
  // with mode 0.
  const Case cases[] = {
      {0, kErrState, false},       {0x1, kErrState, true},       {0x1, kErrArgument, false},
      {0x2, kErrArgument, true},   {0x2, kErrWarning, false},    {0x4, kErrWarning, true},
      {0x8, kErrFile, true},       {0x8, kErrFont, false},       {0x10, kErrFont, true},
      {0x1F, kErrFile, true},      {0x0, kErrFatal, true},       {0x10000000, kErrArgument, false},
      {0x1E, kErrState, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " category " << c.category);
    // A new document per case is needed because an abort leaves a fatal lastError behind, which
    // would suppress the report of the next case.
    CPDF d;
    Recorder r;
    d.SetOnErrorProc(&r, &Recorder::Callback);
    d.SetErrorMode(c.mode);
    d.outputStream = std::make_unique<CStream>();
    const EngineResult code = MakeError(c.category, 115);
    EXPECT_EQ(capi::Run(d, "Op", [&](CPDF& x) { return x.ReportError(code, "Op"); }), code);
    ASSERT_EQ(r.calls.size(), 1u);
    // When the mode decides, the abort is settled before the callback runs, so the callback is
    // told kErrFatal in place of the original category.
    EXPECT_EQ(r.calls[0].category, c.aborts ? kErrFatal : c.category);
    EXPECT_EQ(d.HaveOpenDoc(), !c.aborts);
    // lastError keeps both parts: mode 0x1 with a state error stores kErrState | kErrFatal with
    // number 115, whereas Run returned the code just as it was passed in.
    EXPECT_EQ(d.lastError, c.aborts ? MakeError(c.category | kErrFatal, 115) : code);
  }
}

TEST_F(ErrorReportTest, NonZeroCallbackResultAbortsAndFrees) {
  OpenDocument();
  doc.pdfVersion = 7;
  recorder.answer = 1;
  EXPECT_EQ(RunExport("Append", [](CPDF& d) { return d.ReportError(MakeError(kErrArgument, 115), "Append"); }), 0);
  EXPECT_FALSE(doc.HaveOpenDoc());
  // The 7 set above has gone back to 4, so an abort resets values of the document and does more
  // than drop the output stream.
  EXPECT_EQ(doc.pdfVersion, 4);
  EXPECT_EQ(doc.lastError, MakeError(kErrArgument | kErrFatal, 115));
  // Here the callback's own answer causes the abort, so at the time of the call the category is
  // still the plain one. The fatal bit is added to lastError afterwards.
  EXPECT_EQ(recorder.calls.at(0).category, kErrArgument);
  // The settings and the callback survive the abort.
  EXPECT_EQ(doc.onErrorData, &recorder);
}

TEST_F(ErrorReportTest, FatalLatchStopsLaterReportsUntilCleared) {
  OpenDocument();
  doc.SetErrorMode(0x2);
  const EngineResult fatal = MakeError(kErrArgument | kErrFatal, 115);
  RunExport("SetJPEGQuality", [](CPDF& d) { return d.ReportError(MakeError(kErrArgument, 115), "SetJPEGQuality"); });
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].category, kErrFatal);

  // The new state error is dropped: the call returns the earlier fatal code, records no callback
  // and leaves lastError alone.
  EXPECT_EQ(doc.ReportError(MakeError(kErrState, 100), "EndPage"), fatal);
  EXPECT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(doc.lastError, fatal);
  // The latch and the pending abort are separate. The wrapper has already carried out the abort,
  // yet the fatal code in lastError goes on blocking reports.
  EXPECT_FALSE(doc.AbortPending());

  doc.InitDocument();  // what starting a new document does
  EXPECT_EQ(doc.lastError, 0);
  doc.ReportError(MakeError(kErrState, 100), "EndPage");
  EXPECT_EQ(recorder.calls.size(), 2u);
}

TEST_F(ErrorReportTest, OutOfMemoryAlwaysAbortsAndIgnoresTheCallbackResult) {
  OpenDocument();
  recorder.answer = 0;
  // The recorder answers 0, which would let an ordinary error continue, but this code is fatal in
  // itself and the document is freed all the same.
  RunExport("Append", [](CPDF& d) { return d.ReportError(kOutOfMemory, "Append"); });
  EXPECT_FALSE(doc.HaveOpenDoc());
  EXPECT_EQ(recorder.calls.at(0).category, kErrFatal);
  EXPECT_EQ(doc.lastError, kOutOfMemory);
}

TEST_F(ErrorReportTest, WithoutCallbackNothingIsFormattedButTheCodeIsKept) {
  doc.SetOnErrorProc(nullptr, nullptr);
  // A marker text shows that the buffer is not written when there is nobody to receive the
  // message. GetErrorMessage still works because it depends on lastError, not on this buffer.
  std::strcpy(doc.errorBuffer, "untouched");
  doc.ReportError(MakeError(kErrArgument, 115), "Append");
  EXPECT_STREQ(doc.errorBuffer, "untouched");
  EXPECT_STREQ(doc.GetErrorMessage(), "Invalid value!");
}

TEST_F(ErrorReportTest, GetErrorMessageGivesTheTextOfTableOneOnly) {
  // With no error stored the result is a null pointer, not an empty or "unknown" text, so callers
  // must test for it.
  EXPECT_EQ(pdfGetErrorMessage(HandleOf(&doc)), nullptr);
  struct Case {
    EngineResult code;
    const char* text;
  };
  // 349 is a gap between numbers that have a text, and 400 lies past 398, which has one. 1104 has
  // a text in the callback but not here. The last row shows that the fatal bit does not disturb
  // the lookup.
  const Case cases[] = {
      {MakeError(kErrState, 100), "No open page!"},
      {MakeError(kErrState, 103), "Open page detected!\nCall EndPage before this method!"},
      {MakeError(kErrArgument, 398), "No form fields in memory!"},
      {MakeError(kErrArgument, 1104), "Unknown error code"},
      {MakeError(kErrArgument, 400), "Unknown error code"},
      {MakeError(kErrArgument, 349), "Unknown error code"},
      {MakeError(kErrArgument | kErrFatal, 102), "No open pdf file -> You must first call CreateNewPDF()!"},
  };
  for (const Case& c : cases) {
    // Setting lastError directly tests the lookup without a report, so the fatal latch plays no
    // part.
    doc.lastError = c.code;
    EXPECT_STREQ(pdfGetErrorMessage(HandleOf(&doc)), c.text);
  }
}

TEST_F(ErrorReportTest, StateChecksReportTheirMessages) {
  // Zero means the required state holds and nothing was reported, which is why the first recorded
  // call below belongs to RequirePage.
  EXPECT_EQ(doc.RequireNoPage("Append"), 0);
  EXPECT_EQ(doc.RequirePage("EndPage"), MakeError(kErrState, 100));
  EXPECT_EQ(recorder.calls.at(0).message, "EndPage: No open page!");
  EXPECT_EQ(doc.RequireContent("LineTo"), MakeError(kErrState, 100));
  // Without a document the state is fatal and aborts.
  EXPECT_EQ(RunExport("Append", [](CPDF& d) { return d.RequireDocument("Append"); }), 0);
  EXPECT_EQ(recorder.calls.back().message, "Append: No open pdf file -> You must first call CreateNewPDF()!");
  EXPECT_EQ(recorder.calls.back().category, kErrFatal);
}

// An operation that still uses the output stream after a report that
// aborts: the document is freed only once the operation has returned.
TEST_F(ErrorReportTest, AbortFreesNothingTheOperationStillHolds) {
  OpenDocument();
  recorder.answer = 1;
  // The destructor writes while the lambda's locals are destroyed, after the return value is set
  // but before the wrapper regains control. If ReportError itself freed the stream, this write and
  // the one following the report would both touch deleted memory.
  struct Flusher {
    CStream* stream;
    ~Flusher() { stream->Write("x", 1); }
  };
  RunExport("Append", [](CPDF& d) {
    Flusher flusher{d.outputStream.get()};
    const EngineResult code = d.ReportError(MakeError(kErrArgument, 115), "Append");
    flusher.stream->Write("y", 1);
    return code;
  });
  EXPECT_FALSE(doc.HaveOpenDoc());
}

TEST_F(ErrorReportTest, EngineExceptionsBecomeReportsUnderTheOperationName) {
  struct Case {
    const char* name;
    void (*thrower)();
    EngineResult code;
  };
  const Case cases[] = {
      {"engine", [] { throw CDrvException(MakeError(kErrFile, 162)); }, MakeError(kErrFile, 162)},
      {"bad_alloc", [] { throw std::bad_alloc(); }, kOutOfMemory},
      {"other", [] { throw std::runtime_error("x"); }, MakeError(kErrFatal, 105)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPDF d;
    Recorder r;
    d.SetOnErrorProc(&r, &Recorder::Callback);
    // The lambda's return type decides what a failed call yields: the error code for EngineResult,
    // 0.0 for double.
    const EngineResult result = capi::Run(d, "ImportPage", [&](CPDF&) -> EngineResult {
      c.thrower();
      return 0;
    });
    EXPECT_EQ(result, c.code);
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].message.rfind("ImportPage: ", 0), 0u);
    // A double result becomes 0.0.
    EXPECT_EQ(capi::Run(d, "GetPageWidth", [&](CPDF&) -> double {
                c.thrower();
                return 1.0;
              }),
              0.0);
  }
}

// Works on a handle from pdfNewPDF instead of the fixture's member, because the test ends by
// freeing and deleting the document through the exports.
TEST(CallerExceptionTest, ReachesTheCallerAndTheDocumentCanBeFreedAndDeleted) {
  PPDF handle = pdfNewPDF();
  ASSERT_NE(handle, nullptr);
  CPDF& doc = *DocumentOf(handle);
  doc.outputStream = std::make_unique<CStream>();
  doc.outputStream->Write("%PDF-1.4", 8);
  ASSERT_EQ(pdfSetOnErrorProc(handle, nullptr, &ThrowingCallback), 1);
  EXPECT_THROW(capi::Succeeds(handle, "Append",
                              [](CPDF& d) {
                                auto held = std::make_unique<std::vector<int>>(100);  // freed while unwinding
                                return d.ReportError(MakeError(kErrArgument, 115), "Append");
                              }),
               CallerError);
  // The callback was to decide: nothing aborted.
  EXPECT_TRUE(doc.HaveOpenDoc());
  // The code was stored before the callback ran, so it survives the exception. It lacks the fatal
  // bit because the callback never returned an answer.
  EXPECT_EQ(doc.lastError, MakeError(kErrArgument, 115));
  EXPECT_STREQ(pdfGetErrorMessage(handle), "Invalid value!");
  // An engine exception reported from the wrapper's own handler lets the
  // caller's exception pass just the same.
  EXPECT_THROW(capi::Succeeds(handle, "Append",
                              [](CPDF&) -> EngineResult { throw CDrvException(MakeError(kErrFile, 162)); }),
               CallerError);
  EXPECT_EQ(pdfFreePDF(handle), 1);
  EXPECT_EQ(pdfDeletePDF(handle), 1);
}

// An out-of-memory report is fatal whatever the callback does, so the exception must not skip the
// abort: the document has to be freed before the caller sees the exception, with no abort left
// pending.
TEST_F(ErrorReportTest, FatalReportStillAbortsWhenTheCallbackThrows) {
  OpenDocument();
  doc.SetOnErrorProc(nullptr, &ThrowingCallback);
  try {
    RunExport("Append", [](CPDF& d) { return d.ReportError(kOutOfMemory, "Append"); });
    FAIL() << "the caller's exception was swallowed";
  } catch (const CallerError& e) {
    EXPECT_STREQ(e.what(), "Append: Out of memory!");
  }
  EXPECT_FALSE(doc.HaveOpenDoc());
  EXPECT_FALSE(doc.AbortPending());
  EXPECT_EQ(doc.lastError, kOutOfMemory);
}

TEST_F(ErrorReportTest, CallbackMayReadTheMessageDuringTheReport) {
  struct Reader {
    CPDF* doc;
    std::string seen;
    static int32_t Callback(void* data, int32_t, const char*, int32_t) {
      auto* self = static_cast<Reader*>(data);
      // This works because lastError is set before the callback is called. Storing it afterwards
      // would hand the callback the text of the previous error, or null.
      self->seen = self->doc->GetErrorMessage();
      return 0;
    }
  } reader{&doc, {}};
  doc.SetOnErrorProc(&reader, &Reader::Callback);
  doc.ReportError(MakeError(kErrState, 100), "EndPage");
  EXPECT_EQ(reader.seen, "No open page!");
}

TEST(CallerCallbacksTest, ProgressAndPageBreakResultsAndExceptions) {
  CPDF doc;
  EXPECT_EQ(doc.CallProgress(1), 0);  // none set
  EXPECT_EQ(doc.CallPageBreak(1, 2, 0), 0);

  struct Seen {
    int32_t initType = 0, initCount = 0, page = 0;
    double x = 0, y = 0;
  } seen;
  doc.SetProgressProc(
      &seen,
      [](void* data, int32_t type, int32_t count) {
        static_cast<Seen*>(data)->initType = type;
        static_cast<Seen*>(data)->initCount = count;
      },
      [](void* data, int32_t page) -> int32_t {
        static_cast<Seen*>(data)->page = page;
        return page == 3 ? 1 : 0;
      });
  doc.CallProgressInit(7);
  EXPECT_EQ(seen.initType, 1);
  EXPECT_EQ(seen.initCount, 7);
  EXPECT_EQ(doc.CallProgress(2), 0);
  // A nonzero answer from the progress callback, given here for page 3, comes back as a warning
  // code and not as the callback's own value. The page break callback's -1 below is passed through
  // as it is.
  EXPECT_EQ(doc.CallProgress(3), MakeError(kErrWarning, 216));
  EXPECT_EQ(seen.page, 3);

  doc.SetOnPageBreakProc(&seen, [](void* data, double x, double y, uint8_t) -> int32_t {
    static_cast<Seen*>(data)->x = x;
    static_cast<Seen*>(data)->y = y;
    return -1;
  });
  EXPECT_EQ(doc.CallPageBreak(10.5, 20, 1), -1);
  EXPECT_EQ(seen.x, 10.5);
  EXPECT_EQ(seen.y, 20);

  doc.SetProgressProc(nullptr, nullptr, [](void*, int32_t) -> int32_t { throw CallerError("stop"); });
  // Called without the export wrapper, the exception shows up in its carrier type CallerException.
  // The tests that go through the wrapper catch the original CallerError.
  EXPECT_THROW(doc.CallProgress(1), CallerException);
}

}  // namespace
