// Imported forms that bend the file's rules: a text value given as a stream,
// parent chains that circle back. Each file is imported whole, written and
// read back as a viewer reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_builder.h"
#include "support/pdf_check.h"

namespace zizi_test {
namespace form_damage {

// One page (object 3) whose /Annots lists `annots`, the form's /Fields
// `fields`, and the objects from 4 on.
std::string FormFile(const std::string& annots, const std::string& fields, const std::vector<std::string>& objects) {
  PdfBuilder b = SimpleDocument(1);
  b.objects[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] >> >>";
  b.objects[2] = "<< /Type /Page /Parent 2 0 R /Annots [" + annots + "] >>";
  for (const std::string& o : objects) b.Add(o);
  return b.Build();
}

std::string PlainStream(const std::string& data, const std::string& extra = "") {
  return "<< /Length " + std::to_string(data.size()) + extra + " >>\nstream\n" + data + "\nendstream";
}

// The file imported with its fields into a document written to name; the
// import's result.
int32_t ImportAll(ImportOutput& out, const std::string& bytes) {
  pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | 0x01000000);
  EXPECT_EQ(pdfOpenImportBuffer(out.pdf, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, nullptr), 0)
      << out.Last();
  return pdfImportPDFFile(out.pdf, 0, 1.0, 1.0);
}

void CloseAndCheck(ImportOutput& out) {
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
}

// Each widget of the written page: its full name, and its /V read through
// its parents ("string:" and the text for a string, else the kind).
std::string WrittenValues(const std::filesystem::path& pdf) {
  const ToolResult read = RunTool({"/usr/bin/python3", "-c",
                                   "import sys, pikepdf\n"
                                   "pdf = pikepdf.open(sys.argv[1])\n"
                                   "for w in pdf.pages[0].get('/Annots', []):\n"
                                   "    names, v, f = [], None, w\n"
                                   "    while f is not None:\n"
                                   "        if '/T' in f: names.insert(0, str(f.T))\n"
                                   "        if v is None and '/V' in f: v = f.V\n"
                                   "        f = f.get('/Parent')\n"
                                   "    kind = 'none' if v is None else 'string:' + str(v) "
                                   "if isinstance(v, pikepdf.String) else type(v).__name__\n"
                                   "    print('.'.join(names), kind)\n",
                                   pdf.string()});
  EXPECT_EQ(read.status, 0) << read.output;
  return read.output;
}

// The message numbers and kinds the document reports.
struct Told {
  std::vector<int32_t> numbers;
  std::vector<int32_t> kinds;
  static int32_t Collect(void* data, int32_t number, const char*, int32_t kind) {
    auto* told = static_cast<Told*>(data);
    told->numbers.push_back(number);
    told->kinds.push_back(kind);
    return 0;
  }
};

const char kWidget[] = "/Type /Annot /Subtype /Widget /Rect [50 700 300 720] /P 3 0 R ";

}  // namespace form_damage


// A text field's /V given as a stream, on the widget or on its parent, read
// as text (decoded through its filters, UTF-16 too) and written as a string.
TEST(FormDamage, TextValueStreamIsReadAsItsText) {
  struct Case {
    const char* name;
    std::string stream;
    bool onParent;
    const char* read;
  };
  const std::string utf16("\xFE\xFF\0O\0s\0l\0o", 10);
  const Case cases[] = {
      {"Plain", form_damage::PlainStream("Long text"), false, "note string:Long text\n"},
      {"Deflated", FlateStream("Deflated text"), false, "note string:Deflated text\n"},
      {"Utf16", form_damage::PlainStream(utf16), false, "note string:Oslo\n"},
      {"OnParent", FlateStream("Shared text"), true, "note string:Shared text\n"},
      // As a control, a string.
      {"String", "(Plain)", false, "note string:Plain\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool isStream = c.stream[0] != '(';
    const std::string v = isStream ? "5 0 R" : c.stream;
    std::vector<std::string> objects;
    if (c.onParent) {
      objects = {std::string("<<") + form_damage::kWidget + "/Parent 6 0 R >>", isStream ? c.stream : "null",
                 "<< /FT /Tx /T (note) /V " + v + " /Kids [4 0 R] >>"};
    } else {
      objects = {std::string("<<") + form_damage::kWidget + "/FT /Tx /T (note) /V " + v + " >>", isStream ? c.stream : "null"};
    }
    ImportOutput out(std::string("damage_stream_") + c.name + ".pdf");
    ASSERT_EQ(form_damage::ImportAll(out, form_damage::FormFile("4 0 R", c.onParent ? "6 0 R" : "4 0 R", objects)), 1) << out.Last();
    form_damage::CloseAndCheck(out);
    if (HasFatalFailure()) return;
    EXPECT_EQ(form_damage::WrittenValues(out.path), c.read);
  }
}

// A stream whose /Length runs past the file's end, or that is empty, gives
// no value, and the field stays.
TEST(FormDamage, BrokenValueStreamGivesNoValue) {
  const std::string cases[] = {"<< /Length 90000 >>\nstream\nShort\nendstream", form_damage::PlainStream("")};
  for (const std::string& stream : cases) {
    SCOPED_TRACE(stream);
    ImportOutput out("damage_stream_broken.pdf");
    ASSERT_EQ(form_damage::ImportAll(out, form_damage::FormFile("4 0 R", "4 0 R",
                                      {std::string("<<") + form_damage::kWidget + "/FT /Tx /T (note) /V 5 0 R >>", stream})),
              1)
        << out.Last();
    form_damage::CloseAndCheck(out);
    if (HasFatalFailure()) return;
    const std::string read = form_damage::WrittenValues(out.path);
    EXPECT_TRUE(read == "note none\n" || read == "note string:Short\n") << read;
  }
}

// A parent chain that circles back (to the widget, to a parent, or a parent
// to itself) is told as a broken file, with the number a looping /Kids gets,
// and the rest of the form is kept.
TEST(FormDamage, ParentLoopIsToldAndTheRestKept) {
  struct Case {
    const char* name;
    std::vector<std::string> chain;  // objects 6 on: the widget's parents
  };
  const Case cases[] = {
      {"ToWidget", {"<< /T (p) /Parent 4 0 R /Kids [4 0 R] >>"}},
      {"ToItself", {"<< /T (p) /Parent 6 0 R /Kids [4 0 R] >>"}},
      {"TwoUp", {"<< /T (p) /Parent 7 0 R /Kids [4 0 R] >>", "<< /T (q) /Parent 6 0 R /Kids [6 0 R] >>"}},
      {"ThreeUpTyped",
       {"<< /T (p) /Parent 7 0 R /Kids [4 0 R] >>", "<< /T (q) /Parent 8 0 R /Kids [6 0 R] >>",
        "<< /T (r) /FT /Tx /Parent 7 0 R /Kids [7 0 R] >>"}},
  };
  for (const bool typed : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (typed ? " typed" : " typeless"));
      std::vector<std::string> objects = {std::string("<<") + form_damage::kWidget + (typed ? "/FT /Tx " : "") + "/Parent 6 0 R >>",
                                          std::string("<<") + form_damage::kWidget + "/FT /Tx /T (good) /V (kept) >>"};
      objects.insert(objects.end(), c.chain.begin(), c.chain.end());
      ImportOutput out(std::string("damage_loop_") + c.name + ".pdf");
      form_damage::Told told;
      pdfSetOnErrorProc(out.pdf, &told, form_damage::Told::Collect);
      ASSERT_EQ(form_damage::ImportAll(out, form_damage::FormFile("4 0 R 5 0 R", "6 0 R 5 0 R", objects)), 1);
      EXPECT_EQ(told.numbers, std::vector<int32_t>{62});
      form_damage::CloseAndCheck(out);
      if (HasFatalFailure()) return;
      EXPECT_EQ(form_damage::WrittenValues(out.path), "good string:kept\n");
    }
  }
}

}  // namespace zizi_test
