// Every export of kestrova.h, called in every document state with null,
// negative, huge, non-finite and invalid UTF-16 arguments, costs at most
// that call: no sanitizer report, no hang, and every file it leads to is a
// valid PDF without cyclic forms or patterns, negative radii, all-zero
// dashes, media boxes under one unit or inverted print ranges.
//
// The list of exports is read from kestrova.h at configure time, so new
// exports are swept without being named here. Argument values come from
// the parameter types: one argument at a time takes each of its hostile
// values while the others keep a plain one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kestrova.h"
#include "output/pdf_date.h"
#include "security/random_source.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace fs = std::filesystem;

namespace {

enum class State { kNone, kDocument, kPage, kTemplate, kClosed };

const char* StateName(State state) {
  switch (state) {
    case State::kNone: return "none";
    case State::kDocument: return "document";
    case State::kPage: return "page";
    case State::kTemplate: return "template";
    case State::kClosed: return "closed";
  }
  return "?";
}

int32_t Quiet(void*, int32_t, const char*, int32_t) { return 0; }

// What the calls of one export in one state work on.
struct Context {
  static constexpr size_t kBufferSize = 1 << 16;
  static constexpr size_t kBuffers = 16;

  Context() : buffers(new unsigned char[kBuffers * kBufferSize]), gpc(gpcNewGPC()) {
    longPath.assign(70000, 'x');
    longPath16.assign(70000, u'x');
  }
  ~Context() { gpcDeleteGPC(gpc); }

  // Zeroed storage for the pointer argument at position index: input
  // records read as empty, output records have room.
  void* Buffer(size_t index) { return buffers.get() + (index % kBuffers) * kBufferSize; }
  void ClearBuffers() { std::memset(buffers.get(), 0, kBuffers * kBufferSize); }

  PPDF pdf = nullptr;
  std::string path;
  std::u16string path16;
  std::string longPath;
  std::u16string longPath16;
  std::unique_ptr<unsigned char[]> buffers;
  PGPC gpc;
};

template <typename T>
struct Arg {
  T value;
  bool huge;  // a count no buffer of ours could back: pointers go null
};

const uint16_t* U16(const std::u16string& text) { return reinterpret_cast<const uint16_t*>(text.c_str()); }

const std::u16string kEmpty;
const std::u16string kLoneHigh(u"\xD800" u"a");
const std::u16string kLoneLow(u"\xDC00");

template <typename T>
T Plain(Context& c, size_t index) {
  if constexpr (std::is_same_v<T, PPDF>) {
    return c.pdf;
  } else if constexpr (std::is_same_v<T, PGPC>) {
    return c.gpc;
  } else if constexpr (std::is_same_v<T, PFNT> || std::is_same_v<T, void*>) {
    // Font objects, colour-space and attribute pointers come only from the
    // engine, and no pointer tells them from other memory; callback data
    // is never read by the engine.
    return nullptr;
  } else if constexpr (std::is_same_v<T, const char*>) {
    return c.path.c_str();
  } else if constexpr (std::is_same_v<T, const uint16_t*>) {
    return U16(c.path16);
  } else if constexpr (std::is_pointer_v<T>) {
    if constexpr (std::is_function_v<std::remove_pointer_t<T>>) {
      return nullptr;
    } else {
      return reinterpret_cast<T>(c.Buffer(index));
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    return T(10);
  } else if constexpr (std::is_integral_v<T>) {
    return T(1);
  } else {
    return T{};
  }
}

template <typename T>
std::vector<Arg<T>> Hostile(Context& c) {
  if constexpr (std::is_same_v<T, const char*>) {
    return {{nullptr, false},
            {"", false},
            {"/nonexistent-folder/sub/file", false},
            {c.longPath.c_str(), false},
            {"%s%n%x", false}};
  } else if constexpr (std::is_same_v<T, const uint16_t*>) {
    return {{nullptr, false}, {U16(kEmpty), false}, {U16(kLoneHigh), false}, {U16(kLoneLow), false},
            {U16(c.longPath16), false}};
  } else if constexpr (std::is_pointer_v<T>) {
    if constexpr (std::is_function_v<std::remove_pointer_t<T>>) {
      return {};
    } else {
      return {{nullptr, false}};
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    constexpr T inf = std::numeric_limits<T>::infinity();
    return {{std::numeric_limits<T>::quiet_NaN(), false},
            {inf, false},
            {-inf, false},
            {T(-1), false},
            {T(0), false},
            {T(1e30), false},
            {T(-1e30), false},
            {std::numeric_limits<T>::max(), false},
            {std::numeric_limits<T>::denorm_min(), false}};
  } else if constexpr (std::is_same_v<T, bool>) {
    return {{false, false}, {true, false}};
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return {{T(0), false},
            {T(-1), false},
            {std::numeric_limits<T>::min(), false},
            {T(2), false},
            {std::numeric_limits<T>::max(), true}};
  } else if constexpr (std::is_integral_v<T>) {
    return {{T(0), false},
            {T(2), false},
            {T(std::numeric_limits<T>::max() / 2 + 1), true},
            {std::numeric_limits<T>::max(), true}};
  } else {
    return {};
  }
}

// Null for data pointers, the plain value for everything else.
template <typename T>
T NullIfData(T value) {
  if constexpr (std::is_pointer_v<T> && !std::is_same_v<T, PPDF> && !std::is_same_v<T, PGPC>) {
    return nullptr;
  } else {
    return value;
  }
}

template <typename R, typename... A, size_t... I>
void SweepArguments(Context& c, R (*fn)(A...), std::index_sequence<I...>) {
  using Args = std::tuple<A...>;
  const Args plain{Plain<A>(c, I)...};
  c.ClearBuffers();
  std::apply(fn, plain);
  // One argument at a time through its hostile values.
  (
      [&] {
        using T = std::tuple_element_t<I, Args>;
        for (const Arg<T>& arg : Hostile<T>(c)) {
          Args call = plain;
          if (arg.huge) call = Args{NullIfData(std::get<I>(plain))...};
          std::get<I>(call) = arg.value;
          c.ClearBuffers();
          std::apply(fn, call);
        }
      }(),
      ...);
}

template <typename R, typename... A>
void Sweep(Context& c, R (*fn)(A...)) {
  SweepArguments(c, fn, std::index_sequence_for<A...>{});
}

struct Export {
  const char* name;
  void (*sweep)(Context&);
};

// The list leaves out the calls that make or destroy a handle: the
// handle's life cycle has its own tests.
#define ZIZI_SWEEP(fn) {#fn, [](Context& c) { Sweep(c, &fn); }},
const Export kExports[] = {
#include "export_sweep_list.inc"
};
#undef ZIZI_SWEEP

PPDF Open(State state, const std::string& path) {
  PPDF pdf = pdfNewPDF();
  pdfSetOnErrorProc(pdf, nullptr, &Quiet);
  if (state == State::kNone) return pdf;
  EXPECT_EQ(pdfCreateNewPDFA(pdf, path.c_str()), 1);
  if (state == State::kDocument) return pdf;
  if (state == State::kClosed) {
    EXPECT_EQ(pdfAppend(pdf), 1);
    EXPECT_EQ(pdfEndPage(pdf), 1);
    EXPECT_EQ(pdfCloseFile(pdf), 1);
    return pdf;
  }
  EXPECT_EQ(pdfAppend(pdf), 1);
  if (state == State::kTemplate) {
    EXPECT_GE(pdfBeginTemplate(pdf, 100, 100), 0);
  }
  return pdf;
}

// Ends whatever the calls left open and writes the document.
void Finish(PPDF pdf, const fs::path& memoryCopy) {
  pdfSetOnErrorProc(pdf, nullptr, &Quiet);
  pdfSetErrorMode(pdf, 0);
  for (int i = 0; i < 100 && pdfEndTemplate(pdf) > 0; ++i) {
  }
  pdfEndPage(pdf);
  if (pdfHaveOpenDoc(pdf) == 1) pdfCloseFile(pdf);
  uint32_t size = 0;
  const uint8_t* bytes = pdfGetBuffer(pdf, &size);
  if (bytes != nullptr && size > 0) {
    std::ofstream(memoryCopy, std::ios::binary).write(reinterpret_cast<const char*>(bytes), size);
  }
  pdfDeletePDF(pdf);
}

class ExportSweep : public testing::TestWithParam<State> {};

TEST_P(ExportSweep, EveryExportSurvivesHostileArguments) {
  const State state = GetParam();
  const fs::path dir = zizi_test::ScratchDir() / (std::string("sweep_") + StateName(state));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Every export's documents get the same clock and the same random
  // numbers: calls that leave the same document write the same bytes,
  // which are then checked once.
  struct FixedSeams {
    FixedSeams() { ZADADU::clock_seam::Fix(1700000000); }
    ~FixedSeams() {
      ZADADU::clock_seam::Reset();
      ZADADU::random_seam::Reset();
    }
  } seams;
  Context c;
  for (const Export& e : kExports) {
    SCOPED_TRACE(e.name);
    ZADADU::random_seam::Fix(1);
    const std::string stem = (dir / (std::string(e.name) + "_")).string();
    // The state's own document is in memory; paths the calls are given
    // lead to files beside it.
    c.path = stem + "given.pdf";
    c.path16.assign(c.path.begin(), c.path.end());
    c.pdf = Open(state, "");
    e.sweep(c);
    Finish(c.pdf, stem + "memory.pdf");
    gpcReset(c.gpc);
  }

  // No call may leave an empty file behind, and every PDF must hold up.
  std::vector<std::string> argv{"/usr/bin/python3", ZIZI_PDF_OBJECT_CHECK};
  std::unordered_set<std::string> seen;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    EXPECT_GT(entry.file_size(), 0u) << entry.path();
    if (seen.insert(zizi_test::ReadWholeFile(entry.path())).second) argv.push_back(entry.path().string());
  }
  if (argv.size() == 2) return;
  const zizi_test::ToolResult check = zizi_test::RunTool(argv);
  EXPECT_EQ(check.status, 0) << check.output;
}

// The object check finds each fault it looks for.
TEST(PdfObjectCheck, FindsEachFault) {
  struct Case {
    const char* name;
    std::vector<std::string> objects;  // behind a catalog (1) and a page tree (2)
    const char* fault;                 // empty for a sound file
  };
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R";
  const Case cases[] = {
      {"sound", {page + " >>", zizi_test::FlateStream("[3 1] 0 d 0 0 m 10 10 l S")}, ""},
      {"form cycle",
       {page + " /Resources << /XObject << /F 5 0 R >> >> >>", zizi_test::FlateStream("/F Do"),
        zizi_test::FlateStream("/G Do", "/Type /XObject /Subtype /Form /BBox [0 0 1 1] "
                                        "/Resources << /XObject << /G 6 0 R >> >>"),
        zizi_test::FlateStream("/F Do", "/Type /XObject /Subtype /Form /BBox [0 0 1 1] "
                                        "/Resources << /XObject << /F 5 0 R >> >>")},
       "cycle through"},
      {"pattern in itself",
       {page + " >>", zizi_test::FlateStream(""),
        zizi_test::FlateStream("/Pattern cs /P scn", "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] "
                                                     "/XStep 1 /YStep 1 /Resources << /Pattern << /P 5 0 R >> >>")},
       "cycle through"},
      {"negative radius",
       {page + " >>", zizi_test::FlateStream(""),
        "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 -1 0 0 5] /Function 6 0 R >>",
        "<< /FunctionType 2 /Domain [0 1] /N 1 >>"},
       "negative radius"},
      {"zero dash in state", {page + " >>", zizi_test::FlateStream(""), "<< /Type /ExtGState /D [[0 0] 0] >>"},
       "all-zero dash array"},
      {"zero dash in content", {page + " >>", zizi_test::FlateStream("[0 0.0] 2 d 0 0 m 1 1 l S")},
       "all-zero dash in content"},
      {"thin media box",
       {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 0.5] /Contents 4 0 R >>", zizi_test::FlateStream("")},
       "media box"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zizi_test::PdfBuilder b;
    b.Add("<< /Type /Catalog /Pages 2 0 R >>");
    b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    for (const std::string& object : c.objects) b.Add(object);
    const fs::path file = zizi_test::WriteScratchFile(std::string("object_check_") + c.name + ".pdf", b.Build());
    const zizi_test::ToolResult result = zizi_test::RunTool({"/usr/bin/python3", ZIZI_PDF_OBJECT_CHECK, file.string()});
    if (*c.fault == '\0') {
      EXPECT_EQ(result.status, 0) << result.output;
    } else {
      EXPECT_EQ(result.status, 1) << result.output;
      EXPECT_NE(result.output.find(c.fault), std::string::npos) << result.output;
    }
  }
  // Print ranges: a page below 1 or a first page above its last.
  for (const char* range : {"[0 2]", "[3 2]"}) {
    zizi_test::PdfBuilder b;
    b.Add(std::string("<< /Type /Catalog /Pages 2 0 R /ViewerPreferences << /PrintPageRange ") + range + " >> >>");
    b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Add(page + " >>");
    b.Add(zizi_test::FlateStream(""));
    const fs::path file = zizi_test::WriteScratchFile("object_check_range.pdf", b.Build());
    const zizi_test::ToolResult result = zizi_test::RunTool({"/usr/bin/python3", ZIZI_PDF_OBJECT_CHECK, file.string()});
    EXPECT_NE(result.output.find("print range"), std::string::npos) << range << ": " << result.output;
  }
}

INSTANTIATE_TEST_SUITE_P(States, ExportSweep,
                         testing::Values(State::kNone, State::kDocument, State::kPage, State::kTemplate,
                                         State::kClosed),
                         [](const testing::TestParamInfo<State>& info) { return StateName(info.param); });

}  // namespace
