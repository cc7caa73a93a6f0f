// Imported fields whose keys sit on a parent or a grandparent of the field
// named: c > b > a over a bare widget (high_keys.py), the keys on a, b or c.
// Each written file is read as a viewer reads it: the keys through the
// widget's parents, the page as poppler draws it.
#include <gtest/gtest.h>

#include <cstdlib>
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
namespace high_keys {
namespace {

std::string FormScript() { return ImportScript("high_keys.py"); }

std::filesystem::path MakeForm(const std::string& form) { return MakeScriptForm("high_keys.py", "high", form); }

// Each widget of the written file: its keys read through its parents
// (high_keys.py check), in page order.
using Keys = std::map<std::string, std::string>;

std::vector<Keys> ReadWidgets(const std::filesystem::path& pdf) {
  const ToolResult read = RunTool({"/usr/bin/python3", FormScript(), "check", pdf.string()});
  EXPECT_EQ(read.status, 0) << read.output;
  std::vector<Keys> widgets;
  std::istringstream lines(read.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream parts(line);
    Keys keys;
    std::string part;
    std::getline(parts, keys["name"], '|');
    while (std::getline(parts, part, '|')) {
      const size_t eq = part.find('=');
      if (eq != std::string::npos) keys[part.substr(0, eq)] = part.substr(eq + 1);
    }
    widgets.push_back(keys);
  }
  return widgets;
}

uint32_t Flags(const Keys& widget) { return static_cast<uint32_t>(std::strtoul(widget.at("Ff").c_str(), nullptr, 10)); }

void ImportForm(ImportOutput& out, const std::filesystem::path& source, int32_t pages = 1) {
  pdfSetImportFlags(out.pdf, pdfGetImportFlags(out.pdf) | 0x01000000);
  for (int32_t i = 0; i < pages; ++i) {
    ASSERT_EQ(pdfOpenImportFileA(out.pdf, source.c_str(), 0, nullptr), 0) << out.Last();
    ASSERT_EQ(pdfImportPDFFile(out.pdf, i + 1, 1.0, 1.0), i + 1) << out.Last();
  }
}

int32_t Field(ImportOutput& out, const char* name) {
  const int32_t field = pdfFindFieldA(out.pdf, name);
  EXPECT_GE(field, 0) << name;
  return field;
}

std::string ExpValue(ImportOutput& out, int32_t field) {
  const char* value = nullptr;
  const int32_t n = pdfGetFieldExpValue(out.pdf, field, &value);
  return n > 0 && value != nullptr ? std::string(value, static_cast<size_t>(n)) : "<" + std::to_string(n) + ">";
}

bool Shows(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// The ink of a band of the 400 pt page between heights y0 and y1 (points
// from the bottom) at 72 dpi: its left and right edges, its height, and
// how many of its pixels are coloured and how many red.
struct Band {
  int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
  int colored = 0, red = 0;
};

Band InkIn(const std::filesystem::path& pdf, int page, double y0, double y1) {
  const Pixels pixels = RenderPage(pdf, page, 72);
  Band band;
  for (int y = static_cast<int>(400 - y1); y < static_cast<int>(400 - y0) && y < pixels.height; ++y)
    for (int x = 0; x < pixels.width; ++x) {
      const uint8_t* p = pixels.At(x, y);
      if (p[0] > 240 && p[1] > 240 && p[2] > 240) continue;
      band.left = std::min(band.left, x), band.right = std::max(band.right, x);
      band.top = std::min(band.top, y), band.bottom = std::max(band.bottom, y);
      if (std::abs(p[0] - p[1]) > 40 || std::abs(p[1] - p[2]) > 40) ++band.colored;
      if (p[0] > 150 && p[1] < 100 && p[2] < 100) ++band.red;
    }
  return band;
}

// A combo box on Banana whose keys sit on a, b, c, or on b over a widget
// with a name of its own, written, flattened, and imported twice: every
// page shows Banana only, and the getter reads it.
TEST(HighKeys, ComboBoxDrawnWhereverItsKeysSit) {
  for (const char* level : {"a", "b", "c", "own"}) {
    for (const char* road : {"written", "flattened", "twice"}) {
      const std::string form = std::string("combo_") + level;
      SCOPED_TRACE(form + " " + road);
      ImportOutput out("high_out_" + form + "_" + road + ".pdf");
      const int32_t pages = std::string(road) == "twice" ? 2 : 1;
      ImportForm(out, MakeForm(form), pages);
      if (HasFatalFailure()) return;
      EXPECT_EQ(ExpValue(out, Field(out, "c.b.a")), "Banana");
      if (std::string(road) == "flattened") {
        ASSERT_EQ(pdfFlattenForm(out.pdf), 1) << out.Last();
      }
      CloseWithoutReports(out);
      for (int32_t page = 1; page <= pages; ++page) {
        const std::string text = PdfToText(out.path, page);
        EXPECT_TRUE(Shows(text, "Banana")) << page << ": " << text;
        EXPECT_FALSE(Shows(text, "Apple") || Shows(text, "Cherry")) << page << ": " << text;
      }
      if (std::string(road) == "written") {
        const std::vector<Keys> widgets = ReadWidgets(out.path);
        ASSERT_EQ(widgets.size(), 1u);
        EXPECT_EQ(widgets[0].at("V"), "Banana");
        EXPECT_EQ(widgets[0].at("Opt"), "3:Apple..Cherry");
      }
    }
  }
}

// A list on Cherry (180 x 60) whose keys sit on b, written and flattened,
// shows its selection bar; so does one with its keys on a.
TEST(HighKeys, ListSelectionDrawnWhereverItsKeysSit) {
  for (const char* level : {"b", "c", "a"}) {
    for (const bool flatten : {false, true}) {
      const std::string form = std::string("list_") + level;
      SCOPED_TRACE(form + (flatten ? " flattened" : ""));
      ImportOutput out("high_out_" + form + (flatten ? "_flat.pdf" : ".pdf"));
      ImportForm(out, MakeForm(form));
      if (HasFatalFailure()) return;
      EXPECT_EQ(ExpValue(out, Field(out, "c.b.a")), "Cherry");
      if (flatten) {
        ASSERT_EQ(pdfFlattenForm(out.pdf), 1) << out.Last();
      }
      CloseWithoutReports(out);
      EXPECT_GE(InkIn(out.path, 1, 200, 260).colored, 100);
      if (!flatten) {
        const std::vector<Keys> widgets = ReadWidgets(out.path);
        ASSERT_EQ(widgets.size(), 1u);
        EXPECT_EQ(widgets[0].at("V"), "Cherry");
      }
    }
  }
}

// One /Opt of 3000 options on the top field over 300 kid fields, each
// choosing one: written once, so the file stays small, and each widget
// reads its own value and the options through its parents. One kid as the
// control.
TEST(HighKeys, OptionsOfAParentWrittenOnce) {
  for (const int32_t kids : {300, 1}) {
    SCOPED_TRACE(kids);
    const std::string form = "many_" + std::to_string(kids);
    ImportOutput out("high_out_" + form + ".pdf");
    ImportForm(out, MakeForm(form));
    if (HasFatalFailure()) return;
    CloseWithoutReports(out);
    EXPECT_LT(std::filesystem::file_size(out.path), 1u << 20);
    const ToolResult opts = RunTool({"/usr/bin/python3", FormScript(), "opts", out.path.string()});
    EXPECT_EQ(opts.output, "1\n");
    const std::vector<Keys> widgets = ReadWidgets(out.path);
    ASSERT_EQ(widgets.size(), static_cast<size_t>(kids));
    const int32_t last = kids - 1;
    char value[32];
    std::snprintf(value, sizeof value, "Option %04d", last * 7 % 3000);
    EXPECT_EQ(widgets.back().at("name"), "top.k" + std::to_string(last));
    EXPECT_EQ(widgets.back().at("V"), value);
    EXPECT_EQ(widgets.back().at("Opt"), "3000:Option 0000..Option 2999");
    EXPECT_TRUE(Shows(PdfToText(out.path, 1), value));
  }
}

// A check box whose /FT and /V sit on b or c (and, as controls, on a) set
// through c.b.a by each road: its widget shows the state, and the value it
// reads through its parents agrees. A road that reports success leaves a
// document that can be written.
TEST(HighKeys, CheckBoxStateReachesTheWidgetFromEveryRoad) {
  struct Case {
    const char* form;
    const char* road;  // off, on, export, or an FDF entry
    bool on;
  };
  const std::string fdfB = "<< /T (c) /Kids [<< /T (b) /V /Yes >>] >>";
  const std::string fdfA = "<< /T (c) /Kids [<< /T (b) /Kids [<< /T (a) /V /Yes >>] >>] >>";
  const std::string fdfOff = "<< /T (c) /Kids [<< /T (b) /V /Off >>] >>";
  const Case cases[] = {
      {"ticked_b", "off", false},       {"ticked_c", "off", false},      {"ticked_a", "off", false},
      {"unticked_b", "on", true},       {"unticked_c", "on", true},      {"unticked_a", "on", true},
      {"unticked_b", "export", true},   {"unticked_c", "export", true},  {"unticked_a", "export", true},
      {"unticked_b", fdfB.c_str(), true}, {"unticked_a", fdfA.c_str(), true},
      {"ticked_b", fdfOff.c_str(), false}, {"ticked_b", "", true},     {"unticked_c", "", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string road = c.road;
    SCOPED_TRACE(std::string(c.form) + " " + road);
    ImportOutput out("high_out_box_" + std::to_string(n++) + ".pdf");
    ImportForm(out, MakeForm(c.form));
    if (HasFatalFailure()) return;
    const int32_t box = Field(out, "c.b.a");
    if (road == "off" || road == "on") {
      EXPECT_EQ(pdfSetCheckBoxState(out.pdf, box, road == "on"), 1) << out.Last();
    } else if (road == "export") {
      EXPECT_EQ(pdfSetFieldExpValue(out.pdf, box, 0, "Yes", "Yes", 1), 1) << out.Last();
    } else if (!road.empty()) {
      ASSERT_EQ(LoadFdfFields(out, "high_box", road), 1) << out.Last();
    }
    EXPECT_EQ(ExpValue(out, box), c.on ? "Yes" : "Off");
    CloseWithoutReports(out);
    const std::vector<Keys> widgets = ReadWidgets(out.path);
    ASSERT_EQ(widgets.size(), 1u);
    EXPECT_EQ(widgets[0].at("AS"), c.on ? "/Yes" : "/Off");
    if (c.on) {
      EXPECT_EQ(widgets[0].at("V"), "/Yes");
    } else {
      EXPECT_TRUE(widgets[0].at("V").empty() || widgets[0].at("V") == "/Off") << widgets[0].at("V");
    }
  }
}

// A radio group whose value sits on b (or, as a control, on a) takes the
// button an FDF value for b names, and the file reads it through the
// buttons' parents.
TEST(HighKeys, RadioValueOnAParentSetByFdf) {
  for (const char* level : {"b", "a"}) {
    SCOPED_TRACE(level);
    ImportOutput out(std::string("high_out_radiov_") + level + ".pdf");
    ImportForm(out, MakeForm(std::string("radiov_") + level));
    if (HasFatalFailure()) return;
    const std::string entry = level[0] == 'b' ? "<< /T (c) /Kids [<< /T (b) /V /1 >>] >>"
                                              : "<< /T (c) /Kids [<< /T (b) /Kids [<< /T (a) /V /1 >>] >>] >>";
    ASSERT_EQ(LoadFdfFields(out, "high_radio", entry), 1) << out.Last();
    CloseWithoutReports(out);
    const std::vector<Keys> widgets = ReadWidgets(out.path);
    ASSERT_EQ(widgets.size(), 2u);
    EXPECT_EQ(widgets[0].at("AS"), "/Off");
    EXPECT_EQ(widgets[1].at("AS"), "/1");
    for (const Keys& widget : widgets) EXPECT_EQ(widget.at("V"), "/1");
  }
}

// Read-only set on a comb and a radio group whose /Ff sits on b (and, as
// controls, on a): the bit joins the flags the widgets read, which keep
// their kind, and the comb is still drawn over its cells.
TEST(HighKeys, FlagsSetJoinTheFlagsAParentHolds) {
  for (const char* form : {"comb_b", "radio_b", "comb_a", "radio_a"}) {
    SCOPED_TRACE(form);
    const bool comb = std::string(form).rfind("comb", 0) == 0;
    const uint32_t kind = comb ? 0x1000000 : 0x8000;
    ImportOutput out(std::string("high_out_flags_") + form + ".pdf");
    ImportForm(out, MakeForm(form));
    if (HasFatalFailure()) return;
    const int32_t field = Field(out, "c.b.a");
    // The interface's bits: the comb flag, not the radio kind.
    EXPECT_EQ(static_cast<uint32_t>(pdfGetFieldFlags(out.pdf, field)) & kind & 0x7FC0000, kind & 0x7FC0000);
    ASSERT_EQ(pdfSetFieldFlags(out.pdf, field, 1, 0), 1) << out.Last();
    EXPECT_EQ(static_cast<uint32_t>(pdfGetFieldFlags(out.pdf, field)) & 1, 1u);
    CloseWithoutReports(out);
    const std::vector<Keys> widgets = ReadWidgets(out.path);
    ASSERT_EQ(widgets.size(), comb ? 1u : 2u);
    for (const Keys& widget : widgets) {
      EXPECT_EQ(Flags(widget) & (kind | 1), kind | 1) << widget.at("Ff");
      EXPECT_EQ(widget.at("FT"), comb ? "/Tx" : "/Btn");
    }
    if (comb) {
      const Band ink = InkIn(out.path, 1, 300, 320);
      EXPECT_GE(ink.right - ink.left, 100);
    }
  }
}

// The field c.b.a of a check box and of a text field whose keys sit on b:
// getters read what its widget shows, setters of what a widget draws reach
// it.
TEST(HighKeys, SettersAndGettersOnTheFieldNamed) {
  {
    ImportOutput out("high_out_box_getters.pdf");
    ImportForm(out, MakeForm("ticked_dv_b"));
    if (HasFatalFailure()) return;
    const int32_t box = Field(out, "c.b.a");
    const char *value = nullptr, *exported = nullptr;
    int32_t selected = 0;
    ASSERT_EQ(pdfGetFieldExpValueEx(out.pdf, box, 0, &value, &exported, &selected), 1) << out.Last();
    EXPECT_STREQ(value, "Yes");
    EXPECT_STREQ(exported, "Yes");
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(pdfGetFieldExpValCount(out.pdf, box), 1);
    EXPECT_EQ(pdfGetCheckBoxDefState(out.pdf, box), 1);
    FieldRecord record;
    ASSERT_EQ(pdfGetField(out.pdf, box, &record), 1);
    EXPECT_EQ(record.checked, 1);
    ASSERT_EQ(pdfSetCheckBoxDefState(out.pdf, box, 0), 1);
    CloseWithoutReports(out);
    EXPECT_EQ(ReadWidgets(out.path).at(0).at("DV"), "/Off");
  }
  ImportOutput out("high_out_text_setters.pdf");
  ImportForm(out, MakeForm("comb_b"));
  if (HasFatalFailure()) return;
  const int32_t comb = Field(out, "c.b.a");
  EXPECT_EQ(pdfGetMaxFieldLen(out.pdf, comb), 6) << out.Last();
  EXPECT_EQ(pdfGetFieldTextAlign(out.pdf, comb), 0) << out.Last();
  ASSERT_EQ(pdfSetFieldTextAlign(out.pdf, comb, 2), 1) << out.Last();
  ASSERT_EQ(pdfSetMaxFieldLen(out.pdf, comb, 8), 1) << out.Last();
  EXPECT_EQ(pdfGetMaxFieldLen(out.pdf, comb), 8) << out.Last();
  EXPECT_EQ(pdfGetFieldTextAlign(out.pdf, comb), 2) << out.Last();
  CloseWithoutReports(out);
  const Keys widget = ReadWidgets(out.path).at(0);
  EXPECT_EQ(widget.at("Q"), "2");
  EXPECT_EQ(widget.at("MaxLen"), "8");
}

// /DA (red, 9 pt) on c, and as a control on b: Hello is drawn red and
// small. /Q 1 on b, and on a: Hello is centred in its 180 pt widget.
TEST(HighKeys, AppearanceAndAlignmentFromAnyParentUp) {
  for (const char* form : {"da_c", "da_b", "q_b", "q_a"}) {
    SCOPED_TRACE(form);
    ImportOutput out(std::string("high_out_") + form + ".pdf");
    ImportForm(out, MakeForm(form));
    if (HasFatalFailure()) return;
    CloseWithoutReports(out);
    const Band ink = InkIn(out.path, 1, 301, 319);
    ASSERT_GE(ink.right, 0);
    if (form[0] == 'd') {
      EXPECT_GE(ink.red, 20);
      EXPECT_LE(ink.bottom - ink.top + 1, 9);
    } else {
      EXPECT_NEAR((ink.left + ink.right + 1) / 2.0, 110, 15);
    }
  }
}

// /DV kept as the file has it, read through the parents: a combo box's
// with its keys on a, on b, on b over a widget with its own name and on
// that widget; a radio group's written at one level; a check box's on b;
// none for a list that has none.
TEST(HighKeys, DefaultValuesKeptAsTheFileHasThem) {
  const std::map<std::string, std::string> cases = {
      {"combodv_a", "Apple"}, {"combodv_b", "Apple"}, {"combodv_own", "Apple"}, {"combodv_aw", "Apple"},
      {"size_x", "/L"},      {"ticked_dv_b", "/Yes"}, {"list_a", ""},           {"list_b", ""},
  };
  for (const auto& [form, dv] : cases) {
    SCOPED_TRACE(form);
    ImportOutput out("high_out_dv_" + form + ".pdf");
    ImportForm(out, MakeForm(form));
    if (HasFatalFailure()) return;
    CloseWithoutReports(out);
    for (const Keys& widget : ReadWidgets(out.path)) EXPECT_EQ(widget.at("DV"), dv) << widget.at("name");
  }
}

// A field without a name between c and a adds no part: c.a is found, set
// by the setter and by FDF, and shown; so is c.b.a of a chain of named
// fields.
TEST(HighKeys, NamelessFieldAddsNoPartToNames) {
  struct Case {
    const char* form;
    const char* name;
    const char* fdf;
  };
  for (const Case& c : {Case{"nameless_x", "c.a", "<< /T (c) /Kids [<< /T (a) /V (Yankee) >>] >>"},
                        Case{"q_a", "c.b.a", "<< /T (c) /Kids [<< /T (b) /Kids [<< /T (a) /V (Yankee) >>] >>] >>"}}) {
    for (const bool fdf : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (fdf ? " fdf" : ""));
      ImportOutput out(std::string("high_out_names_") + c.form + (fdf ? "_fdf.pdf" : ".pdf"));
      ImportForm(out, MakeForm(c.form));
      if (HasFatalFailure()) return;
      const std::string shown = fdf ? "Yankee" : "Zulu";
      if (fdf) {
        ASSERT_EQ(LoadFdfFields(out, "high_names", c.fdf), 1) << out.Last();
      } else {
        ASSERT_EQ(pdfSetTextFieldValueA(out.pdf, Field(out, c.name), "Zulu", nullptr, 0), 1) << out.Last();
      }
      CloseWithoutReports(out);
      const std::string text = PdfToText(out.path, 1);
      EXPECT_TRUE(Shows(text, shown.c_str())) << text;
      EXPECT_FALSE(Shows(text, "Hello")) << text;
      const std::vector<Keys> widgets = ReadWidgets(out.path);
      ASSERT_EQ(widgets.size(), 1u);
      EXPECT_EQ(widgets[0].at("name"), c.name);
      EXPECT_EQ(widgets[0].at("V"), shown);
    }
  }
}

// Keys on c above b, the field that names the type: the value, default,
// options and length stay where a viewer reads them through the widget's
// parents, and the page shows the value. An FDF value for c reaches the
// field.
TEST(HighKeys, KeysAboveTheFieldThatNamesTheTypeKept) {
  struct Case {
    const char* form;
    Keys keys;
    const char* shown;
    const char* fdf;  // an entry for c, or null
  };
  const Case cases[] = {
      {"above_text", {{"V", "Hello"}}, "Hello", nullptr},
      {"above_text", {{"V", "Zulu"}}, "Zulu", "<< /T (c) /V (Zulu) >>"},
      {"above_combo", {{"V", "Banana"}, {"DV", "Apple"}, {"Opt", "3:Apple..Cherry"}}, "Banana", nullptr},
      {"above_opt", {{"V", "Banana"}, {"Opt", "3:Apple..Cherry"}}, "Banana", nullptr},
      {"above_comb", {{"V", "AB12CD"}, {"MaxLen", "6"}}, "A", nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form + std::string(c.fdf != nullptr ? " fdf" : ""));
    ImportOutput out("high_out_above_" + std::to_string(n++) + ".pdf");
    ImportForm(out, MakeForm(c.form));
    if (HasFatalFailure()) return;
    if (c.fdf != nullptr) {
      ASSERT_EQ(LoadFdfFields(out, "high_above", c.fdf), 1) << out.Last();
    }
    CloseWithoutReports(out);
    const std::vector<Keys> widgets = ReadWidgets(out.path);
    ASSERT_EQ(widgets.size(), 1u);
    for (const auto& [key, value] : c.keys) EXPECT_EQ(widgets[0].at(key), value) << key;
    const std::string text = PdfToText(out.path, 1);
    EXPECT_TRUE(Shows(text, c.shown)) << text;
    EXPECT_FALSE(Shows(text, "Apple") || Shows(text, "Cherry")) << text;
  }
  // The comb is drawn over its six cells.
  ImportOutput comb("high_out_above_comb_cells.pdf");
  ImportForm(comb, MakeForm("above_comb"));
  if (HasFatalFailure()) return;
  CloseWithoutReports(comb);
  const Band ink = InkIn(comb.path, 1, 300, 320);
  EXPECT_GE(ink.right - ink.left, 100);
}

// A ticked box whose /V and /DV sit on c above b's /FT: the file keeps
// both, and the state set off through c.b.a reaches the widget and c.
TEST(HighKeys, CheckStateAboveTheFieldThatNamesTheType) {
  for (const bool set : {false, true}) {
    SCOPED_TRACE(set);
    ImportOutput out(std::string("high_out_abovebox") + (set ? "_off.pdf" : ".pdf"));
    ImportForm(out, MakeForm("abovebox_c"));
    if (HasFatalFailure()) return;
    const int32_t box = Field(out, "c.b.a");
    EXPECT_EQ(ExpValue(out, box), "Yes");
    if (set) {
      ASSERT_EQ(pdfSetCheckBoxState(out.pdf, box, 0), 1) << out.Last();
    }
    CloseWithoutReports(out);
    const Keys widget = ReadWidgets(out.path).at(0);
    EXPECT_EQ(widget.at("AS"), set ? "/Off" : "/Yes");
    EXPECT_EQ(widget.at("V"), set ? "/Off" : "/Yes");
    EXPECT_EQ(widget.at("DV"), "/Yes");
  }
}

// b (/FT /Btn, /V) over its only kid, a widget with the name a and no /V
// of its own: a state set on b by the setter or by FDF reaches the widget,
// on and off.
TEST(HighKeys, CheckStateOfAParentReachesItsNamedWidget) {
  struct Case {
    const char* form;
    const char* road;  // "set" or an FDF entry
    bool on;
  };
  const std::string fdfOn = "<< /T (c) /Kids [<< /T (b) /V /Yes >>] >>";
  const std::string fdfOff = "<< /T (c) /Kids [<< /T (b) /V /Off >>] >>";
  const Case cases[] = {{"namedbox_off", "set", true},
                        {"namedbox_on", "set", false},
                        {"namedbox_off", fdfOn.c_str(), true},
                        {"namedbox_on", fdfOff.c_str(), false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + " " + c.road);
    ImportOutput out("high_out_namedbox_" + std::to_string(n++) + ".pdf");
    ImportForm(out, MakeForm(c.form));
    if (HasFatalFailure()) return;
    if (std::string(c.road) == "set") {
      ASSERT_EQ(pdfSetCheckBoxState(out.pdf, Field(out, "c.b"), c.on), 1) << out.Last();
    } else {
      ASSERT_EQ(LoadFdfFields(out, "high_namedbox", c.road), 1) << out.Last();
    }
    EXPECT_EQ(ExpValue(out, Field(out, "c.b.a")), c.on ? "Yes" : "Off");
    CloseWithoutReports(out);
    const Keys widget = ReadWidgets(out.path).at(0);
    EXPECT_EQ(widget.at("AS"), c.on ? "/Yes" : "/Off");
    EXPECT_EQ(widget.at("V"), c.on ? "/Yes" : "/Off");
  }
}

// Flags reset on a field over a radio group or a combo box whose /Ff
// sits higher: the field's own flags hide the parent's, and keep the kind
// the widgets read from above.
TEST(HighKeys, FlagsResetKeepTheKindReadFromAbove) {
  struct Case {
    const char* form;
    const char* field;
    uint32_t flags;
    uint32_t kind;
    const char* type;
  };
  const Case cases[] = {{"radio_c", "c.b", 2, 0x8000, "/Btn"},
                        {"radio_c", "c", 1, 0x8000, "/Btn"},
                        {"combo_c", "c.b", 1, 0x20000, "/Ch"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + " " + c.field);
    ImportOutput out("high_out_reset_" + std::to_string(n++) + ".pdf");
    ImportForm(out, MakeForm(c.form));
    if (HasFatalFailure()) return;
    ASSERT_EQ(pdfSetFieldFlags(out.pdf, Field(out, c.field), c.flags, 1), 1) << out.Last();
    CloseWithoutReports(out);
    const std::vector<Keys> widgets = ReadWidgets(out.path);
    ASSERT_FALSE(widgets.empty());
    for (const Keys& widget : widgets) {
      EXPECT_EQ(Flags(widget) & (c.kind | c.flags), c.kind | c.flags) << widget.at("Ff");
      EXPECT_EQ(widget.at("FT"), c.type);
    }
  }
}

// One /Opt on top read by three kid fields: a change of the list through
// one kid (renamed, deleted, added) is that kid's; the others keep the
// file's list and every widget still shows its choice.
TEST(HighKeys, SharedOptionsChangedThroughOneKid) {
  enum Edit { kRename, kDelete, kAdd };
  for (const Edit edit : {kRename, kDelete, kAdd}) {
    SCOPED_TRACE(edit);
    ImportOutput out("high_out_shared_" + std::to_string(edit) + ".pdf");
    ImportForm(out, MakeForm("shared_x"));
    if (HasFatalFailure()) return;
    const int32_t k0 = Field(out, "top.k0");
    const char* last = "Cherry";
    if (edit == kRename) {
      ASSERT_EQ(pdfSetFieldExpValue(out.pdf, k0, 2, "Date", "Date", 0), 1) << out.Last();
      last = "Date,Date";  // export value and text
    } else if (edit == kDelete) {
      ASSERT_EQ(pdfSetFieldExpValue(out.pdf, k0, 1, "", "", 0), 1) << out.Last();
    } else {
      ASSERT_EQ(pdfAddValToChoiceFieldA(out.pdf, k0, "Date", "Date", 0), 1) << out.Last();
      last = "Date,Date";
    }
    EXPECT_EQ(ExpValue(out, k0), "Apple");
    CloseWithoutReports(out);
    const std::vector<Keys> widgets = ReadWidgets(out.path);
    ASSERT_EQ(widgets.size(), 3u);
    EXPECT_EQ(widgets[0].at("V"), "Apple");
    EXPECT_EQ(widgets[0].at("Opt"), std::string(edit == kRename ? "3" : edit == kDelete ? "2" : "4") +
                                        ":Apple.." + last);
    EXPECT_EQ(widgets[1].at("V"), "Banana");
    EXPECT_EQ(widgets[2].at("V"), "Cherry");
    for (size_t k = 1; k < 3; ++k) EXPECT_EQ(widgets[k].at("Opt"), "3:Apple..Cherry");
    const std::string text = PdfToText(out.path, 1);
    for (const char* fruit : {"Apple", "Banana", "Cherry"}) EXPECT_TRUE(Shows(text, fruit)) << text;
  }
}

// A multiple-selection list whose options sit on c: two choices of b read
// from the file, or set through c.b.a, both stay, and both are drawn
// chosen (twice the bar of one choice).
TEST(HighKeys, SeveralChoicesBelowTheOptionsKept) {
  ImportOutput one("high_out_multi_one.pdf");
  ImportForm(one, MakeForm("list_c"));
  if (HasFatalFailure()) return;
  CloseWithoutReports(one);
  const int oneBar = InkIn(one.path, 1, 200, 260).colored;
  ASSERT_GE(oneBar, 100);
  for (const bool set : {false, true}) {
    SCOPED_TRACE(set);
    ImportOutput out(std::string("high_out_multi") + (set ? "_set.pdf" : ".pdf"));
    ImportForm(out, MakeForm(set ? "listmulti_none" : "listmulti_b"));
    if (HasFatalFailure()) return;
    const int32_t list = Field(out, "c.b.a");
    if (set) {
      ASSERT_EQ(pdfSetFieldExpValue(out.pdf, list, 0, "Apple", "Apple", 1), 1) << out.Last();
      ASSERT_EQ(pdfSetFieldExpValue(out.pdf, list, 2, "Cherry", "Cherry", 1), 1) << out.Last();
    }
    EXPECT_EQ(ExpValue(out, list), std::string("Apple\0Cherry", 12));
    CloseWithoutReports(out);
    const Keys widget = ReadWidgets(out.path).at(0);
    EXPECT_EQ(widget.at("V"), "Apple,Cherry");
    EXPECT_EQ(widget.at("Opt"), "3:Apple..Cherry");
    EXPECT_GE(InkIn(out.path, 1, 200, 260).colored, oneBar * 3 / 2);
  }
}

// The default state of a check box field over a bare widget, its keys on
// c: set through c.b.a it reads back; kept on c above b's /FT it is read
// through the parents.
TEST(HighKeys, DefaultCheckStateReadWhereItIsHeld) {
  {
    ImportOutput out("high_out_defstate_set.pdf");
    ImportForm(out, MakeForm("ticked_c"));
    if (HasFatalFailure()) return;
    const int32_t box = Field(out, "c.b.a");
    EXPECT_EQ(pdfGetCheckBoxDefState(out.pdf, box), 0);
    ASSERT_EQ(pdfSetCheckBoxDefState(out.pdf, box, 1), 1) << out.Last();
    EXPECT_EQ(pdfGetCheckBoxDefState(out.pdf, box), 1);
    CloseWithoutReports(out);
    EXPECT_EQ(ReadWidgets(out.path).at(0).at("DV"), "/Yes");
  }
  ImportOutput out("high_out_defstate_above.pdf");
  ImportForm(out, MakeForm("abovebox_c"));
  if (HasFatalFailure()) return;
  EXPECT_EQ(pdfGetCheckBoxDefState(out.pdf, Field(out, "c.b.a")), 1);
  CloseWithoutReports(out);
}

// An FDF entry whose /T is a qualified name reaches the field it names, as
// nested entries do; a name that leads nowhere changes nothing.
TEST(HighKeys, QualifiedNameInOneFdfEntry) {
  struct Case {
    const char* form;
    const char* entry;
    const char* shown;
  };
  int n = 0;
  for (const Case& c : {Case{"q_a", "<< /T (c.b.a) /V (Yankee) >>", "Yankee"},
                        Case{"q_a", "<< /T (c) /Kids [<< /T (b.a) /V (Yankee) >>] >>", "Yankee"},
                        Case{"nameless_x", "<< /T (c.a) /V (Yankee) >>", "Yankee"},
                        Case{"q_a", "<< /T (c.x.a) /V (Yankee) >>", "Hello"}}) {
    SCOPED_TRACE(c.entry);
    ImportOutput out("high_out_dotted_" + std::to_string(n++) + ".pdf");
    ImportForm(out, MakeForm(c.form));
    if (HasFatalFailure()) return;
    ASSERT_EQ(LoadFdfFields(out, "high_dotted", c.entry), 1) << out.Last();
    CloseWithoutReports(out);
    const std::string text = PdfToText(out.path, 1);
    EXPECT_TRUE(Shows(text, c.shown)) << text;
    EXPECT_EQ(ReadWidgets(out.path).at(0).at("V"), c.shown);
  }
}

}  // namespace
}  // namespace high_keys
}  // namespace zizi_test
