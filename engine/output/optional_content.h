// Optional content: groups and membership dictionaries (page resources of
// kind 7), their usage dictionaries, the configurations of the catalog's
// /OCProperties and the state array of a SetOCGState action. Only the
// import fills these records; the writers carry them into the new file.
// Lists name only groups that are written, so no reference dangles.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>

#include "foundation/dual_string.h"
#include "foundation/obj_list.h"
#include "foundation/pdf_name.h"
#include "foundation/ptr_array.h"
#include "foundation/value_array.h"
#include "output/object_id.h"
#include "output/resource.h"

namespace ZADADU {

class CPDF;
class CStream;
class CStringWriter;
class OCGroup;
struct RawObject;

constexpr int32_t kOCUnset = INT_MAX;

// Group pointers; the groups belong to OCProperties.
using OCGroupRefs = CValueArray<OCGroup*>;

// A visibility expression: its operator and its operands in the order
// read, each a group or an expression nested in it: in place, or one the
// file names by reference, which is an object of its own, read once and
// written once however many expressions name it.
struct OCVisibilityExpression;
struct OCVisibilityOperand {
  OCGroup* group = nullptr;
  std::unique_ptr<OCVisibilityExpression> expression;  // in place
  OCVisibilityExpression* shared = nullptr;            // by reference; OCProperties owns it
};
struct OCVisibilityExpression {
  ObjectId id;  // numbered and written only when shared
  int32_t levels = 1;  // arrays on the longest path down from this one, itself counted
  CObjList<OCVisibilityOperand> operands{2};
  int32_t op = 0;  // 0 /And, 1 /Not, 2 /Or
};

struct OCMembership {
  OCGroupRefs groups{2};
  std::unique_ptr<OCVisibilityExpression> expression;  // /VE; null none
  int32_t policy = 1;  // 0 AllOff, 1 AllOn, 2 AnyOff, 3 AnyOn, other: none
};

struct OCCreatorInfo {
  DualString creator;
  PDFName subtype;
};
struct OCLanguage {
  DualString lang;
  int32_t preferred = kOCUnset;  // 1 ON, other OFF
};
struct OCPrint {
  int32_t printState = kOCUnset;  // 1 ON, other OFF
  std::unique_ptr<PDFName> subtype;
};

struct OCUsage {
  std::unique_ptr<OCCreatorInfo> creatorInfo;
  int32_t exportState = kOCUnset;  // 1 ON, other OFF
  std::unique_ptr<OCLanguage> language;
  int32_t pageElement = -1;  // 0 BG, 1 FG, 2 HF, 3 L, other: none
  std::unique_ptr<OCPrint> print;
  std::unique_ptr<CObjList<DualString>> user;
  int32_t userType = 0;  // 0 Ind, 1 Org, 2 Ttl
  int32_t viewState = kOCUnset;  // 1 ON, other OFF
  std::unique_ptr<float[]> zoom;  // min, max
};

enum OCGroupKind : int32_t { kOCGroup = 0, kOCMembership = 1, kOCUnfilled = 2 };  // 2: other property lists

class OCGroup : public CResource {
 public:
  enum : uint8_t { kIntentSet = 2, kIntentDesignView = 4, kIntentAll = 8 };
  // Not in use until the importer fills it.
  OCGroup() noexcept : CResource(kResOptionalContent) { header.flags = 0; }

  // Numbered: it will be written, so lists may name it.
  bool IsListed() const noexcept { return header.IsNumbered() && kind != kOCUnfilled; }
  // Unfilled groups are never numbered; a kept property list is.
  int32_t AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) override;
  // A kept property list is written as its own object.
  int32_t GetObjectNumber() const override;

  uint8_t intent = 0;
  DualString name;
  std::unique_ptr<OCMembership> membership;  // kind 1
  int32_t kind = kOCUnfilled;
  std::unique_ptr<OCUsage> usage;
  // Kind 2: a property list that is not optional content (the attributes
  // of marked content, such as /Lang, /ActualText or /MCID), kept as
  // stored under the name the content gives it; null: only the name.
  RawObject* properties = nullptr;
};

// One run of an /Order or /RBGroups array: the lists are the arrays in
// the order they appear, each at its nesting depth (0 the key's own
// array); a list that does not open an array goes on with the array it
// is at the depth of, behind the nested array before it.
struct OCGroupList {
  OCGroupRefs groups{4};
  std::unique_ptr<DualString> label;
  int32_t depth = 0;
  bool opens = true;
};

struct OCUsageApp {
  ObjectId id;
  CObjList<PDFName> categories{2};
  int32_t event = 2;  // 0 Export, 1 Print, other View
  std::unique_ptr<OCGroupRefs> groups;
};

struct OCConfig {
  enum : uint8_t { kIntentSet = 2, kIntentDesignView = 4, kIntentAll = 8 };

  ObjectId id;
  std::unique_ptr<CObjList<OCUsageApp>> usageApps;
  int32_t baseState = -1;  // 0 OFF, 1 ON, 2 Unchanged, other: none
  std::unique_ptr<DualString> creator;
  uint8_t intent = 0;
  int32_t listMode = 0;  // 1 VisiblePages
  std::unique_ptr<OCGroupRefs> locked, off, on;
  std::unique_ptr<DualString> name;
  std::unique_ptr<CObjList<OCGroupList>> order, rbGroups;

  // The body between "<<" and ">>"; strings belong to object number.
  EngineResult WriteBody(CStream& out, CStringWriter& strings, int32_t number);
};

struct OCStateEntry {
  OCGroupRefs groups{2};
  int32_t state = 1;  // 0 OFF, 2 Toggle, other ON
};

// The state array of a SetOCGState action.
struct OCStateList {
  uint8_t preserveRB = 1;
  CObjList<OCStateEntry> entries{2};

  EngineResult Write(CStream& out) const;
};

struct OCProperties {
  std::unique_ptr<CObjList<OCConfig>> configs;
  std::unique_ptr<OCConfig> defaultConfig;
  CObjList<OCGroup> groups{4};
  // The expressions named by reference (OCVisibilityOperand::shared).
  CObjList<OCVisibilityExpression> expressions{4};
  uint8_t used = 0;

  // Sets used when a filled group is in use.
  void Prepare() noexcept;
  // The configurations, their usage applications and the groups of kind 0.
  int32_t AssignNumbers(int32_t next, bool mark, bool assign);
  // The body of "/OCProperties<<...>>" inside the catalog (object number).
  EngineResult WriteBody(CStream& out, CStringWriter& strings, int32_t number);
  void Clear() noexcept;
};

}  // namespace ZADADU
