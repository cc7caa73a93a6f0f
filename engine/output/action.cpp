/*
 * Keeps the chains that actions form through their next pointers, and the lists that bind those
 * chains to events. Next pointers are not owned and may form a loop, so following a chain goes
 * through ChainWalk, which remembers the actions it has met. Live, LiveNext and AssignNumbers
 * choose and number what gets written; AppendToChain and UnlinkEntry change the links.
 * ListObjectActions flattens an object's chains into entries, and UnlinkEntry takes one such entry
 * to cut its action out.
 */
#include "output/action.h"

#include <cstring>
#include <new>

#include "output/named_dest.h"
#include "output/optional_content.h"

namespace ZADADU {

CAction::CAction() noexcept = default;
CAction::~CAction() = default;

EngineResult CAction::SetTextA(const char* value, uint32_t n) {
  if (!text) {
    text.reset(new (std::nothrow) DualString);
    if (!text) return kOutOfMemory;
  }
  return text->SetA(value, n);
}

EngineResult CAction::SetTextW(const char16_t* value, uint32_t n) {
  if (!text) {
    text.reset(new (std::nothrow) DualString);
    if (!text) return kOutOfMemory;
  }
  return text->SetW(value, n);
}

EngineResult CAction::SetLaunchParams(int32_t operation, const char* file, const char* directory,
                                      const char* parameters) {
  // The old block goes first and the new one is moved in only when complete, so a failed
  // allocation leaves launch null, not half filled.
  launch.reset();
  const bool hasDirectory = directory != nullptr && *directory != 0;
  const bool hasParameters = parameters != nullptr && *parameters != 0;
  const uint32_t fileLength = file != nullptr ? static_cast<uint32_t>(std::strlen(file)) : 0;
  // With launch left null, the writer puts text under /F instead of a /Win dictionary.
  if (operation == 0 && !hasDirectory && !hasParameters) return SetTextA(file, fileLength);
  std::unique_ptr<LaunchParams> params(new (std::nothrow) LaunchParams);
  if (!params) return kOutOfMemory;
  if (params->file.SetA(file, fileLength) < 0) return kOutOfMemory;
  auto copy = [](const char* from, std::unique_ptr<DualString>& to) -> EngineResult {
    to.reset(new (std::nothrow) DualString);
    if (!to) return kOutOfMemory;
    return to->SetA(from, static_cast<uint32_t>(std::strlen(from)));
  };
  if (hasDirectory && copy(directory, params->directory) < 0) return kOutOfMemory;
  if (hasParameters && copy(parameters, params->parameters) < 0) return kOutOfMemory;
  params->print = operation == 1 ? 1 : 0;
  launch = std::move(params);
  return 0;
}

// An action is recorded before its next is read. For A -> B -> A the calls give A, B and null, and
// next_ stays null from then on.
CAction* ChainWalk::Next() {
  CAction* action = next_;
  if (action == nullptr || !met_.insert(action).second) return next_ = nullptr;
  next_ = action->next;
  return action;
}

CAction* CAction::Live() noexcept {
  try {
    ChainWalk walk(this);
    while (CAction* action = walk.Next())
      if (action->IsWritten()) return action;
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

CAction* CAction::LiveNext() noexcept {
  try {
    // Only the actions behind this one count; a chain that comes back
    // here ends.
    ChainWalk walk(next);
    // If this is A in A -> B -> A and B is not written, B is passed over and A ends the search
    // with null.
    while (CAction* action = walk.Next()) {
      if (action == this) return nullptr;
      if (action->IsWritten()) return action;
    }
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

int32_t CAction::AssignNumbers(int32_t next, bool mark, bool assign) {
  ChainWalk walk(this);
  while (CAction* action = walk.Next()) {
    if (next < 0) return next;
    if (!action->IsWritten()) continue;
    // A numbered action ends the walk, so a chain that runs into one numbered earlier does not
    // number the shared tail again.
    if (action->id.IsNumbered()) break;
    const int32_t before = next;
    next = action->id.AssignNumber(next, mark, assign);
    // The script takes a number only if the action just took one. If AssignNumber turns 10 into
    // 11, a long script gets 11 and 12 is returned.
    if (next != before && action->type == kActJavaScript && action->text &&
        action->text->length > kInlineScriptLimit)
      action->scriptId = next++;
  }
  return next;
}

const void* QueryText(const DualString* text, int32_t* length, int32_t* unicode) noexcept {
  *length = 0;
  *unicode = 0;
  if (text == nullptr || text->IsEmpty()) return nullptr;
  *length = static_cast<int32_t>(text->length);
  if (text->ansi != nullptr) return text->ansi;
  *unicode = 1;
  return text->wide;
}

bool ChainsMeet(CAction* a, CAction* b) {
  std::unordered_set<const CAction*> first;
  ChainWalk walkA(a);
  while (CAction* action = walkA.Next()) first.insert(action);
  ChainWalk walkB(b);
  while (CAction* action = walkB.Next())
    if (first.count(action) != 0) return true;
  return false;
}

EngineResult AppendToChain(CAction*& head, CAction* action) {
  if (head == nullptr) {
    head = action;
    return 0;
  }
  // Tested before any link changes: joining chains that share an action would build a loop or cut
  // off part of one.
  if (ChainsMeet(head, action)) return kActionsMeet;
  CAction* tail = head;
  ChainWalk walk(head);
  while (CAction* current = walk.Next()) tail = current;
  // In a chain that closes on itself, tail is the last action before the repeat, so this
  // assignment opens the loop.
  tail->next = action;
  return 0;
}

int32_t EventActionList::Find(int32_t event) const noexcept {
  for (size_t i = 0; i < pairs.size(); ++i)
    if (pairs[i].event == event) return static_cast<int32_t>(i);
  return -1;
}

EngineResult EventActionList::Add(CAction* action, int32_t event) {
  try {
    const int32_t index = Find(event);
    if (index >= 0) return AppendToChain(pairs[static_cast<size_t>(index)].chain, action);
    pairs.push_back(EventAction{action, event});
    return 0;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

std::vector<ObjectActionEntry> ListObjectActions(CAction** own, EventActionList* events) {
  std::vector<ObjectActionEntry> list;
  auto addChain = [&](CAction** head, int32_t event, int32_t pairIndex) {
    // link holds the address of the head for the first action, then of the previous action's next.
    // These addresses reach into the pairs and the actions, so the list must be built anew after
    // either changes.
    CAction** link = head;
    ChainWalk walk(*head);
    while (CAction* action = walk.Next()) {
      list.push_back(ObjectActionEntry{action, event, pairIndex, link});
      link = &action->next;
    }
  };
  if (own != nullptr) addChain(own, 3, -1);
  if (events != nullptr) {
    for (size_t i = 0; i < events->pairs.size(); ++i)
      addChain(&events->pairs[i].chain, events->pairs[i].event, static_cast<int32_t>(i));
  }
  return list;
}

void UnlinkEntry(const ObjectActionEntry& entry, EventActionList* events) {
  CAction* action = entry.action;
  // A chain that closes on the action itself would keep naming it.
  *entry.link = action->next == action ? nullptr : action->next;
  // Erasing a pair moves later pairs down by one, so the pairIndex of entries listed behind it no
  // longer fits.
  if (entry.pairIndex >= 0 && events != nullptr) {
    auto& pairs = events->pairs;
    const auto index = static_cast<size_t>(entry.pairIndex);
    if (index < pairs.size() && pairs[index].chain == nullptr) pairs.erase(pairs.begin() + entry.pairIndex);
  }
}

}  // namespace ZADADU
