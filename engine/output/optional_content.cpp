// Numbering and writing of optional content. Groups are numbered in the
// front section with the configurations (membership dictionaries with the
// pages that use them), and every list names only groups with a number, so
// a group that is not in use is left out everywhere.
#include "output/optional_content.h"

#include <cstring>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "foundation/stream.h"
#include "foundation/string_writer.h"
#include "output/page.h"

namespace ZADADU {

namespace {

void Put(CStream& out, const char* text) { out.Write(text, static_cast<uint32_t>(std::strlen(text))); }

// The references of the listed groups; the first without a leading space
// unless spaced. Returns how many were written.
int32_t WriteRefs(CStream& out, const OCGroupRefs& groups, bool spaced) {
  // Only written groups are counted, so a skipped first group leaves no stray space: with 12, an
  // unlisted group and 15 the text is "12 0 R 15 0 R".
  int32_t written = 0;
  for (OCGroup* group : groups) {
    if (group == nullptr || !group->IsListed()) continue;
    out.Printf(spaced || written > 0 ? " %d 0 R" : "%d 0 R", group->header.number);
    ++written;
  }
  return written;
}

// An expression as it was read, nested arrays in place and those the
// file named by reference by their numbers; a group that is not written
// is left out of its array.
void WriteExpression(CStream& out, const OCVisibilityExpression& expression) {
  // The operator text opens the array as well, and a value outside 0 to 2 is written as /And. An
  // /Or of group 12 and a nested /Not of group 14 gives "[/Or 12 0 R [/Not 14 0 R]]".
  static const char* const kOps[] = {"[/And", "[/Not", "[/Or"};
  Put(out, kOps[expression.op >= 0 && expression.op <= 2 ? expression.op : 0]);
  for (const OCVisibilityOperand* operand : expression.operands) {
    if (operand->expression) {
      out.Write(" ", 1);
      WriteExpression(out, *operand->expression);
    } else if (operand->shared != nullptr) {
      // Shared expressions are named and not entered, so one that refers back to itself cannot
      // make this recursion endless. One without a number is left out, as there is no object to
      // refer to.
      if (operand->shared->id.IsNumbered()) out.Printf(" %d 0 R", operand->shared->id.Number());
    } else if (operand->group != nullptr && operand->group->IsListed()) {
      out.Printf(" %d 0 R", operand->group->header.number);
    }
  }
  out.Write("]", 1);
}

// The expressions named by reference within expression that are not
// written yet, each as its own object, then those they name.
EngineResult WriteSharedExpressions(CPDF& document, CStream& out, const OCVisibilityExpression& expression) {
  for (const OCVisibilityOperand* operand : expression.operands) {
    EngineResult r = 0;
    if (operand->expression) {
      // A nested array is no object of its own; it is only searched for further references.
      r = WriteSharedExpressions(document, out, *operand->expression);
    } else if (OCVisibilityExpression* shared = operand->shared;
               shared != nullptr && shared->id.IsNumbered() && !shared->id.TestAndSetWritten()) {
      // The written bit was set in the condition above, before the recursion below, so a circle of
      // references ends at the first expression met again. The object is a bare array, hence no
      // dictionary is opened.
      document.BeginObjectNoDict(shared->id.Number());
      WriteExpression(out, *shared);
      out.Write("\rendobj\r", 8);
      r = WriteSharedExpressions(document, out, *shared);
    }
    if (r < 0) return r;
  }
  return out.GetError();
}

// The numbering step for the expressions named by reference within
// expression; those named again are passed over once their step is done.
int32_t NumberSharedExpressions(const OCVisibilityExpression& expression, int32_t next, bool mark, bool assign) {
  for (const OCVisibilityOperand* operand : expression.operands) {
    if (next < 0) return next;
    if (operand->expression) {
      next = NumberSharedExpressions(*operand->expression, next, mark, assign);
    } else if (OCVisibilityExpression* shared = operand->shared) {
      // The step changes the word only when it marks or numbers the expression. An unchanged word
      // means its operands were handled too. As both changes can happen just once each, circular
      // references come to an end.
      const uint32_t before = shared->id.word;
      next = shared->id.AssignNumber(next, mark, assign);
      if (next >= 0 && shared->id.word != before) next = NumberSharedExpressions(*shared, next, mark, assign);
    }
  }
  return next;
}

// The key brings its opening bracket, as in "/OFF[". A null list writes nothing, while a list
// whose groups are all left out still writes an empty array.
void WriteRefArray(CStream& out, const char* key, const OCGroupRefs* groups) {
  if (groups == nullptr) return;
  Put(out, key);
  WriteRefs(out, *groups, false);
  out.Write("]", 1);
}

// The numbers of the numbered objects of a list (configurations, usage
// applications).
template <class T>
void WriteIdArray(CStream& out, const char* key, const CObjList<T>& list) {
  Put(out, key);
  // Counts the references written, not the items seen, so the first one has no space before it
  // even when items ahead of it were skipped.
  int32_t i = 0;
  for (const T* item : list)
    if (item->id.IsNumbered()) out.Printf(i++ == 0 ? "%d 0 R" : " %d 0 R", item->id.Number());
  out.Write("]", 1);
}

// The number is that of the object the string stands in, which its encryption depends on. A null
// text leaves out the key as well.
EngineResult WriteOptionalString(CStream& out, const char* key, DualString* text, CStringWriter& strings,
                                 int32_t number) {
  if (text == nullptr) return 0;
  return text->WriteEncrypted(key, static_cast<uint32_t>(std::strlen(key)), out, strings, number);
}

// Every state but 1 reads as off, so callers must test for kOCUnset first.
const char* OnOff(int32_t state) { return state == 1 ? "/ON" : "/OFF"; }

// Each part that is not set is left out. An error returns at once and leaves the dictionary open
// in the stream, so the caller must give up the object.
EngineResult WriteUsage(CStream& out, OCUsage& usage, CStringWriter& strings, int32_t number) {
  Put(out, "/Usage<<");
  EngineResult r = 0;
  if (usage.creatorInfo) {
    // The length covers the key, the opening of the inner dictionary and its first key: 12 + 2 + 8
    // = 22. It must change with the text.
    if ((r = usage.creatorInfo->creator.WriteEncrypted("/CreatorInfo<</Creator", 22, out, strings, number)) < 0)
      return r;
    usage.creatorInfo->subtype.WriteKeyed("/Subtype", out);
    out.Write(">>", 2);
  }
  if (usage.exportState != kOCUnset) out.Printf("/Export<</ExportState%s>>", OnOff(usage.exportState));
  if (usage.language) {
    if ((r = usage.language->lang.WriteEncrypted("/Language<</Lang", 16, out, strings, number)) < 0) return r;
    if (usage.language->preferred != kOCUnset) out.Printf("/Preferred%s", OnOff(usage.language->preferred));
    out.Write(">>", 2);
  }
  static const char* const kElements[] = {"BG", "FG", "HF", "L"};
  // A value outside the table leaves the entry out, whereas an unknown user type below is an
  // error.
  if (usage.pageElement >= 0 && usage.pageElement <= 3)
    out.Printf("/PageElement<</Subtype/%s>>", kElements[usage.pageElement]);
  if (usage.print) {
    Put(out, "/Print<<");
    if (usage.print->subtype) usage.print->subtype->WriteKeyed("/Subtype", out);
    if (usage.print->printState != kOCUnset) out.Printf("/PrintState%s", OnOff(usage.print->printState));
    out.Write(">>", 2);
  }
  if (usage.user) {
    static const char* const kTypes[] = {"/User<</Type/Ind", "/User<</Type/Org", "/User<</Type/Ttl"};
    if (usage.userType < 0 || usage.userType > 2) return kUnknownFailure;
    Put(out, kTypes[usage.userType]);
    // A single name is written as a plain string; none or several go into an array. The strings
    // need no spaces, as they carry their own delimiters.
    const bool several = usage.user->GetCount() != 1;
    Put(out, several ? "/Name[" : "/Name");
    for (DualString* name : *usage.user)
      if ((r = name->WriteEncrypted(nullptr, 0, out, strings, number)) < 0) return r;
    if (several) out.Write("]", 1);
    out.Write(">>", 2);
  }
  if (usage.viewState != kOCUnset) out.Printf("/View<</ViewState%s>>", OnOff(usage.viewState));
  if (usage.zoom) {
    Put(out, "/Zoom<<");
    // Zero is a valid lower limit but not a valid upper one. A limit left out means no bound on
    // that side.
    if (usage.zoom[0] >= 0) out.Printf("/min %f", static_cast<double>(usage.zoom[0]));
    if (usage.zoom[1] > 0) out.Printf("/max %f", static_cast<double>(usage.zoom[1]));
    out.Write(">>", 2);
  }
  out.Write(">>", 2);
  return out.GetError();
}

// The array that lists[at] opens, without its brackets: its label, its
// groups, its nested arrays and the lists that go on with it. Nested
// arrays that hold nothing are left out; a label alone is kept, as a
// viewer shows it. *next is the first list behind it; returns the number
// of labels and groups written or an error.
EngineResult WriteGroupArray(CStream& out, CObjList<OCGroupList>& lists, int32_t at, int32_t* next,
                             CStringWriter& strings, int32_t number) {
  // Example: list 0 (depth 0) holds group 5, list 1 (depth 1, opens) has label A and group 6, list
  // 2 (depth 0, does not open) holds group 7. The call for list 0 writes "5 0 R", calls itself for
  // list 1, which stops at list 2 and returns 2, adds " [(A) 6 0 R]" and then " 7 0 R". It returns
  // 4.
  OCGroupList* head = lists[at];
  int32_t written = 0;
  if (head->label) {
    if (const EngineResult r = head->label->WriteEncrypted(nullptr, 0, out, strings, number); r < 0) return r;
    written = 1;
  }
  written += WriteRefs(out, head->groups, written > 0);
  int32_t i = at + 1;
  while (i < lists.GetCount()) {
    OCGroupList* list = lists[i];
    if (list->depth == head->depth && !list->opens) {
      written += WriteRefs(out, list->groups, written > 0);
      ++i;
    } else if (list->depth == head->depth + 1 && list->opens) {
      // Whether the nested array holds anything is known only after it has been built, so it goes
      // into a stream of its own and is copied when it is not empty.
      CStream nested(128);
      nested.Write("[", 1);
      // The index is passed by value as the start and by address as the end. It moves past the
      // nested lists even when nothing was written, so the continue below cannot loop forever.
      const EngineResult r = WriteGroupArray(nested, lists, i, &i, strings, number);
      if (r < 0) return r;
      if (r == 0) continue;
      nested.Write("]", 1);
      // The nested stream keeps its own error, which the check of out at the end would not see.
      if (const EngineResult e = nested.GetError(); e < 0) return e;
      if (written > 0) out.Write(" ", 1);
      out.Write(nested.GetPointerAt(0), nested.GetBufferSize());
      written += r;
    } else if (list->depth > head->depth) {
      ++i;  // a list without its opening array
    } else {
      // A shallower list, or one of this depth that opens a new array, ends this one. In a nested
      // call the caller goes on from there.
      break;
    }
  }
  *next = i;
  if (const EngineResult e = out.GetError(); e < 0) return e;
  return written;
}

EngineResult WriteGroupLists(CStream& out, const char* key, CObjList<OCGroupList>* lists, CStringWriter& strings,
                             int32_t number) {
  // Nothing is written for an empty list, not even the key. The first list fills the array the key
  // opens, whatever its own opens flag says, and the count returned for it is not needed here.
  if (lists == nullptr || lists->GetCount() == 0) return 0;
  Put(out, key);
  // The first list is the key's own array.
  int32_t next = 0;
  if (const EngineResult r = WriteGroupArray(out, *lists, 0, &next, strings, number); r < 0) return r;
  out.Write("]", 1);
  return out.GetError();
}

}  // namespace

// An unfilled group stands for the raw object in properties, so the step is passed on to that and
// its own header stays without a number. GetObjectNumber and CPDF::WriteOCG make the same choice.
int32_t OCGroup::AssignNumbers(CPDF&, int32_t next, bool mark, bool assign) {
  if (kind == kOCUnfilled) return properties != nullptr ? properties->AssignNumbers(next, mark, assign, false) : next;
  // Comparing the flags lets the expression follow the dictionary through each step, marking and
  // numbering, but not again for every further page that uses it.
  const uint32_t before = header.flags;
  next = header.AssignNumber(next, mark, assign);
  // What the expression names goes with the membership dictionary.
  if (next >= 0 && header.flags != before && membership && membership->expression)
    next = NumberSharedExpressions(*membership->expression, next, mark, assign);
  return next;
}

int32_t OCGroup::GetObjectNumber() const {
  return kind == kOCUnfilled && properties != nullptr ? properties->id.Number() : header.number;
}

// Membership dictionaries in use count as well as groups. NumberOptionalContent numbers nothing
// while used is 0, so this must be up to date before the numbering pass.
void OCProperties::Prepare() noexcept {
  used = 0;
  for (OCGroup* group : groups)
    if (group->header.InUse() && group->kind != kOCUnfilled) used = 1;
}

// The configurations go before the groups, because their lists hold pointers to them.
void OCProperties::Clear() noexcept {
  configs.reset();
  defaultConfig.reset();
  groups.DeleteAll(true);
  expressions.DeleteAll(true);
  used = 0;
}

// The order must stay that of WriteOCConfigurations: each configuration followed by its usage
// applications, then those of the default one, then the groups. A negative counter needs no test
// here, since AssignNumber hands it back unchanged.
int32_t OCProperties::AssignNumbers(int32_t next, bool mark, bool assign) {
  auto apps = [&](OCConfig& config) {
    if (config.usageApps)
      for (OCUsageApp* app : *config.usageApps) next = app->id.AssignNumber(next, mark, assign);
  };
  if (configs) {
    for (OCConfig* config : *configs) {
      next = config->id.AssignNumber(next, mark, assign);
      apps(*config);
    }
  }
  // The default configuration is written in place under /D and so gets no number, but its usage
  // applications are objects of their own.
  if (defaultConfig) apps(*defaultConfig);
  // Membership dictionaries are passed over; they get their numbers through OCGroup::AssignNumbers
  // with the pages that use them.
  for (OCGroup* group : groups)
    if (group->kind == kOCGroup) next = group->header.AssignNumber(next, mark, assign);
  return next;
}

// Serves both the configuration objects and the default one inside /D, so the caller writes the
// dictionary's brackets and passes the number of the object around it.
EngineResult OCConfig::WriteBody(CStream& out, CStringWriter& strings, int32_t number) {
  if (usageApps) WriteIdArray(out, "/AS[", *usageApps);
  static const char* const kBase[] = {"/BaseState/OFF", "/BaseState/ON", "/BaseState/Unchanged"};
  if (baseState >= 0 && baseState <= 2) Put(out, kBase[baseState]);
  EngineResult r = WriteOptionalString(out, "/Creator", creator.get(), strings, number);
  if (r < 0) return r;
  // The flags are tested from the widest down: all wins over design and view, and a set intent
  // with neither flag is written as /Design. Without kIntentSet the key is left out.
  if (intent & kIntentSet)
    Put(out, (intent & kIntentAll) ? "/Intent/All" : (intent & kIntentDesignView) ? "/Intent[/Design/View]" : "/Intent/Design");
  if (listMode == 1) Put(out, "/ListMode/VisiblePages");
  WriteRefArray(out, "/Locked[", locked.get());
  if ((r = WriteOptionalString(out, "/Name", name.get(), strings, number)) < 0) return r;
  WriteRefArray(out, "/OFF[", off.get());
  WriteRefArray(out, "/ON[", on.get());
  if ((r = WriteGroupLists(out, "/Order[", order.get(), strings, number)) < 0) return r;
  if ((r = WriteGroupLists(out, "/RBGroups[", rbGroups.get(), strings, number)) < 0) return r;
  return out.GetError();
}

// The strings of the default configuration are encrypted for the object this body stands in, so
// number must be that object's. /OCGs is written even when no group is listed, as the PDF format
// requires the key.
EngineResult OCProperties::WriteBody(CStream& out, CStringWriter& strings, int32_t number) {
  if (configs) WriteIdArray(out, "/Configs[", *configs);
  if (defaultConfig) {
    Put(out, "/D<<");
    if (const EngineResult r = defaultConfig->WriteBody(out, strings, number); r < 0) return r;
    out.Write(">>", 2);
  }
  Put(out, "/OCGs[");
  int32_t i = 0;
  for (OCGroup* group : groups)
    if (group->kind == kOCGroup && group->IsListed()) out.Printf(i++ == 0 ? "%d 0 R" : " %d 0 R", group->header.number);
  out.Write("]", 1);
  return out.GetError();
}

// Preserving is the default in PDF, so only false is written. Each state name is followed by its
// groups, which need the leading space: "/State[/OFF 12 0 R 15 0 R/ON 16 0 R]".
EngineResult OCStateList::Write(CStream& out) const {
  if (!preserveRB) Put(out, "/PreserveRB false");
  Put(out, "/State[");
  for (const OCStateEntry* entry : entries) {
    Put(out, entry->state == 0 ? "/OFF" : entry->state == 2 ? "/Toggle" : "/ON");
    WriteRefs(out, entry->groups, true);
  }
  out.Write("]", 1);
  return out.GetError();
}

// ---- Document steps ----

int32_t CPDF::NumberOptionalContent(int32_t next, bool mark, bool assign) {
  // Unused optional content writes nothing, so nothing of it is numbered.
  if (!optionalContent.used) return next;
  // NumberObjects comes here twice. The first call only marks, so that the pages of the main
  // section pass over these objects; the second gives the marked ones their numbers in the front
  // section.
  return optionalContent.AssignNumbers(next, mark, assign);
}

EngineResult CPDF::WriteOCConfigurations() {
  CStream& out = *outputStream;
  auto writeApps = [&](OCConfig& config) -> EngineResult {
    if (!config.usageApps) return 0;
    for (OCUsageApp* app : *config.usageApps) {
      // Objects without a number are not written, and the written bit keeps one that is reached
      // again from being written twice.
      if (!app->id.IsNumbered() || app->id.TestAndSetWritten()) continue;
      BeginObject(app->id.Number());
      Put(out, "/Category[");
      for (PDFName* category : app->categories) category->Write(out);
      out.Write("]", 1);
      Put(out, app->event == 0 ? "/Event/Export" : app->event == 1 ? "/Event/Print" : "/Event/View");
      WriteRefArray(out, "/OCGs[", app->groups.get());
      out.Write(">>\rendobj\r", 10);
    }
    return out.GetError();
  };
  EngineResult r = 0;
  if (optionalContent.configs) {
    for (OCConfig* config : *optionalContent.configs) {
      if (!config->id.IsNumbered() || config->id.TestAndSetWritten()) continue;
      BeginObject(config->id.Number());
      if ((r = config->WriteBody(out, security, config->id.Number())) < 0) return r;
      out.Write(">>\rendobj\r", 10);
      // The applications are separate objects and can start only after the configuration's endobj;
      // this is also their place in the numbering.
      if ((r = writeApps(*config)) < 0) return r;
    }
  }
  // The body of the default configuration is written by OCProperties::WriteBody, so only its
  // applications are left to do.
  if (optionalContent.defaultConfig && (r = writeApps(*optionalContent.defaultConfig)) < 0) return r;
  for (OCGroup* group : optionalContent.groups)
    if (group->kind == kOCGroup && (r = WriteOCG(group)) < 0) return r;
  return out.GetError();
}

EngineResult CPDF::WritePageOCGs() {
  CPage* page = openPage;
  if (!page->UsesOCGs()) return 0;
  // A group shared with an earlier page, or already written with the configurations, returns 0
  // from WriteOCG without output, so the visit goes on.
  const EngineResult r =
      page->VisitResourcesOfKind<OCGroup>(kResOptionalContent, [&](OCGroup* group) { return WriteOCG(group); });
  return r < 0 ? r : outputStream->GetError();
}

EngineResult CPDF::WriteOCG(OCGroup* group) {
  if (group != nullptr && group->kind == kOCUnfilled && group->properties != nullptr)
    return WriteRawObject(group->properties, false);
  // The written bit is tested last, so a group that is not listed is never marked as written.
  if (group == nullptr || !group->IsListed() || group->header.TestAndSetWritten()) return 0;
  CStream& out = *outputStream;
  const int32_t n = group->header.number;
  BeginObject(n);
  EngineResult r = 0;
  if (group->kind == kOCGroup) {
    // The length covers the type and the key, 5 + 4 + 5 = 14, and must change with the text.
    if ((r = group->name.WriteEncrypted("/Type/OCG/Name", 14, out, security, n)) < 0) return r;
    if (group->intent & OCGroup::kIntentSet)
      Put(out, (group->intent & OCGroup::kIntentAll)          ? "/Intent/All"
               : (group->intent & OCGroup::kIntentDesignView) ? "/Intent[/Design/View]"
                                                               : "/Intent/Design");
    if (group->usage && (r = WriteUsage(out, *group->usage, security, n)) < 0) return r;
  } else {
    Put(out, "/Type/OCMD");
    if (OCMembership* m = group->membership.get()) {
      static const char* const kPolicies[] = {"/P/AllOff", "/P/AllOn", "/P/AnyOff", "/P/AnyOn"};
      if (m->policy >= 0 && m->policy <= 3) Put(out, kPolicies[m->policy]);
      // Without groups the key is left out altogether, whereas WriteRefArray alone would write an
      // empty array.
      if (m->groups.GetCount() > 0) WriteRefArray(out, "/OCGs[", &m->groups);
      if (m->expression) {
        Put(out, "/VE");
        WriteExpression(out, *m->expression);
      }
    }
  }
  out.Write(">>\rendobj\r", 10);
  // Expressions named by reference are objects of their own and cannot stand inside this one, so
  // they follow its endobj.
  if (group->kind == kOCMembership && group->membership && group->membership->expression)
    return WriteSharedExpressions(*this, out, *group->membership->expression);
  return out.GetError();
}

}  // namespace ZADADU
