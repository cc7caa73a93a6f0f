// The Names dictionary and the trees under it that belong to the document
// object: the JavaScript tree and the Templates tree with its named
// templates; and the PostScript XObjects a page uses.
#include <cstring>
#include <new>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "output/file_writer.h"
#include "output/page.h"

namespace ZADADU {

namespace {

// A template without a name gets an empty key. The key is not wide, so the order is that of the
// bytes WriteTemplatesNameTree writes.
NameKey TemplateKey(const CPage& templ) {
  NameKey key;
  if (templ.templateName) key.bytes = templ.templateName.get();
  return key;
}

}  // namespace

// Sorting comes before numbering, so that object numbers rise in name order and WriteTemplates,
// walking the same list, writes them in that order. With mark false, resources already marked for
// the front section are passed over here.
int32_t CPDF::NumberTemplates(int32_t next) {
  if (next < 0 || namedTemplates.GetCount() == 0) return next;
  const EngineResult sorted = SortByName(namedTemplates, TemplateKey, [](CPage& templ, const NameKey& key) -> EngineResult {
    // The changed key can be longer than the old name, so it needs a new buffer: "A (2)" takes 5
    // bytes and its end zero. If there is no memory the old name stays.
    std::unique_ptr<char[]> name(new (std::nothrow) char[key.bytes.size() + 1]);
    if (!name) return kOutOfMemory;
    std::memcpy(name.get(), key.bytes.c_str(), key.bytes.size() + 1);
    templ.templateName = std::move(name);
    return 0;
  });
  if (sorted < 0) return sorted;
  for (CPage* templ : namedTemplates) {
    OpenObjectScope scope(*this, templ);
    next = NumberPage(next, false, true);
    if (next < 0) return next;
  }
  return next;
}

// NumberNamedDests and NumberTemplates must have run before, because the trees take over their
// sorted lists. The numbers are given in the order in which WriteNamesDictionary writes:
// dictionary, scripts, destinations, embedded files, templates.
int32_t CPDF::NumberNamesDictionary(int32_t next) {
  if (next < 0) return next;
  // Once an empty list is dropped, the pointer alone tells here and in the writer whether there is
  // a JavaScript tree.
  if (javaScript && javaScript->entries.GetCount() == 0) javaScript.reset();
  // Zero tells WriteNamesDictionary that there is nothing to write, also when a number is left
  // from an earlier pass.
  namesDict = 0;
  if (javaScript) {
    // Names held as UTF-16 stay UTF-16 keys, as in the Dests tree.
    const EngineResult sorted = SortByName(
        javaScript->entries,
        [](const CAction& action) { return action.nameText ? KeyOf(*action.nameText) : NameKey(); },
        [](CAction& action, const NameKey& key) -> EngineResult {
          // Only changed keys come here, so an unnamed action gets a text just when its empty key
          // was repeated.
          if (!action.nameText) action.nameText.reset(new (std::nothrow) DualString);
          return action.nameText ? SetKey(*action.nameText, key) : kOutOfMemory;
        });
    if (sorted < 0) return sorted;
  }
  const bool haveTemplates = namedTemplates.GetCount() > 0;
  // The written list counts, not the entries: if every destination has lost its page, a tree would
  // have a leaf without entries, which WriteNameTree refuses.
  const bool haveDests = namedDests && !namedDests->written.empty();
  if (!javaScript && !haveTemplates && !haveDests && !embeddedFiles) return next;
  namesDict = next++;
  if (javaScript) {
    next = javaScript->layout.Number(next, javaScript->entries.GetCount());
    for (CAction* action : javaScript->entries) {
      if (next < 0) return next;
      next = action->AssignNumbers(next, false, true);
    }
  }
  if (haveDests && next >= 0)
    next = namedDests->layout.Number(next, static_cast<int32_t>(namedDests->written.size()));
  if (embeddedFiles && next >= 0) next = NumberEmbeddedFilesTree(next);
  if (haveTemplates && next >= 0) next = templatesTree.Number(next, namedTemplates.GetCount());
  return next;
}

// Each condition here must match the one used for numbering, or the dictionary would name a root
// that has no number.
EngineResult CPDF::WriteNamesDictionary() {
  if (namesDict <= 0) return 0;
  CStream& out = *outputStream;
  BeginObject(namesDict);
  if (javaScript) out.Printf("/JavaScript %d 0 R", javaScript->layout.rootNumber);
  const bool haveDests = namedDests && !namedDests->written.empty();
  if (haveDests) out.Printf("/Dests %d 0 R", namedDests->layout.rootNumber);
  if (embeddedFiles) out.Printf("/EmbeddedFiles %d 0 R", embeddedFiles->layout.rootNumber);
  if (namedTemplates.GetCount() > 0) out.Printf("/Templates %d 0 R", templatesTree.rootNumber);
  out.Write(">>\rendobj\r", 10);
  if (javaScript) {
    if (const EngineResult r = WriteJavaScriptNameTree(); r < 0) return r;
    for (CAction* action : javaScript->entries)
      if (const EngineResult r = WriteAction(action); r < 0) return r;
  }
  if (haveDests)
    if (const EngineResult r = WriteDestsNameTree(); r < 0) return r;
  if (embeddedFiles) {
    if (const EngineResult r = WriteEmbeddedFilesNameTree(); r < 0) return r;
    for (FileSpec* spec : embeddedFiles->files)
      if (const EngineResult r = WriteEmbeddedFileSpec(spec); r < 0) return r;
  }
  // Only the tree is written here; the templates have their numbers in the main section and are
  // written by WriteTemplates.
  if (namedTemplates.GetCount() > 0)
    if (const EngineResult r = WriteTemplatesNameTree(); r < 0) return r;
  return out.GetError();
}

EngineResult CPDF::WriteJavaScriptNameTree() {
  JavaScriptNameTree& tree = *javaScript;
  return WriteNameTree(
      *this, tree.layout, tree.entries.GetCount(),
      [&](int32_t i, int32_t node) -> EngineResult {
        CAction* action = tree.entries[i];
        // An empty string stands for the missing name, matching the empty key the action was
        // sorted by.
        if (!action->nameText) return security.WriteEncryptedString(*outputStream, nullptr, 0, node);
        return action->nameText->WriteEncrypted(nullptr, 0, *outputStream, security, node);
      },
      [&](int32_t i) { return tree.entries[i]->id.Number(); });
}

EngineResult CPDF::WriteTemplatesNameTree() {
  return WriteNameTree(
      *this, templatesTree, namedTemplates.GetCount(),
      [&](int32_t i, int32_t node) -> EngineResult {
        const char* name = namedTemplates[i]->templateName.get();
        // A missing name has length 0, as in TemplateKey. The string is encrypted for the node
        // that holds it, not for the template.
        const auto n = static_cast<uint32_t>(name != nullptr ? std::strlen(name) : 0);
        return security.WriteEncryptedString(*outputStream, reinterpret_cast<const uint8_t*>(name), n, node);
      },
      [&](int32_t i) { return namedTemplates[i]->header.number; });
}

EngineResult CPDF::WriteTemplates() {
  OpenObjectScope scope(*this, nullptr);
  for (CPage* templ : namedTemplates) {
    scope.Open(templ);
    if (const EngineResult r = WritePage(false); r < 0) return r;
  }
  return outputStream->GetError();
}

EngineResult CPDF::WritePostScriptXObject() {
  CPage* page = openPage;
  if (!page->UsesPostScriptXObjects()) return 0;
  const EngineResult r = page->VisitResourcesOfKind<CPage>(kResPostScript, [&](CPage* object) -> EngineResult {
    // Several pages can share one XObject; the first that writes it sets the bit and the others
    // pass over it.
    if (object->header.TestAndSetWritten()) return 0;
    BeginObject(object->header.number);
    outputStream->Write("/Subtype/PS", 11);
    if (const EngineResult closed = object->CloseContent(); closed < 0) return closed;
    return WriteEncryptedStream(&object->content, object->header.number);
  });
  return r < 0 ? r : outputStream->GetError();
}

}  // namespace ZADADU
