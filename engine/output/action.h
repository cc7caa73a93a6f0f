// CAction: one action of the document with its /Next chain, the lists that
// bind chains to trigger events, and the walks over chains. A chain may
// close on itself (imported files do that), so every walk visits each
// action once and runs as a loop.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "foundation/dual_string.h"
#include "foundation/pdf_name.h"
#include "foundation/ptr_array.h"
#include "output/dest_record.h"
#include "output/object_id.h"

namespace ZADADU {

class CStream;
struct OCStateList;
struct NamedDest;

enum ActionType : int32_t {
  kActGoTo = 0,
  kActGoToR = 1,
  kActHide = 2,
  kActImportData = 3,
  kActJavaScript = 4,
  kActLaunch = 5,
  kActMovie = 6,
  kActNamed = 7,
  kActNoKind8 = 8,  // written without /S
  kActResetForm = 9,
  kActSetOCGState = 10,
  kActNoKind11 = 11,
  kActSubmitForm = 12,
  kActThread = 13,
  kActTrans = 14,
  kActURI = 15,
  kActGoTo3DView = 16,
};

// Scripts longer than this go into a stream object of their own.
constexpr uint32_t kInlineScriptLimit = 128;

// "%s: Source and destination action are the same!"
constexpr EngineResult kActionsMeet = MakeError(kErrArgument, 241);

struct LaunchParams {
  DualString file;
  std::unique_ptr<DualString> directory;
  std::unique_ptr<DualString> parameters;
  uint8_t print = 0;  // else "open"
};

struct TransitionParams {
  int32_t style = 0;  // 1 Split ... 12 Fade; others: no /S
  double duration = 1.0;
  int32_t dimension = 0;  // 1 H, 2 V
  int32_t motion = 0;     // 1 I, 2 O
  int32_t direction = INT_MAX;  // 0, 90, 180, 270, 315; INT_MAX: none
  double scale = 1.0;
  uint8_t opaque = 0;
};

struct CAction {
  CAction() noexcept;
  ~CAction();
  CAction(const CAction&) = delete;
  CAction& operator=(const CAction&) = delete;

  static CAction* FromId(ObjectId* id) noexcept { return reinterpret_cast<CAction*>(id); }

  // Store the text of the action; 0 or kOutOfMemory.
  EngineResult SetTextA(const char* value, uint32_t n);
  EngineResult SetTextW(const char16_t* value, uint32_t n);
  // Operation 0 without directory and parameters is the simple form (the
  // file in text); otherwise LaunchParams. 0 or kOutOfMemory.
  EngineResult SetLaunchParams(int32_t operation, const char* file, const char* directory, const char* parameters);

  // True when the writer writes this action: in use and, for a GoTo to a
  // page, the page exists (skipped is set by the close for those that do not).
  bool IsWritten() const noexcept { return id.InUse() && !skipped; }
  // The first written action of the chain from here, and the one after
  // this along next; null when there is none.
  CAction* Live() noexcept;
  CAction* LiveNext() noexcept;
  // The numbering step along the chain; returns the next free number. A
  // JavaScript action whose script is longer than 128 characters also
  // takes the following number for its script stream.
  int32_t AssignNumbers(int32_t next, bool mark, bool assign);

  ObjectId id;
  int32_t type = kActGoTo;
  ObjectId* targetAnnot = nullptr;  // the identity word of the annotation (GoTo3DView /TA, Movie /Annotation)
  std::unique_ptr<DestRecord> dest;
  std::unique_ptr<DualString> remoteDestName;
  PDFName remoteDestKey;  // the name as an imported GoToR gave it, written back as a name
  int32_t param = 0;
  uint8_t flag = 0;  // a GoToR to a page: 1 opens it in the same window
  CPtrArray fields{1};  // identity words of form fields
  std::unique_ptr<LaunchParams> launch;
  CAction* next = nullptr;  // not owned
  std::unique_ptr<DualString> nameText;
  NamedDest* namedDest = nullptr;  // not owned
  std::unique_ptr<OCStateList> ocgStates;
  int32_t scriptId = INT_MAX;  // INT_MAX: inline script
  std::unique_ptr<TransitionParams> transition;
  std::unique_ptr<DualString> text;
  ObjectId* view = nullptr;  // the identity word of a 3D view
  bool skipped = false;       // a GoTo whose page is gone, left out of its chains
};

// Walks a chain from its head, each action once: Next gives the actions
// in order and null where the chain ends or closes on itself.
class ChainWalk {
 public:
  explicit ChainWalk(CAction* head) noexcept : next_(head) {}
  CAction* Next();

 private:
  CAction* next_;
  std::unordered_set<const CAction*> met_;
};

// The fit type and values of a destination, after its page part:
// "/XYZ 100 null null]" and the like; a value of exactly 0 is null.
EngineResult WriteDestinationValues(CStream& out, const DestRecord& dest);

// The stored text for the text queries: the 8-bit form when there is one,
// else the UTF-16 form (unicode 1), with its length in characters; null
// and length 0 without text.
const void* QueryText(const DualString* text, int32_t* length, int32_t* unicode) noexcept;

// True when the two chains share an action.
bool ChainsMeet(CAction* a, CAction* b);
// Appends action at the end of the chain (head set when empty): 0, or
// kActionsMeet when the chains share an action (the chain unchanged).
EngineResult AppendToChain(CAction*& head, CAction* action);

// One chain bound to an event.
struct EventAction {
  CAction* chain;
  int32_t event;
};

// The chains of one object by event, one pair per event.
class EventActionList {
 public:
  // Appends to the event's chain or adds a pair: 0, kActionsMeet or
  // kOutOfMemory (the list unchanged).
  EngineResult Add(CAction* action, int32_t event);
  int32_t Find(int32_t event) const noexcept;
  int32_t GetCount() const noexcept { return static_cast<int32_t>(pairs.size()); }
  bool IsEmpty() const noexcept { return pairs.empty(); }

  std::vector<EventAction> pairs;
};

// One action of an object's list as the queries count it: the object's
// own chain first, then every event chain.
struct ObjectActionEntry {
  CAction* action;
  int32_t event;      // 3 for the own chain
  int32_t pairIndex;  // -1 for the own chain
  CAction** link;     // the pointer that names the action
};
// The list of an object's actions; own or events may be null.
std::vector<ObjectActionEntry> ListObjectActions(CAction** own, EventActionList* events);
// Unlinks the entry's action; an event chain left empty loses its pair.
void UnlinkEntry(const ObjectActionEntry& entry, EventActionList* events);

}  // namespace ZADADU
