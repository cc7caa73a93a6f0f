// The named destinations of the document: look-ups by name, and their
// objects and /Dests name tree in the file.
#include "output/named_dest.h"

#include "document/pdf.h"
#include "output/javascript_tree.h"

namespace ZADADU {

NamedDest* NamedDestList::FindA(const char* name) const {
  // From both ends at once: recent names are found as fast as early ones.
  for (int32_t i = 0, j = entries.GetCount() - 1; i <= j; ++i, --j) {
    if (EqualsNoCase(entries[i]->name, name)) return entries[i];
    if (EqualsNoCase(entries[j]->name, name)) return entries[j];
  }
  return nullptr;
}

NamedDest* NamedDestList::FindW(const char16_t* name) const {
  for (int32_t i = 0, j = entries.GetCount() - 1; i <= j; ++i, --j) {
    if (entries[i]->name.CompareW(name) == 0) return entries[i];
    if (entries[j]->name.CompareW(name) == 0) return entries[j];
  }
  return nullptr;
}

int32_t CPDF::NumberNamedDests(int32_t next) {
  if (!namedDests) return next;
  NamedDestList& list = *namedDests;
  list.written.clear();
  list.layout.Clear();
  if (next < 0 || list.entries.GetCount() == 0) return next;
  // One tree orders one kind of key: with any UTF-16 name, all are UTF-16.
  bool anyWide = false;
  for (const NamedDest* entry : list.entries)
    anyWide = anyWide || (entry->name.ansi == nullptr && entry->name.wide != nullptr);
  if (anyWide) {
    for (NamedDest* entry : list.entries) {
      if (entry->name.ansi == nullptr) continue;
      if (entry->name.pdfDocEncoded) entry->name.PdfDocToAnsi();
      if (entry->name.ToUnicode() < 0) return kOutOfMemory;
    }
  }
  const EngineResult sorted =
      SortByName(list.entries, [](const NamedDest& entry) { return KeyOf(entry.name); },
                 [](NamedDest& entry, const NameKey& key) { return SetKey(entry.name, key); });
  if (sorted < 0) return sorted;
  // A destination whose page is gone is left out; what named it loses its
  // target.
  for (NamedDest* entry : list.entries) {
    if (!PageExists(entry->dest.pageIndex)) continue;
    list.written.push_back(entry);
    next = entry->id.AssignNumber(next, false, true);
  }
  return next;
}

EngineResult CPDF::WriteNamedDests() {
  if (!namedDests) return 0;
  CStream& out = *outputStream;
  for (NamedDest* entry : namedDests->written) {
    if (entry->id.TestAndSetWritten()) continue;
    BeginObject(entry->id.Number());
    out.Write("/D", 2);
    if (const EngineResult r = WriteDestination(entry->dest); r < 0) return r;
    out.Write(">>\rendobj\r", 10);
  }
  return out.GetError();
}

EngineResult CPDF::WriteDestsNameTree() {
  const std::vector<NamedDest*>& written = namedDests->written;
  return WriteNameTree(
      *this, namedDests->layout, static_cast<int32_t>(written.size()),
      [&](int32_t i, int32_t node) {
        return written[static_cast<size_t>(i)]->name.WriteEncrypted(nullptr, 0, *outputStream, security, node);
      },
      [&](int32_t i) { return written[static_cast<size_t>(i)]->id.Number(); });
}

}  // namespace ZADADU
