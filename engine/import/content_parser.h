// CContentParser: one forward pass over a page, template, pattern or glyph
// procedure content stream held in memory, delivering each operator to a
// CContentConsumer. Resource names are resolved against the resource list
// of the object whose content is read; forms and tiling patterns are
// entered with a nested parser.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/obj_list.h"
#include "foundation/resource_names.h"
#include "foundation/result.h"
#include "import/content_consumer.h"

namespace ZADADU {

class CPDF;
class CStream;
class ImportedFontRecord;

// "%s: Resource object not found!"
constexpr EngineResult kContentResourceMissing = MakeError(kErrFile, 297);
// "%s: Invalid inline color space found!"
constexpr EngineResult kBadInlineColorSpace = MakeError(kErrFile, 298);
// "%s: Error reading image!"
constexpr EngineResult kBadInlineImage = MakeError(kErrFile, 146);
// "%s: Image stream uses an unknown filter!"
constexpr EngineResult kUnknownInlineFilter = MakeError(kErrFile, 292);

enum ContentParserFlag : uint32_t {
  cpCommentUnknownIntent = 0x08000000,
  cpCommentInterpolate = 0x10000000,
  cpCheckType3Widths = 0x20000000,
  cpBlankUnknownChars = 0x40000000,
  // An operator naming a resource the list does not hold is blanked out
  // with its operands (walks only pass over it).
  cpBlankMissingNames = 0x04000000,
};

// Forms, patterns and glyph procedures nest at most this deep.
constexpr int32_t kMaxContentNesting = 32;

using ResourceList = CObjList<ResourceNameList>;

class CContentParser {
 public:
  // resources may be null (no names resolve).
  CContentParser(CPDF& document, const ResourceList* resources, CStream* content, CContentConsumer* consumer);
  ~CContentParser();
  CContentParser(const CContentParser&) = delete;
  CContentParser& operator=(const CContentParser&) = delete;

  // 0 when the whole content was read, a consumer's negative result
  // (-1 stops early), or the code of the operator that failed.
  EngineResult Parse();

  uint32_t Flags = 0;
  // Handed to the document's default colour spaces when the conformance
  // check finds device colours in a form.
  void* DefaultSpaceData = nullptr;
  int32_t (*DefaultSpaceProc)(void* data, int32_t kind, int32_t handle) = nullptr;
  // Unmatched "q" that need no "Q" appended: those the page's own content
  // writer still has open.
  int32_t OpenByWriter = 0;
  int32_t SaveDepth = 0;
  float GlyphWidth = 0;

  const uint8_t* GetCursor() const noexcept { return Cursor; }

  // The page-text walk: a parse stopped by the consumer at a text operator
  // resumes behind it; the text read stays until the next Reset.
  void Reset();
  const std::vector<uint8_t>& GetTextBuffer() const noexcept { return TextBuffer; }
  const TextRuns& GetRuns() const noexcept { return Runs; }
  // Where the rewritten content has copied up to.
  const uint8_t* CopyPosition() const noexcept { return Copied; }
  // Behind the text operator the parse stopped at last; identifies a step.
  const uint8_t* TextStepEnd() const noexcept { return TextOperatorEnd; }
  // Writes into out the content up to the current text operator, then in
  // its place the text (a string token, "Tj" added) or, with text null and
  // length > 0, only the first length strings of its TJ array. 0 or a code.
  EngineResult WriteReplacementText(CStream& out, const uint8_t* text, int32_t length);
  // The content behind the copy position.
  EngineResult CopyRemainder(CStream& out);
  // Follows the content's buffer when it moved since the parse stopped;
  // false when it is shorter than the part read.
  bool Follow();

 private:
  struct InlineImageState;

  EngineResult ParseLoop();
  EngineResult Operator(uint8_t c);
  void SkipWhite();
  bool AtDelimiter(const uint8_t* p) const;
  EngineResult ReadNumber();
  const uint8_t* NameEnd(const uint8_t* p) const;
  bool NameIs(const char* name) const;
  CResource* FindResource(uint32_t kindMask, const ResourceNameList** entryOut = nullptr) const;
  EngineResult ReadArray();
  EngineResult ReadStrings(bool inArray);
  EngineResult ShowOperator(bool array);
  EngineResult GlyphProcedures(ImportedFontRecord& record);
  EngineResult CheckType3Width(ImportedFontRecord& record, uint8_t code);
  EngineResult ColorSpaceOperator(bool fill);
  EngineResult ColorOperator(bool fill, bool named);
  EngineResult DeviceColor(bool fill, int32_t code, uint32_t count);
  EngineResult DoOperator();
  // draw() between a save and a restore of the consumer's state.
  template <typename Draw>
  EngineResult Bracketed(Draw draw);
  EngineResult Nested(CPage* object, const ResourceList* resources, CStream* content);
  bool MayEnter(const void* object) const;
  EngineResult ParseNested(const void* object, const ResourceList* resources, CStream* content);
  EngineResult InlineImage();
  EngineResult SkipDictionary();
  EngineResult Finish();
  // Every position kept moves with the buffer that started at oldStart.
  void Shift(const uint8_t* oldStart);

  CPDF& Document;
  const ResourceList* Resources;
  CStream* Content;
  CContentConsumer* Consumer;
  CFont* Font = nullptr;
  // The current font is one the resources lack (its Tf was left out);
  // saved by q and restored by Q like the rest of the state.
  bool FontLeftOut = false;
  std::vector<bool> FontLeftOutSaved;
  uint8_t* Start = nullptr;
  uint8_t* Cursor = nullptr;
  uint8_t* End = nullptr;
  bool InTextObject = false;
  bool InTextArray = false;
  const uint8_t* PendingName = nullptr;
  double Operands[32] = {};
  uint32_t OperandCount = 0;
  const uint8_t* OperandStart = nullptr;
  uint8_t* OperatorEnd = nullptr;  // behind the current operator
  TextRuns Runs;
  std::vector<uint8_t> TextBuffer;
  // The current text operator: its first operand, its end; and the copy
  // position of the page-text walk.
  const uint8_t* StringStart = nullptr;
  // Behind the last strings read (and the spaces after them).
  const uint8_t* StringsEnd = nullptr;
  const uint8_t* ArrayStart = nullptr;
  const uint8_t* TextOperatorEnd = nullptr;
  const uint8_t* Copied = nullptr;
  // Objects whose content is being read, outermost first (shared with the
  // nested parsers).
  std::vector<const void*>* Path = nullptr;
  std::unique_ptr<std::vector<const void*>> OwnPath;
};

// The resources of the object or of its nearest ancestor that has any.
const ResourceList* ResourcesFor(const CPage* object);
// One parse of the document's open object's content with the consumer;
// the parser's result.
EngineResult ParseOpenContent(CPDF& d, CContentConsumer& consumer, uint32_t flags = 0);
// Device RGB and CMYK use (SpaceUseBit bits of use) that the resources do
// not cover with "/DefaultRGB" or "/DefaultCMYK" gets the document's
// default space, which owner's resources take; covered bits are cleared.
// 0 or the code.
EngineResult AddDefaultSpaces(CPDF& document, const ResourceList* resources, CPage* owner, uint32_t& use,
                              void* data, int32_t (*proc)(void* data, int32_t kind, int32_t handle));

}  // namespace ZADADU
