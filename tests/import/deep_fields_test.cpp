// Imported forms whose keys sit one, two and three levels above their
// widgets: each widget, written, reads its type, flags, value and options
// through its parents as a viewer does, and is drawn from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "import/import_output.h"
#include "kestrova.h"
#include "support/pdf_check.h"
#include "support/test_paths.h"

namespace zizi_test {
namespace {

std::string FormScript() { return ImportScript("deep_fields.py"); }

std::filesystem::path MakeForm(const std::string& form) { return MakeScriptForm("deep_fields.py", "deep", form); }

// Widgets of the written file by full name: key=value entries, read through
// the widget's parents (deep_fields.py check).
using Widgets = std::multimap<std::string, std::map<std::string, std::string>>;

Widgets ReadWidgets(const std::filesystem::path& pdf) {
  const ToolResult read = RunTool({"/usr/bin/python3", FormScript(), "check", pdf.string()});
  EXPECT_EQ(read.status, 0) << read.output;
  Widgets widgets;
  std::istringstream lines(read.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream parts(line);
    std::string name, part;
    std::getline(parts, name, '|');
    std::map<std::string, std::string> keys;
    while (std::getline(parts, part, '|')) {
      const size_t eq = part.find('=');
      if (eq != std::string::npos) keys[part.substr(0, eq)] = part.substr(eq + 1);
    }
    widgets.emplace(name, keys);
  }
  return widgets;
}

// The one widget of that name.
std::map<std::string, std::string> Widget(const Widgets& widgets, const std::string& name) {
  EXPECT_EQ(widgets.count(name), 1u) << name;
  const auto at = widgets.find(name);
  return at == widgets.end() ? std::map<std::string, std::string>{} : at->second;
}

uint32_t Flags(const std::map<std::string, std::string>& widget) {
  const auto at = widget.find("Ff");
  return at == widget.end() ? 0 : static_cast<uint32_t>(std::strtoul(at->second.c_str(), nullptr, 10));
}

void ImportForm(ImportOutput& out, const std::filesystem::path& source, int32_t page = 1) {
  pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | 0x01000000);
  ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
  ASSERT_EQ(pdfImportPDFFile(out.pdf, page, 1.0, 1.0), page) << out.Last();
}

void CloseAndCheck(ImportOutput& out) {
  ASSERT_EQ(pdfCloseFile(out.pdf), 1) << out.Last();
  const ToolResult check = QpdfCheck(out.path);
  EXPECT_EQ(check.status, 0) << check.output;
}

// Width of the ink between heights y0 and y1 (PDF points from the bottom of
// a 400 pt page) as pdftoppm draws it at 72 dpi.
int InkSpan(const std::filesystem::path& pdf, int page, double y0, double y1) {
  const Pixels pixels = RenderPage(pdf, page, 72);
  int left = pixels.width, right = -1;
  for (int y = static_cast<int>(400 - y1) + 2; y < static_cast<int>(400 - y0) - 1 && y < pixels.height; ++y)
    for (int x = 0; x < pixels.width; ++x)
      if (pixels.At(x, y)[0] < 128) left = std::min(left, x), right = std::max(right, x);
  return right < left ? 0 : right - left;
}

// Push button, combo box and comb with their /FT and /Ff on the top parent
// of three levels (and, as a control, on the middle one).
TEST(DeepFields, TypeAndFlagsFromAnyParentUp) {
  for (const char* form : {"deep_types", "middle_types"}) {
    SCOPED_TRACE(form);
    ImportOutput out(std::string("deep_out_") + form + ".pdf");
    ImportForm(out, MakeForm(form));
    if (HasFatalFailure()) return;
    CloseAndCheck(out);
    const Widgets widgets = ReadWidgets(out.path);
    const auto push = Widget(widgets, "g_push.push");
    EXPECT_EQ(push.at("FT"), "/Btn");
    EXPECT_NE(Flags(push) & 65536, 0u);
    EXPECT_EQ(push.at("CA"), "Press");
    const auto combo = Widget(widgets, "g_combo.combo");
    EXPECT_EQ(combo.at("FT"), "/Ch");
    EXPECT_NE(Flags(combo) & 131072, 0u);
    EXPECT_EQ(combo.at("V"), "Banana");
    const std::string text = PdfToText(out.path, 1);
    EXPECT_NE(text.find("Press"), std::string::npos) << text;
    EXPECT_NE(text.find("Banana"), std::string::npos) << text;
    EXPECT_EQ(text.find("Apple"), std::string::npos) << text;
    EXPECT_EQ(text.find("Cherry"), std::string::npos) << text;
  }
}

// AB12CD in a 180 pt comb of six cells spreads over them, whichever level
// holds the comb flag and the length.
TEST(DeepFields, CombDrawnOverItsCellsFromAnyLevel) {
  struct Case {
    const char* form;
    const char* name;
    double y;
  };
  for (const Case& c : {Case{"deep_types", "g_comb.comb", 200}, Case{"deep_types", "comb2", 150},
                        Case{"deep_types", "g_top.comb", 100}, Case{"middle_types", "comb1", 200}}) {
    SCOPED_TRACE(c.name);
    ImportOutput out(std::string("deep_comb_") + c.name + ".pdf");
    ImportForm(out, MakeForm(c.form));
    if (HasFatalFailure()) return;
    CloseAndCheck(out);
    const auto comb = Widget(ReadWidgets(out.path), c.name);
    EXPECT_EQ(comb.at("V"), "AB12CD");
    EXPECT_EQ(comb.at("MaxLen"), "6");
    EXPECT_GE(InkSpan(out.path, 1, c.y, c.y + 24), 100);
  }
}

// A text field's value as the getter gives it (8-bit).
std::string TextValue(PPDF pdf, const char* name) {
  const int32_t field = pdfFindFieldA(pdf, name);
  EXPECT_GE(field, 0) << name;
  const void* value = nullptr;
  const void* defaultValue = nullptr;
  int32_t unicode = 0, defaultUnicode = 0;
  EXPECT_EQ(pdfGetTextFieldValue(pdf, field, &value, &unicode, &defaultValue, &defaultUnicode), 1) << name;
  return value == nullptr ? "" : static_cast<const char*>(value);
}

// How often word stands in text.
size_t WordCount(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// FDF values nested by /Kids land on their own fields, whichever level holds
// the type; an entry's own value is applied before its kids'. So down three
// levels of /Kids to a text field, a combo box, a list and a radio group
// typed at the top, and to a named widget under a combo box.
TEST(DeepFields, NestedFdfValuesLandOnTheirOwnFields) {
  struct Case {
    const char* form;
    const char* fields;
    std::map<std::string, std::string> expected;  // widget: V
    bool text;                                    // the getter gives each value too
  };
  const Case cases[] = {
      {"trip", "<< /T (trip) /Kids [<< /T (city) /V (Rome) >>] >>",
       {{"trip.city", "Rome"}, {"trip.date", "May"}, {"addr", "Turin"}}, true},
      {"trip", "<< /T (city) /V (Rome) >>", {{"trip.city", "Rome"}, {"trip.date", "May"}}, true},
      {"mix", "<< /T (mix) /V (Xavier) /Kids [<< /T (sub) /V (Yvonne) >>] >>", {{"mix", "Xavier"}, {"mix.sub", "Yvonne"}},
       false},
      {"type_3_up", "<< /T (p) /Kids [<< /T (p) /Kids [<< /T (p) /Kids [<< /T (deep) /V (Rome) >>] >>] >>] >>",
       {{"p.p.p.deep", "Rome"}}, true},
      {"choices_up3",
       "<< /T (g_combo) /Kids [<< /T (mid) /Kids [<< /T (combo) /V (Cherry) >>] >>] >> "
       "<< /T (g_list) /Kids [<< /T (mid) /Kids [<< /T (list) /V (Apple) >>] >>] >>",
       {{"g_combo.mid.combo", "Cherry"}, {"g_list.mid.list", "Apple"}}, false},
      {"choice_named", "<< /T (pick) /Kids [<< /T (a) /V (Cherry) >>] >>",
       {{"pick", "Banana"}, {"pick.a", "Cherry"}, {"pick.b", "Cherry"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    ImportOutput out(std::string("deep_fdf_") + c.form + ".pdf");
    ImportForm(out, MakeForm(c.form));
    if (HasFatalFailure()) return;
    ASSERT_EQ(LoadFdfFields(out, c.form, c.fields), 1) << out.Last();
    for (const auto& [name, value] : c.expected) {
      if (c.text) {
        EXPECT_EQ(TextValue(out.pdf, name.c_str()), value) << name;
      }
    }
    CloseAndCheck(out);
    const Widgets widgets = ReadWidgets(out.path);
    for (const auto& [name, value] : c.expected) {
      EXPECT_EQ(Widget(widgets, name).at("V"), value) << name;
      EXPECT_EQ(Widget(widgets, name).at("QV"), value) << name;
    }
  }
}

// FDF values for combo boxes and lists whose type and options sit on a
// parent, two or three levels up: the option named by its text or its
// export value is chosen, an editable combo box takes other text as typed
// in (an entry without a value clears it), and the page shows the new
// choice. Control: a combo box in one object.
TEST(DeepFields, NestedFdfChoosesOptionsOfChoiceFields) {
  struct Case {
    const char* form;
    const char* fields;
    std::map<std::string, std::string> expected;  // widget: V
    std::map<std::string, size_t> words;          // times each word is on the page
  };
  const Case cases[] = {
      {"choices_up2",
       "<< /T (g_combo) /Kids [<< /T (combo) /V (Cherry) >>] >> << /T (g_list) /Kids [<< /T (list) /V (Apple) >>] >>",
       {{"g_combo.combo", "Cherry"}, {"g_list.list", "Apple"}}, {{"Cherry", 2}, {"Banana", 1}}},
      {"choices_up3",
       "<< /T (g_combo) /Kids [<< /T (mid) /Kids [<< /T (combo) /V (Cherry) >>] >>] >>"
       "<< /T (g_list) /Kids [<< /T (mid) /Kids [<< /T (list) /V (Apple) >>] >>] >>",
       {{"g_combo.mid.combo", "Cherry"}, {"g_list.mid.list", "Apple"}}, {{"Cherry", 2}, {"Banana", 1}}},
      {"typed_combo3", "<< /T (g_combo) /Kids [<< /T (combo) /V (Other) >>] >>", {{"g_combo.combo", "Other"}},
       {{"Other", 1}, {"Typed", 0}}},
      {"typed_combo2", "<< /T (combo) /V (Banana) >>", {{"combo", "Banana"}}, {{"Banana", 1}, {"Typed", 0}}},
      {"typed_combo2", "<< /T (combo) >>", {{"combo", ""}}, {{"Typed", 0}}},
      {"export_choices", "<< /T (combo) /V (B2) >> << /T (g_list) /Kids [<< /T (mid) /Kids [<< /T (list) /V (B2) >>] >>] >>",
       {{"combo", "B2"}, {"g_list.mid.list", "B2"}}, {{"Banana", 2}, {"Apple", 1}}},
      {"typed_combo1", "<< /T (combo) /V (Banana) >>", {{"combo", "Banana"}}, {{"Banana", 1}, {"Typed", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + " " + c.fields);
    ImportOutput out(std::string("deep_fdf_") + c.form + ".pdf");
    ImportForm(out, MakeForm(c.form));
    if (HasFatalFailure()) return;
    ASSERT_EQ(LoadFdfFields(out, c.form, c.fields), 1) << out.Last();
    CloseAndCheck(out);
    const Widgets widgets = ReadWidgets(out.path);
    for (const auto& [name, value] : c.expected) EXPECT_EQ(Widget(widgets, name).at("V"), value) << name;
    const std::string text = PdfToText(out.path, 1);
    for (const auto& [word, times] : c.words) EXPECT_EQ(WordCount(text, word), times) << word << " in " << text;
  }
}

// The engine's own tree (group trip, group leg, text city) filled by /Kids.
TEST(DeepFields, NestedFdfFillsTheEnginesOwnTree) {
  ImportOutput out("deep_fdf_own.pdf");
  ASSERT_EQ(pdfAppend(out.pdf), 1);
  const int32_t trip = pdfCreateGroupField(out.pdf, "trip", -1);
  const int32_t leg = pdfCreateGroupField(out.pdf, "leg", trip);
  ASSERT_GE(pdfCreateTextField(out.pdf, "city", leg, 0, 0, 50, 50, 150, 20), 0) << out.Last();
  ASSERT_EQ(LoadFdfFields(out, "own", "<< /T (trip) /Kids [<< /T (leg) /Kids [<< /T (city) /V (Rome) >>] >>] >>"), 1)
      << out.Last();
  EXPECT_EQ(TextValue(out.pdf, "trip.leg.city"), "Rome");
}

// Full names found down the tree when a field's own name holds a dot, at the
// top and under a parent, beside the same parts as three fields: each read,
// set, and written with its own value.
TEST(DeepFields, DottedOwnNamesFoundAndSet) {
  ImportOutput out("deep_dotted.pdf");
  ImportForm(out, MakeForm("dotted"));
  if (HasFatalFailure()) return;
  const std::map<std::string, std::pair<std::string, std::string>> fields = {
      {"p.a.b", {"One", "Uno"}}, {"p2.a.b", {"Two", "Due"}}, {"q.r", {"Three", "Tre"}}};
  for (const auto& [name, values] : fields) {
    EXPECT_EQ(TextValue(out.pdf, name.c_str()), values.first) << name;
    ASSERT_EQ(pdfSetTextFieldValueA(out.pdf, pdfFindFieldA(out.pdf, name.c_str()), values.second.c_str(), nullptr, 0),
              1)
        << name << out.Last();
  }
  CloseAndCheck(out);
  const Widgets widgets = ReadWidgets(out.path);
  for (const auto& [name, values] : fields) {
    EXPECT_EQ(Widget(widgets, name).at("V"), values.second) << name;
  }
}

// A widget with a name of its own beside a bare widget under mix is a field:
// it keeps its /T and its value, and setting it leaves mix's value alone.
TEST(DeepFields, NamedKidIsAFieldOfItsOwn) {
  for (const char* form : {"mix", "mix_typed", "mix_field"}) {
    SCOPED_TRACE(form);
    ImportOutput out(std::string("deep_named_") + form + ".pdf");
    ImportForm(out, MakeForm(form));
    if (HasFatalFailure()) return;
    EXPECT_EQ(TextValue(out.pdf, "mix.sub"), "Own");
    EXPECT_EQ(TextValue(out.pdf, "mix"), "Shared");
    ASSERT_EQ(pdfSetTextFieldValueA(out.pdf, pdfFindFieldA(out.pdf, "mix.sub"), "Yvonne", nullptr, 0), 1) << out.Last();
    EXPECT_EQ(TextValue(out.pdf, "mix"), "Shared");
    CloseAndCheck(out);
    const Widgets widgets = ReadWidgets(out.path);
    EXPECT_EQ(Widget(widgets, "mix").at("V"), "Shared");
    EXPECT_EQ(Widget(widgets, "mix.sub").at("V"), "Yvonne");
  }
  // Untouched, both read through their parents as imported.
  ImportOutput out("deep_named_untouched.pdf");
  ImportForm(out, MakeForm("mix"));
  if (HasFatalFailure()) return;
  CloseAndCheck(out);
  const Widgets widgets = ReadWidgets(out.path);
  EXPECT_EQ(Widget(widgets, "mix").at("V"), "Shared");
  EXPECT_EQ(Widget(widgets, "mix.sub").at("V"), "Own");
}

// Widgets with names of their own under a combo box and a list are fields:
// each is written with its own value (or reads its parent's without one),
// as pikepdf and qpdf read them; one set by index changes alone.
TEST(DeepFields, NamedChoiceWidgetsHoldTheirOwnValues) {
  for (const bool set : {false, true}) {
    SCOPED_TRACE(set ? "set" : "as imported");
    ImportOutput out(std::string("deep_choice_named") + (set ? "_set.pdf" : ".pdf"));
    ImportForm(out, MakeForm("choice_named"));
    if (HasFatalFailure()) return;
    if (set) {
      ASSERT_EQ(pdfSetFieldExpValue(out.pdf, pdfFindFieldA(out.pdf, "pick.a"), 2, "Cherry", nullptr, 1), 1)
          << out.Last();
    }
    CloseAndCheck(out);
    const Widgets widgets = ReadWidgets(out.path);
    const std::map<std::string, std::string> expected = {
        {"pick", "Banana"}, {"pick.a", set ? "Cherry" : "Apple"}, {"pick.b", "Cherry"}, {"pick.d", "Banana"},
        {"lst.c", "Banana"}};
    for (const auto& [name, value] : expected) {
      const auto widget = Widget(widgets, name);
      EXPECT_EQ(widget.at("V"), value) << name;
      EXPECT_EQ(widget.at("QV"), value) << name;
      EXPECT_EQ(widget.at("Opt"), "Apple,Banana,Cherry") << name;
    }
  }
}

// A choice parent's value that is no option (text typed into a combo box,
// a list value beside its options) stays the parent's: its bare widgets and
// its named ones without a value show it, whichever widget built it.
TEST(DeepFields, ChoiceParentValueOutsideItsOptions) {
  for (const char* form : {"choice_typed", "choice_typed_named_first"}) {
    for (const bool flatten : {false, true}) {
      SCOPED_TRACE(std::string(form) + (flatten ? " flattened" : ""));
      ImportOutput out(std::string("deep_") + form + (flatten ? "_flat.pdf" : "_out.pdf"));
      ImportForm(out, MakeForm(form));
      if (HasFatalFailure()) return;
      if (flatten) {
        ASSERT_EQ(pdfFlattenForm(out.pdf), 1) << out.Last();
      }
      CloseAndCheck(out);
      if (!flatten) {
        const Widgets widgets = ReadWidgets(out.path);
        const std::map<std::string, std::string> expected = {
            {"pick", "Zed"}, {"pick.a", "Zed"}, {"pick.b", "Apple"}, {"lst", "Banana"}, {"lst.c", "Banana"}};
        for (const auto& [name, value] : expected) {
          const auto widget = Widget(widgets, name);
          EXPECT_EQ(widget.at("V"), value) << name;
          EXPECT_EQ(widget.at("QV"), value) << name;
        }
      }
      // The two combo widgets showing the typed text draw it, and only they.
      const std::string text = PdfToText(out.path, 1);
      size_t drawn = 0;
      for (size_t at = text.find("Zed"); at != std::string::npos; at = text.find("Zed", at + 1)) ++drawn;
      EXPECT_EQ(drawn, 2u) << text;
    }
  }
}

// Check boxes with names of their own under c0 keep their own states.
TEST(DeepFields, NamedCheckBoxesKeepTheirOwnStates) {
  ImportOutput out("deep_checks.pdf");
  ImportForm(out, MakeForm("checks"));
  if (HasFatalFailure()) return;
  CloseAndCheck(out);
  const Widgets widgets = ReadWidgets(out.path);
  const auto a = Widget(widgets, "c0.a"), b = Widget(widgets, "c0.b");
  EXPECT_EQ(a.at("V"), "/On");
  EXPECT_EQ(a.at("AS"), "/On");
  EXPECT_EQ(b.at("V"), "/Off");
  EXPECT_EQ(b.at("AS"), "/Off");
}

// Setting trip.city sets city's value (not trip's, not date's), and the
// flattened page shows it; so does a value on the widget's parent.
TEST(DeepFields, SetThenFlattenedShowsTheValue) {
  ImportOutput out("deep_flat.pdf");
  ImportForm(out, MakeForm("trip"));
  if (HasFatalFailure()) return;
  ASSERT_EQ(pdfSetTextFieldValueA(out.pdf, pdfFindFieldA(out.pdf, "trip.city"), "Bergen", nullptr, 0), 1)
      << out.Last();
  EXPECT_EQ(TextValue(out.pdf, "trip.city"), "Bergen");
  EXPECT_EQ(TextValue(out.pdf, "trip.date"), "May");
  ASSERT_EQ(pdfFlattenForm(out.pdf), 1) << out.Last();
  CloseAndCheck(out);
  const std::string text = PdfToText(out.path, 1);
  for (const char* shown : {"Bergen", "May", "Turin"}) EXPECT_NE(text.find(shown), std::string::npos) << shown;
  EXPECT_EQ(text.find("Oslo"), std::string::npos) << text;

  // The engine's own trip.leg.city.
  ImportOutput own("deep_flat_own.pdf");
  ASSERT_EQ(pdfAppend(own.pdf), 1);
  const int32_t leg = pdfCreateGroupField(own.pdf, "leg", pdfCreateGroupField(own.pdf, "trip", -1));
  const int32_t city = pdfCreateTextField(own.pdf, "city", leg, 0, 0, 50, 50, 150, 20);
  ASSERT_EQ(pdfSetTextFieldValueA(own.pdf, city, "Bergen", nullptr, 0), 1) << own.Last();
  ASSERT_EQ(pdfEndPage(own.pdf), 1);
  ASSERT_EQ(pdfFlattenForm(own.pdf), 1) << own.Last();
  CloseAndCheck(own);
  EXPECT_NE(PdfToText(own.path, 1).find("Bergen"), std::string::npos);
}

// The buttons' /AS in page order and the group's /V, read from the file.
std::string RadioStates(const std::filesystem::path& pdf, const std::string& group = "dir") {
  std::string states, value;
  const Widgets widgets = ReadWidgets(pdf);
  for (auto [at, end] = widgets.equal_range(group); at != end; ++at) {
    states += at->second.at("AS") + " ";
    value = at->second.at("V");
  }
  return states + "V=" + value;
}

// Every button of an imported radio group can be set by index, and an FDF
// export value turns the others off as a name does.
TEST(DeepFields, RadioButtonsSetByIndexAndByExportValue) {
  struct Case {
    std::vector<int32_t> indices;  // set in turn through pdfSetFieldExpValue
    const char* fdf;               // or an FDF entry for dir
    const char* expected;
  };
  const Case cases[] = {
      {{1, 0}, nullptr, "/0 /Off V=/0"},
      {{1}, nullptr, "/Off /1 V=/1"},
      {{}, "<< /T (dir) /V (South) >>", "/Off /1 V=/1"},
      {{}, "<< /T (dir) /V /1 >>", "/Off /1 V=/1"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected + std::string(c.fdf != nullptr ? c.fdf : ""));
    ImportOutput out("deep_radio_" + std::to_string(n++) + ".pdf");
    ImportForm(out, MakeForm("radio_lists"));
    if (HasFatalFailure()) return;
    const int32_t dir = pdfFindFieldA(out.pdf, "dir");
    ASSERT_GE(dir, 0);
    for (const int32_t i : c.indices) {
      const std::string name = std::to_string(i);
      EXPECT_EQ(pdfSetFieldExpValue(out.pdf, dir, i, name.c_str(), name.c_str(), 1), 1) << i << ": " << out.Last();
    }
    if (c.fdf != nullptr) {
      ASSERT_EQ(LoadFdfFields(out, "radio", c.fdf), 1) << out.Last();
    }
    CloseAndCheck(out);
    EXPECT_EQ(RadioStates(out.path), c.expected);
  }
}

// A radio group whose /FT and radio flags sit only on a parent two or three
// levels above its buttons: imported as a radio group, its buttons keep
// their states and each can be set by index or by FDF through its parents.
TEST(DeepFields, RadioFlagFromAnyParentUp) {
  struct Case {
    const char* form;
    const char* name;
    const char* fdf;  // the first button turned on through nested /Kids
  };
  for (const Case& c : {Case{"radio_up2", "g_dir.dir", "<< /T (g_dir) /Kids [<< /T (dir) /V /0 >>] >>"},
                        Case{"radio_up3", "g_dir.mid.dir",
                             "<< /T (g_dir) /Kids [<< /T (mid) /Kids [<< /T (dir) /V /0 >>] >>] >>"}}) {
    for (const char* road : {"", "set", "fdf"}) {
      const std::string how = road;
      const bool set = !how.empty();
      SCOPED_TRACE(c.name + (" " + how));
      ImportOutput out(std::string("deep_") + c.form + "_" + how + ".pdf");
      ImportForm(out, MakeForm(c.form));
      if (HasFatalFailure()) return;
      if (how == "set") {
        EXPECT_EQ(pdfSetFieldExpValue(out.pdf, pdfFindFieldA(out.pdf, c.name), 0, "0", "0", 1), 1) << out.Last();
      } else if (how == "fdf") {
        ASSERT_EQ(LoadFdfFields(out, c.form, c.fdf), 1) << out.Last();
      }
      CloseAndCheck(out);
      const Widgets widgets = ReadWidgets(out.path);
      ASSERT_EQ(widgets.count(c.name), 2u);
      for (auto [at, end] = widgets.equal_range(c.name); at != end; ++at) {
        EXPECT_EQ(at->second.at("FT"), "/Btn");
        EXPECT_EQ(Flags(at->second) & 49152, 49152u);
      }
      EXPECT_EQ(RadioStates(out.path, c.name), set ? "/0 /Off V=/0" : "/Off /1 V=/1");
    }
  }
}

// A combo box and a list whose /FT, /Ff and /Opt sit only on a parent two
// or three levels up are drawn with their values: Banana once in the combo
// box, every option once in the list.
TEST(DeepFields, ChoicesDrawOptionsFromAnyParentUp) {
  struct Case {
    const char* form;
    const char* combo;
    const char* list;
  };
  for (const Case& c : {Case{"choices_up2", "g_combo.combo", "g_list.list"},
                        Case{"choices_up3", "g_combo.mid.combo", "g_list.mid.list"}}) {
    SCOPED_TRACE(c.form);
    ImportOutput out(std::string("deep_") + c.form + ".pdf");
    ImportForm(out, MakeForm(c.form));
    if (HasFatalFailure()) return;
    CloseAndCheck(out);
    const Widgets widgets = ReadWidgets(out.path);
    EXPECT_EQ(Widget(widgets, c.combo).at("V"), "Banana");
    EXPECT_EQ(Widget(widgets, c.combo).at("Opt"), "Apple,Banana,Cherry");
    EXPECT_EQ(Widget(widgets, c.list).at("V"), "Cherry");
    const std::string text = PdfToText(out.path, 1);
    EXPECT_EQ(WordCount(text, "Banana"), 2u) << text;
    EXPECT_EQ(WordCount(text, "Apple"), 1u) << text;
    EXPECT_EQ(WordCount(text, "Cherry"), 1u) << text;
  }
}

// An editable combo box whose text is none of its options keeps that text
// where readers look and draws it, on the field over a bare widget two or
// three levels down (and, as a control, in one object); text typed in
// later replaces it on the page and in the value.
TEST(DeepFields, TypedComboTextOnTheFieldAboveItsWidget) {
  struct Case {
    const char* form;
    const char* name;
  };
  for (const Case& c : {Case{"typed_combo2", "combo"}, Case{"typed_combo3", "g_combo.combo"},
                        Case{"typed_combo1", "combo"}}) {
    for (const char* typed : {"", "Edited"}) {
      SCOPED_TRACE(std::string(c.form) + " " + typed);
      ImportOutput out(std::string("deep_") + c.form + (*typed ? "_edited" : "") + ".pdf");
      ImportForm(out, MakeForm(c.form));
      if (HasFatalFailure()) return;
      if (*typed) {
        ASSERT_EQ(pdfSetFieldExpValue(out.pdf, pdfFindFieldA(out.pdf, c.name), 0x7FFFFFFF, typed, nullptr, 1), 1)
            << out.Last();
      }
      CloseAndCheck(out);
      const std::string shown = *typed ? typed : "Typed";
      EXPECT_EQ(Widget(ReadWidgets(out.path), c.name).at("V"), shown);
      const std::string text = PdfToText(out.path, 1);
      EXPECT_NE(text.find(shown), std::string::npos) << text;
      if (*typed) {
        EXPECT_EQ(text.find("Typed"), std::string::npos) << text;
      }
    }
  }
}

// An option chosen by index on a list whose options sit on its field under
// a typed parent, on a parent two or three levels up, and on a list at one
// level; so on combo boxes two and three levels down, found by their full
// names beside a list whose middle parent has the same name.
TEST(DeepFields, ChoiceOptionChosenByIndexAtAnyLevel) {
  struct Case {
    const char* form;
    const char* name;
  };
  for (const Case& c : {Case{"radio_lists", "g_list.list"}, Case{"radio_lists", "flat"},
                        Case{"choices_up2", "g_list.list"}, Case{"choices_up3", "g_list.mid.list"},
                        Case{"choices_up2", "g_combo.combo"}, Case{"choices_up3", "g_combo.mid.combo"}}) {
    SCOPED_TRACE(c.name);
    ImportOutput out(std::string("deep_list_") + c.form + "_" + c.name + ".pdf");
    ImportForm(out, MakeForm(c.form));
    if (HasFatalFailure()) return;
    EXPECT_EQ(pdfSetFieldExpValue(out.pdf, pdfFindFieldA(out.pdf, c.name), 2, "Cherry", nullptr, 1), 1)
        << out.Last();
    CloseAndCheck(out);
    EXPECT_EQ(Widget(ReadWidgets(out.path), c.name).at("V"), "Cherry");
  }
}

// A push button and a comb, each field and widget in one object, imported
// twice (and, as a control, once): every copy keeps its caption and cells.
TEST(DeepFields, FormImportedTwiceKeepsCaptionsAndCells) {
  for (int32_t times : {2, 1}) {
    SCOPED_TRACE(times);
    ImportOutput out("deep_twice_" + std::to_string(times) + ".pdf");
    const auto source = MakeForm("twice");
    for (int32_t page = 1; page <= times; ++page) {
      ImportForm(out, source, page);
      if (HasFatalFailure()) return;
    }
    CloseAndCheck(out);
    const Widgets widgets = ReadWidgets(out.path);
    ASSERT_EQ(widgets.count("go"), static_cast<size_t>(times));
    for (auto [at, end] = widgets.equal_range("go"); at != end; ++at) {
      EXPECT_EQ(at->second.at("CA"), "Press");
      EXPECT_NE(Flags(at->second) & 65536, 0u);
    }
    for (int32_t page = 1; page <= times; ++page) {
      SCOPED_TRACE(page);
      EXPECT_NE(PdfToText(out.path, page).find("Press"), std::string::npos);
      EXPECT_GE(InkSpan(out.path, page, 250, 274), 100);
    }
  }
}

// A push button's icon that no appearance draws is written as the form it
// is; so is one an appearance draws.
TEST(DeepFields, PushButtonIconWrittenWithoutAnAppearance) {
  for (const char* form : {"icon", "icon_ap"}) {
    SCOPED_TRACE(form);
    ImportOutput out(std::string("deep_") + form + "_out.pdf");
    ImportForm(out, MakeForm(form));
    if (HasFatalFailure()) return;
    CloseAndCheck(out);
    const auto go = Widget(ReadWidgets(out.path), "go");
    EXPECT_EQ(go.at("CA"), "Icon");
    EXPECT_EQ(go.at("TP"), "1");
    EXPECT_EQ(go.at("I"), "1 0 0 rg 0 0 20 20 re f");
  }
}

// A widget whose type sits 33 parents up is past the deepest chain read:
// it is reported, not dropped in silence, and the page still comes. At 32
// parents it is kept with the type and value read from the top.
TEST(DeepFields, TypeBeyondTheDeepestChainIsReported) {
  for (const int32_t levels : {32, 33}) {
    SCOPED_TRACE(levels);
    ImportOutput out("deep_type_up_" + std::to_string(levels) + ".pdf");
    ImportForm(out, MakeForm("type_" + std::to_string(levels) + "_up"));
    if (HasFatalFailure()) return;
    EXPECT_EQ(out.reports.empty(), levels == 32) << out.Last();
    CloseAndCheck(out);
    const Widgets widgets = ReadWidgets(out.path);
    if (levels == 33) {
      EXPECT_TRUE(widgets.empty());
      continue;
    }
    std::string name;
    for (int32_t i = 0; i < levels; ++i) name += "p.";
    const auto deep = Widget(widgets, name + "deep");
    EXPECT_EQ(deep.at("FT"), "/Tx");
    EXPECT_EQ(deep.at("V"), "Far");
  }
}

// The office suite's form whose names have three parts: each field lies
// under two parents without a type (trip > leg > field), one of each kind.
std::filesystem::path OfficeDeepForm() {
  static const std::filesystem::path made = OfficeExport("deep-form", R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Form</title></head><body><form>
<p>City: <input type="text" name="trip.leg.city" value="Oslo"></p>
<p>Veg: <select name="trip.leg.veg"><option>Leek</option><option selected>Kale</option><option>Okra</option></select></p>
<p>Fruit: <select name="trip.leg.fruit" size="3"><option>Apple</option><option selected>Banana</option>
<option>Cherry</option></select></p>
<p><input type="checkbox" name="trip.leg.ok" checked> Fine</p>
<p><input type="radio" name="trip.leg.size" value="S"> Small <input type="radio" name="trip.leg.size" value="M" checked>
Medium</p>
<p><input type="button" name="trip.leg.go" value="Press"></p>
</form></body></html>
)");
  return made;
}

// The widgets' lines of deep_fields.py check, sorted.
std::vector<std::string> WidgetLines(const std::filesystem::path& pdf) {
  const ToolResult read = RunTool({"/usr/bin/python3", FormScript(), "check", pdf.string()});
  EXPECT_EQ(read.status, 0) << read.output;
  std::vector<std::string> lines;
  std::istringstream in(read.output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Imported once, each widget reads as in the office suite's file; imported
// twice, each reads so twice.
TEST(DeepFields, OfficeFormThreeLevelsDownImportedOnceAndTwice) {
  const std::filesystem::path source = OfficeDeepForm();
  if (source.empty()) GTEST_SKIP() << "soffice cannot export the form";
  const std::vector<std::string> once = WidgetLines(source);
  ASSERT_EQ(once.size(), 7u);
  for (const int32_t times : {1, 2}) {
    SCOPED_TRACE(times);
    ImportOutput out("deep_office_" + std::to_string(times) + ".pdf");
    for (int32_t page = 1; page <= times; ++page) {
      ImportForm(out, source, page);
      if (HasFatalFailure()) return;
    }
    CloseAndCheck(out);
    std::vector<std::string> expected;
    for (int32_t i = 0; i < times; ++i) expected.insert(expected.end(), once.begin(), once.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(WidgetLines(out.path), expected);
    for (int32_t page = 1; page <= times; ++page) {
      const std::string text = PdfToText(out.path, page);
      for (const char* shown : {"Oslo", "Kale", "Press"}) EXPECT_NE(text.find(shown), std::string::npos) << shown;
    }
  }
}

// Every kind of field three levels down set through its full name, then
// flattened: the page shows the new values.
TEST(DeepFields, OfficeFormThreeLevelsDownSetThenFlattened) {
  const std::filesystem::path source = OfficeDeepForm();
  if (source.empty()) GTEST_SKIP() << "soffice cannot export the form";
  ImportOutput out("deep_office_flat.pdf");
  ImportForm(out, source);
  if (HasFatalFailure()) return;
  auto field = [&](const char* name) {
    const int32_t f = pdfFindFieldA(out.pdf, name);
    EXPECT_GE(f, 0) << name;
    return f;
  };
  EXPECT_EQ(pdfSetTextFieldValueA(out.pdf, field("trip.leg.city"), "Bergen", nullptr, 0), 1) << out.Last();
  EXPECT_EQ(pdfSetFieldExpValue(out.pdf, field("trip.leg.veg"), 2, "Okra", nullptr, 1), 1) << out.Last();
  EXPECT_EQ(pdfSetFieldExpValue(out.pdf, field("trip.leg.fruit"), 2, "Cherry", nullptr, 1), 1) << out.Last();
  EXPECT_EQ(pdfSetFieldExpValue(out.pdf, field("trip.leg.size"), 0, "S", "S", 1), 1) << out.Last();
  EXPECT_EQ(pdfSetCheckBoxState(out.pdf, field("trip.leg.ok"), 0), 1) << out.Last();
  ASSERT_EQ(pdfFlattenForm(out.pdf), 1) << out.Last();
  CloseAndCheck(out);
  EXPECT_TRUE(WidgetLines(out.path).empty());
  const std::string text = PdfToText(out.path, 1);
  for (const char* shown : {"Bergen", "Okra", "Cherry", "Press"}) EXPECT_NE(text.find(shown), std::string::npos) << shown;
  for (const char* gone : {"Oslo", "Kale"}) EXPECT_EQ(text.find(gone), std::string::npos) << gone;
}

}  // namespace
}  // namespace zizi_test
