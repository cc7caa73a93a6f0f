// Output intents of an import file's catalog as the written file has them,
// read with pikepdf: every text the source gives (its own /Info, an empty
// identifier), its profile's bytes and /N, on both import roads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/import_output.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"

using namespace zizi_test;

namespace {

// One text-free line per intent: its subtype, each text as (text) or -
// when absent, the profile's /N and whether its bytes are the source's.
const char* const kIntentLines = R"PY(
import sys, pikepdf
expected = open(sys.argv[2], "rb").read()
def text(d, key):
    return "(" + str(d[key]) + ")" if key in d else "-"
with pikepdf.open(sys.argv[1]) as pdf:
    for d in pdf.Root.get("/OutputIntents", []):
        p = d.get("/DestOutputProfile")
        profile = ["N=" + str(p.get("/N")), "same" if p.read_bytes() == expected else "other"] if p is not None else ["no profile"]
        print(str(d.get("/S")), text(d, "/OutputConditionIdentifier"), text(d, "/Info"),
              text(d, "/OutputCondition"), text(d, "/RegistryName"), *profile, sep="|")
)PY";

// How many profile streams the written intents name, and how many streams
// the file holds with those bytes.
const char* const kProfileCount = R"PY(
import sys, pikepdf
expected = open(sys.argv[2], "rb").read()
with pikepdf.open(sys.argv[1]) as pdf:
    named = {d.DestOutputProfile.objgen for d in pdf.Root.OutputIntents}
    held = sum(1 for o in pdf.objects if isinstance(o, pikepdf.Stream) and o.read_bytes() == expected)
    print(len(named), held)
)PY";

void PutBe32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A version-2 profile of 1000 bytes: the header, one 'desc' tag, zeros.
std::string Profile(const char* deviceClass, const char* space, const std::string& description) {
  std::string b(1000, '\0');
  PutBe32(b, 0, 1000);
  PutBe32(b, 8, 0x02100000);
  b.replace(12, 4, deviceClass);
  b.replace(16, 4, space);
  b.replace(20, 4, "Lab ");
  b.replace(36, 4, "acsp");
  PutBe32(b, 128, 1);
  b.replace(132, 4, "desc");
  PutBe32(b, 136, 144);
  PutBe32(b, 140, static_cast<uint32_t>(12 + description.size() + 1));
  b.replace(144, 4, "desc");
  PutBe32(b, 152, static_cast<uint32_t>(description.size() + 1));
  b.replace(156, description.size(), description);
  return b;
}

const std::string kCmyk = Profile("prtr", "CMYK", "Coated test press");
const std::string kFogra =
    "<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (FOGRA39) /Info (Coated FOGRA39, 300% TAC) "
    "/RegistryName (http://www.color.org) /DestOutputProfile 5 0 R >>";
const std::string kEmptyId =
    "<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier () /OutputCondition (Offset, coated) "
    "/DestOutputProfile 5 0 R >>";
const std::string kNoInfo = "<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (FOGRA39) "
                            "/DestOutputProfile 5 0 R >>";

// A one-page file whose catalog lists the intents; object 5 is the CMYK
// profile, more objects from 6 on.
std::string IntentSource(const std::string& intents, const std::vector<std::string>& more = {}) {
  PdfBuilder b;
  b.Add("<< /Type /Catalog /Pages 2 0 R /OutputIntents [" + intents + "] >>");
  b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>");
  b.Add(Stream("0 0 1 RG 10 10 50 50 re S"));
  b.Add(Stream(kCmyk, "/N 4"));
  for (const std::string& o : more) b.Add(o);
  return b.Build();
}

// The written file's intent lines; profile holds the bytes expected.
std::vector<std::string> IntentLines(const std::filesystem::path& pdf, const std::filesystem::path& profile) {
  const ToolResult lines = RunTool({"/usr/bin/python3", "-c", kIntentLines, pdf.string(), profile.string()});
  EXPECT_EQ(lines.status, 0) << lines.output;
  std::vector<std::string> result;
  size_t at = 0;
  for (size_t end; (end = lines.output.find('\n', at)) != std::string::npos; at = end + 1)
    result.push_back(lines.output.substr(at, end - at));
  return result;
}

enum class Road { kWhole, kPages };

// The source imported into a new document by one road; the written file's
// intent lines.
std::vector<std::string> Imported(const std::string& name, const std::string& source, Road road,
                                  const char* password = nullptr) {
  const std::filesystem::path in = WriteScratchFile(name + "-in.pdf", source);
  const std::filesystem::path profile = WriteScratchFile(name + "-profile.icc", kCmyk);
  ImportOutput out(name + "-out.pdf");
  EXPECT_EQ(pdfOpenImportFileA(out.pdf, in.c_str(), 0, password), 0) << out.Last();
  if (road == Road::kWhole) {
    EXPECT_EQ(pdfImportPDFFile(out.pdf, 1, 1, 1), 1) << out.Last();
  } else {
    EXPECT_EQ(pdfAppend(out.pdf), 1);
    EXPECT_GE(pdfImportPageEx(out.pdf, 1, 1, 1), 0) << out.Last();
    EXPECT_EQ(pdfEndPage(out.pdf), 1);
    EXPECT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
  }
  EXPECT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
  return IntentLines(out.path, profile);
}

const std::string kFograLine = "/GTS_PDFX|(FOGRA39)|(Coated FOGRA39, 300% TAC)|-|(http://www.color.org)|N=4|same";
const std::string kEmptyIdLine = "/GTS_PDFX|()|(Offset, coated)|(Offset, coated)|-|N=4|same";

}  // namespace

// The intent's own /Info and its identifier, on both roads; an empty
// identifier is kept as it is.
TEST(OutputIntentImport, TextsTravelOnBothRoads) {
  struct Case {
    const char* name;
    std::string intents;
    Road road;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"fogra-whole", kFogra, Road::kWhole, {kFograLine}},
      {"fogra-pages", kFogra, Road::kPages, {kFograLine}},
      {"empty-id-whole", kEmptyId, Road::kWhole, {kEmptyIdLine}},
      {"empty-id-pages", kEmptyId, Road::kPages, {kEmptyIdLine}},
      // Without /Info the identifier stands for it.
      {"no-info", kNoInfo, Road::kWhole, {"/GTS_PDFX|(FOGRA39)|(FOGRA39)|-|-|N=4|same"}},
      // Three intents: each keeps its own texts, in the source's order.
      {"three", kFogra + " " + kNoInfo + " " + kEmptyId, Road::kPages,
       {kFograLine, "/GTS_PDFX|(FOGRA39)|(FOGRA39)|-|-|N=4|same", kEmptyIdLine}},
      // An empty /Info stays empty; an identifier given as a name keeps its
      // text; each intent keeps its own subtype.
      {"empty-info",
       "<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (FOGRA39) /Info () /DestOutputProfile 5 0 R >>",
       Road::kWhole, {"/GTS_PDFX|(FOGRA39)|()|-|-|N=4|same"}},
      {"name-id", "<< /S /GTS_PDFX /OutputConditionIdentifier /FOGRA#33#39 /Info (Coated) /DestOutputProfile 5 0 R >>",
       Road::kPages, {"/GTS_PDFX|(FOGRA39)|(Coated)|-|-|N=4|same"}},
      {"two-subtypes",
       kFogra + " << /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) /Info (display) /DestOutputProfile 5 0 R >>",
       Road::kWhole, {kFograLine, "/GTS_PDFA1|(sRGB)|(display)|-|-|N=4|same"}},
      // Texts in intent objects of their own, as UTF-16 and escaped.
      {"indirect-utf16", "6 0 R", Road::kWhole,
       {"/GTS_PDFX|(Fogra 39)|(Gestrichen – FOGRA39)|(Offset (coated))|-|N=4|same"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source =
        IntentSource(c.intents, {"<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (Fogra 39) "
                                 "/Info <FEFF004700650073007400720069006300680065006E002020130020"
                                 "0046004F00470052004100330039> /OutputCondition (Offset \\(coated\\)) "
                                 "/DestOutputProfile 5 0 R >>"});
    EXPECT_EQ(QpdfCheckBytes(source).status, 0);
    EXPECT_EQ(Imported(std::string("intent-") + c.name, source, c.road), c.expected);
  }
}

// Strings and the profile of an encrypted source are written decrypted.
TEST(OutputIntentImport, EncryptedSources) {
  const std::string plain = IntentSource(kFogra + " " + kEmptyId);
  const std::vector<std::vector<std::string>> ciphers = {{"--encrypt", "user", "owner", "40", "--"},
                                                         {"--encrypt", "user", "owner", "128", "--use-aes=y", "--"},
                                                         {"--encrypt", "user", "owner", "256", "--"}};
  for (const std::vector<std::string>& args : ciphers) {
    const std::string name = "intent-encrypted-" + args[3];
    SCOPED_TRACE(name);
    EXPECT_EQ(Imported(name, QpdfEncrypted(plain, name, args), Road::kWhole, "user"),
              (std::vector<std::string>{kFograLine, kEmptyIdLine}));
  }
}

// An intent the caller adds names its identifier; a document that has one
// takes none from an import file.
TEST(OutputIntentImport, AddedIntentAndTheImportAfterIt) {
  const std::string rgb = Profile("mntr", "RGB ", "Test monitor");
  const std::filesystem::path profile = WriteScratchFile("intent-monitor.icc", rgb);
  const std::filesystem::path in = WriteScratchFile("intent-after-in.pdf", IntentSource(kFogra));
  for (bool import : {false, true}) {
    SCOPED_TRACE(import);
    ImportOutput out(import ? "intent-added-import.pdf" : "intent-added.pdf");
    ASSERT_EQ(pdfAppend(out.pdf), 1);
    ASSERT_EQ(pdfAddRenderingIntentA(out.pdf, profile.c_str()), 0) << out.Last();
    if (import) {
      ASSERT_EQ(pdfOpenImportFileA(out.pdf, in.c_str(), 0, nullptr), 0) << out.Last();
      ASSERT_GE(pdfImportPageEx(out.pdf, 1, 1, 1), 0) << out.Last();
    }
    ASSERT_EQ(pdfEndPage(out.pdf), 1);
    if (import) {
      ASSERT_EQ(pdfImportCatalogObjects(out.pdf), 1) << out.Last();
    }
    ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
    const ToolResult check = QpdfCheck(out.path);
    EXPECT_EQ(check.status, 0) << check.output;
    // /Info as the identifier, or none.
    const std::vector<std::string> lines = IntentLines(out.path, profile);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0] == "/GTS_PDFX|(ICC 001)|(ICC 001)|(Test monitor)|-|N=3|same" ||
                lines[0] == "/GTS_PDFX|(ICC 001)|-|(Test monitor)|-|N=3|same")
        << lines[0];
  }
}

// An intent that cannot come (no identifier, a profile that is no stream
// or no profile) leaves the ones after it in; one named by its registry
// alone comes without a profile.
TEST(OutputIntentImport, ALeftOutIntentKeepsTheRest) {
  struct Case {
    const char* name;
    std::string first;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"no-id", "<< /S /GTS_PDFX /Info (no identifier) /DestOutputProfile 5 0 R >>", {kFograLine}},
      {"bad-profile", "<< /S /GTS_PDFX /OutputConditionIdentifier (X) /DestOutputProfile 6 0 R >>", {kFograLine}},
      {"not-a-dict", "42", {kFograLine}},
      {"registry-only",
       "<< /S /GTS_PDFX /OutputConditionIdentifier (CGATS TR 001) /RegistryName (http://www.color.org) >>",
       {"/GTS_PDFX|(CGATS TR 001)|(CGATS TR 001)|-|(http://www.color.org)|no profile", kFograLine}},
  };
  for (const Case& c : cases) {
    for (Road road : {Road::kWhole, Road::kPages}) {
      const std::string name = std::string("intent-first-") + c.name + (road == Road::kWhole ? "-whole" : "-pages");
      SCOPED_TRACE(name);
      const std::string source = IntentSource(c.first + " " + kFogra, {"<< /N 4 >>"});
      EXPECT_EQ(QpdfCheckBytes(source).status, 0);
      EXPECT_EQ(Imported(name, source, road), c.expected);
    }
  }
}

// Intents that name one profile object write one profile stream.
TEST(OutputIntentImport, SharedProfileWrittenOnce) {
  const std::string source =
      IntentSource(kFogra + " << /S /GTS_PDFA1 /OutputConditionIdentifier (FOGRA39) /DestOutputProfile 5 0 R >>");
  const std::vector<std::string> lines = Imported("intent-shared", source, Road::kWhole);
  ASSERT_EQ(lines.size(), 2u);
  const std::filesystem::path profile = WriteScratchFile("intent-shared-profile.icc", kCmyk);
  const ToolResult count = RunTool({"/usr/bin/python3", "-c", kProfileCount,
                                    (ScratchDir() / "intent-shared-out.pdf").string(), profile.string()});
  EXPECT_EQ(count.status, 0) << count.output;
  EXPECT_EQ(count.output, "1 1\n");
}
