// The interactive form: CAcroForm, which the document carries, and its
// fields. A terminal field and its widget annotation are one object; group
// fields and radio groups are parents that lie on no page.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/dual_string.h"
#include "foundation/obj_list.h"
#include "foundation/pdf_name.h"
#include "foundation/ptr_array.h"
#include "foundation/stream.h"
#include "output/object_id.h"

namespace ZADADU {

struct CAction;
class CPage;
class CFont;
class CStringWriter;
class EventActionList;
class OCGroup;
struct RawObject;

enum FieldType : int32_t {
  kFieldPushButton = 0,
  kFieldCheckBox = 1,
  kFieldRadioGroup = 2,
  kFieldComboBox = 3,
  kFieldListBox = 4,
  kFieldText = 5,
  kFieldSignature = 6,
  kFieldGroup = 7,
};

// /Ff bits the creating operations use.
enum : uint32_t {
  kFfNoToggleToOff = 0x4000,
  kFfRadio = 0x8000,
  kFfPushButton = 0x10000,
  kFfCombo = 0x20000,
  kFfSort = 0x80000,
  kFfMultiline = 0x1000,
  kFfDoNotSpellCheck = 0x400000,
  kFfComb = 0x1000000,
  kFfRadiosInUnison = 0x2000000,
};

// One option of a combo box, list box or radio group.
struct ChoiceValue {
  DualString exportValue;  // may be empty
  uint8_t selected = 0;
  DualString text;  // the display text
};

// The templates of one appearance state: 0 normal, 1 down, 2 rollover.
struct FieldAppearance {
  int32_t state = 0;
  CPage* onTemplate = nullptr;
  CPage* offTemplate = nullptr;
};

class FieldAppearanceList {
 public:
  // Finds or appends the state's entry and stores the template as its on
  // or off template. 0 or kOutOfMemory.
  EngineResult Set(int32_t state, bool on, CPage* templ);
  bool IsEmpty() const noexcept { return entries.empty(); }

  std::vector<FieldAppearance> entries;
};

// The value of a signed signature field: its /V dictionary. The signer's
// name and the caller's reason and location; the byte range and the CMS
// are patched in after the file is written.
struct SignatureDict {
  ObjectId id;
  std::unique_ptr<DualString> name;
  std::unique_ptr<DualString> reason;
  std::unique_ptr<DualString> location;
};

class CField {
 public:
  CField(int32_t type, int32_t index) noexcept;
  virtual ~CField();
  CField(const CField&) = delete;
  CField& operator=(const CField&) = delete;

  bool InUse() const noexcept { return id.InUse(); }
  // In use and numbered: the only fields any list may name.
  bool IsWritten() const noexcept { return id.InUse() && id.IsNumbered(); }
  void TakeOutOfUse() noexcept { id.word &= ~kObjInUse; }
  // A kid with a name of its own is a field, not a bare widget.
  bool HasOwnName() const noexcept { return name && !name->IsEmpty(); }

  // Replace one string member; null or empty text deletes it.
  void SetNameA(const char* text);
  void SetMapNameA(const char* text);
  void SetMapNameW(const char16_t* text);
  void SetToolTipA(const char* text);
  void SetToolTipW(const char16_t* text);
  void SetValueA(const char* text);
  void SetValueW(const char16_t* text);
  void SetDefaultValueA(const char* text);
  void SetDefaultValueW(const char16_t* text);
  // The on-state name: 150 for empty text, 113 out of memory.
  EngineResult SetExportValue(const char* text);
  // The border's dash array; an empty one deletes it. 0 or kOutOfMemory.
  EngineResult SetBorderDash(const float* values, int32_t count);
  // Sorts the options by display text (fields with the sort flag).
  void SortOptions();
  // The colours share one colour space.
  void SetWidget(int32_t colorSpace, uint32_t back, uint32_t border, uint32_t text, float width, int32_t style);

  // Writer helpers; strings go out encrypted with the field's number.
  void WriteBorderStyle(CStream& out) const;
  EngineResult WriteDefaultAppearance(CStream& out, CStringWriter& writer);
  EngineResult WriteNames(CStream& out, CStringWriter& writer);
  EngineResult WriteValues(CStream& out, CStringWriter& writer);
  EngineResult WriteCheckChar(CStream& out, CStringWriter& writer);
  EngineResult WriteOptions(CStream& out, CStringWriter& writer);
  const char* GetHighlightName() const noexcept;

  // Keys a viewer inherits, read as it reads them: from the nearest field up
  // the chain (this one first) that has them; 0 or null when none has.
  uint32_t InheritedFlags() const noexcept;
  int32_t InheritedMaxLen() const noexcept;
  const DualString* InheritedValue() const noexcept;
  // The field a widget of this type belongs to: a widget without a name of
  // its own is part of its parent of the same type; a kid with a name is a
  // field of its own.
  CField* ValueHolder() noexcept;
  // The field whose options a choice widget shows: its value holder, or the
  // nearest field up of that kind that has options.
  CField* OptionsHolder() noexcept;
  // The check-box widgets a state set on this field reaches: its own (itself
  // when it is one), and those of fields under it that hold no state of their
  // own (a box with a name and a /V of its own holds its own).
  std::vector<CField*> CheckWidgets() const;
  // Makes option i of the options this field shows (OptionsHolder's) its
  // choice, or takes it back; with only, no other stays chosen. Marked where
  // the field holds the options itself; else its value names the option, for
  // the options' field holds a choice of its own that its other fields read.
  // 0 or kOutOfMemory.
  EngineResult ChooseOption(int32_t i, bool chosen, bool only);
  // Takes a copy of the options it shows from the field above that holds
  // them, its value marking the options it names: for a change of them, or
  // choices, that are its own. 0 or kOutOfMemory.
  EngineResult CopyOptionsDown();

  ObjectId id;
  CAction* action = nullptr;  // not owned
  std::unique_ptr<EventActionList> additionalActions;
  int32_t textAlign = 0;
  CPage* appearance = nullptr;  // a template of the document
  FieldAppearanceList appearances;
  uint32_t backColor = static_cast<uint32_t>(-15);
  int32_t backColorSpace = 0;
  double rect[4] = {0, 0, 0, 0};
  uint32_t borderColor = static_cast<uint32_t>(-15);
  int32_t borderColorSpace = 0;
  int32_t borderStyle = 0;
  float charSpacing = 0;
  char checkChar[2] = {'4', 0};
  uint8_t checked = 0;
  // A check-box parent with a /V of its own: off, it writes /V /Off, for its
  // widgets would read a parent's state otherwise. A box with a name and a
  // /V of its own: a state set on a field above does not reach it.
  uint8_t holdsState = 0;
  CStream defaultAppearance{20};
  int32_t dataPrep = INT_MAX;
  int32_t defaultState = 0;  // 1 on, 2 off, 0 none
  std::unique_ptr<PDFName> defaultName;  // a button parent's /DV state as its file names it
  // An imported field: its /DV is the file's (none when the file has none),
  // not one made from its selection.
  uint8_t fileDefault = 0;
  std::unique_ptr<DualString> defaultValue;
  std::unique_ptr<PDFName> exportValue;
  uint32_t fieldFlags = 0;
  int32_t type;
  uint32_t annotFlags = 4;
  CFont* font = nullptr;  // an entry of the form's fonts
  double fontSize = 0;
  int32_t groupType;
  int32_t highlightMode = 0;
  float textScaling = 100;
  uint8_t inCalcOrder = 0;
  float borderWidth = 1.0f;
  CPtrArray kids{20};  // CField pointers
  std::unique_ptr<DualString> mapName;
  int32_t maxLen = 0;
  std::unique_ptr<DualString> name;
  uint8_t isWidget = 0;
  uint8_t importedFont = 0;  // its font came from an imported form
  OCGroup* ocg = nullptr;  // owned by the document's optional content
  CPage* page = nullptr;
  int32_t rectPageCoords = 0;
  CField* parent = nullptr;
  RawObject* pmdObject = nullptr;  // /PMD of an imported field; owned by the import
  int32_t orientation = 0;
  int32_t structParent = -1;
  uint32_t textColor = 0;
  int32_t textColorSpace = 2;
  std::unique_ptr<DualString> toolTip;
  int32_t topIndex = 0;
  CField* checkedKid = nullptr;
  std::unique_ptr<DualString> value;
  CObjList<ChoiceValue> options{4};
  float wordSpacing = 0;
  int32_t index;
  int32_t tabIndex = 1000;
  std::vector<float> borderDash;  // /BS /D; empty: none
  // Signature fields: the value once signing began, the caller's text
  // layer (pdfCreateSigFieldAP) and the validity icon's place in the
  // field's own coordinates (x1, y1, x2, y2).
  std::unique_ptr<SignatureDict> signature;
  CPage* sigTextLayer = nullptr;
  double sigIconRect[4] = {0, 0, 0, 0};
  uint8_t hasSigIconRect = 0;
  uint8_t sigLayered = 0;  // the signed appearance is built
};

// What a choice widget shows among the options it draws (its options
// holder's), read as a viewer reads /V: from the nearest field up, the widget
// first, that has a chosen option or a value. A value names an option by its
// export value or its text; one that names none is text typed into a combo box.
class ShownChoice {
 public:
  explicit ShownChoice(CField* widget) noexcept;
  bool Chosen(int32_t i) const noexcept;
  // The first option shown chosen, or -1.
  int32_t First() const noexcept;
  // The value text when it names no option, else null.
  const DualString* Typed() const noexcept;

  CField* holder;  // whose options are drawn

 private:
  const CField* marks = nullptr;  // a field whose options carry the choice
  const DualString* text = nullptr;
};

// Whether an option is the one text names (its export value or its text).
bool OptionNamed(const ChoiceValue& option, const DualString& text) noexcept;

class CButtonField : public CField {
 public:
  explicit CButtonField(int32_t index) noexcept;
  ~CButtonField() override;

  EngineResult WriteCaptions(CStream& out, CStringWriter& writer);

  CPage* normalIcon = nullptr;
  CPage* downIcon = nullptr;
  CPage* rolloverIcon = nullptr;
  uint8_t hasIconFit = 0;
  char iconScaleWhen[2] = {'A', 0};
  char iconScaleType[2] = {'P', 0};
  double iconPosition[2] = {0.5, 0.5};
  uint8_t iconFitBounds = 0;
  std::unique_ptr<DualString> rolloverCaption;
  int32_t captionPosition = 0;
};

// An XFA packet of an imported form, written as a stream of its own.
struct XfaStream {
  DualString name;
  ObjectId id;
  CStream data{256};
};

class CAcroForm {
 public:
  // Deletes every field; with allFonts the font list is emptied too.
  void Clear(bool allFonts) noexcept;
  CField* At(int32_t handle) const noexcept {
    return handle >= 0 && handle < fields.GetCount() ? fields[handle] : nullptr;
  }
  // True when any field was ever made or XFA packets came with an import:
  // the form is then written.
  bool HasForm() const noexcept { return fields.GetCount() > 0 || !xfaStreams.empty(); }
  // While XFA packets are present, the fields are not ours to edit.
  bool HasXfa() const noexcept { return !xfaStreams.empty(); }
  // Adds the font once; 0 or kOutOfMemory.
  EngineResult AddFont(CFont* font);

  ObjectId id;
  CPtrArray fonts{10};      // CFont pointers of the document's font list
  CPtrArray calcOrder{10};  // CField pointers, in the order they got a calculate action
  CObjList<CField> fields{256};
  int32_t sigFieldIndex = -1;
  int32_t sigFlags = 0;
  std::vector<std::unique_ptr<XfaStream>> xfaStreams;  // filled only by the importer
};

}  // namespace ZADADU
