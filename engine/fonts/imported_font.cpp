// The records of imported fonts: the standard-font match, encodings, the
// CID width tables and their rebuild, and the code map.
#include "fonts/imported_font.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ZADADU {

namespace {

const char* const kStdNames[14] = {
    "Courier",     "Courier-Bold",     "Courier-Oblique",     "Courier-BoldOblique",
    "Helvetica",   "Helvetica-Bold",   "Helvetica-Oblique",   "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",       "Times-Italic",        "Times-BoldItalic",
    "Symbol",      "ZapfDingbats"};
const char* const kStdAliases[12] = {
    "CourierNew",    "CourierNew,Bold",    "CourierNew,Italic",    "CourierNew,BoldItalic",
    "Arial",         "Arial,Bold",         "Arial,Italic",         "Arial,BoldItalic",
    "TimesNewRoman", "TimesNewRoman,Bold", "TimesNewRoman,Italic", "TimesNewRoman,BoldItalic"};

// Codes no entry covers, in a rebuild's table.
constexpr float kUnsetWidth = 3.4e30f;
constexpr int16_t kUnsetVy = 32767;

}  // namespace

void CodeMap::Add(uint32_t code, const std::u16string& text) {
  if (code > kMaxCode) return;
  // Codes in ascending order cannot repeat; the first one out of order
  // starts the index that finds a code met before.
  if (slots_.empty() && !entries_.empty() && entries_.back().code >= code) {
    slots_.assign(size_t{kMaxCode} + 1, 0);
    for (size_t i = 0; i < entries_.size(); ++i) slots_[entries_[i].code] = static_cast<uint32_t>(i + 1);
    sorted_ = false;
  }
  if (!slots_.empty() && slots_[code] != 0) {
    std::u16string& kept = entries_[slots_[code] - 1].text;
    const bool longer = text.size() > kept.size();
    const bool greater = text.size() == kept.size() && !text.empty() && text[0] > kept[0];
    if (longer || greater) kept = text;
    return;
  }
  entries_.push_back({code, text});
  if (!slots_.empty()) slots_[code] = static_cast<uint32_t>(entries_.size());
}

void CodeMap::Sort() {
  slots_ = std::vector<uint32_t>();
  if (sorted_) return;
  std::sort(entries_.begin(), entries_.end(),
            [](const CodeMapEntry& a, const CodeMapEntry& b) { return a.code < b.code; });
  sorted_ = true;
}

void CodeMap::Clear() noexcept {
  entries_.clear();
  slots_ = std::vector<uint32_t>();
  sorted_ = true;
}

const CodeMapEntry* CodeMap::FindByCode(uint32_t code) const noexcept {
  auto at = std::lower_bound(entries_.begin(), entries_.end(), code,
                             [](const CodeMapEntry& e, uint32_t c) { return e.code < c; });
  return at != entries_.end() && at->code == code ? &*at : nullptr;
}

bool ImportedEncoding::HasDuplicateName(const std::string& name) const {
  int32_t seen = 0;
  for (const Differences& d : differences)
    for (const std::string& n : d.names)
      if (n == name && ++seen > 1) return true;
  return false;
}

const std::string* ImportedEncoding::DifferenceName(uint8_t code) const noexcept {
  const std::string* name = nullptr;
  for (const Differences& d : differences)
    if (code >= d.first && code - d.first < static_cast<int32_t>(d.names.size())) name = &d.names[code - d.first];
  return name;
}

CStream* Type3Part::ProcedureFor(const ImportedEncoding* encoding, uint8_t code) const {
  const std::string* name = encoding != nullptr ? encoding->DifferenceName(code) : nullptr;
  if (name == nullptr) return nullptr;
  for (size_t i = 0; i < glyphNames.size() && i < procedures.size(); ++i)
    if (glyphNames[i] == *name) return procedures[i].get();
  return nullptr;
}

void ImportedEncoding::SortDifferences() {
  std::stable_sort(differences.begin(), differences.end(),
                   [](const Differences& a, const Differences& b) { return a.first < b.first; });
}

bool ImportedEncoding::Equals(const ImportedEncoding& other) const {
  if (baseEncoding != other.baseEncoding || differences.size() != other.differences.size()) return false;
  for (size_t i = 0; i < differences.size(); ++i)
    if (differences[i].first != other.differences[i].first || differences[i].names != other.differences[i].names)
      return false;
  return true;
}

int32_t ImportedFontRecord::GetStdFontIndex() const noexcept {
  for (int32_t i = 0; i < 14; ++i)
    if (baseFont == kStdNames[i]) return i;
  for (int32_t i = 0; i < 12; ++i)
    if (baseFont == kStdAliases[i]) return i;
  return -1;
}

EngineResult CIDFontImport::BuildWidths() {
  if (widthsBuilt) return 0;
  try {
    if (hasCidToGidMap) {
      cidToGid.assign(65536, 0);
      const size_t n = std::min<size_t>(cidToGidMap.size() & ~size_t{1}, 131072);
      for (size_t i = 0; i < n; i += 2)
        cidToGid[i / 2] = static_cast<uint16_t>(cidToGidMap[i] << 8 | cidToGidMap[i + 1]);
    }
    if (dw2.size() == 2)
      defaultWidth = dw2[1];
    else if (dw != 0)
      defaultWidth = dw;
    widthsBuilt = true;
    const CIDWidthList& list = !w.empty() ? w : w2;
    if (list.empty()) return 0;
    // Codes are bounded to 0-65535 when read, so this stays small.
    const uint32_t length = list.back()->GetEnd();
    if (length == 0) return 0;
    widthTable.assign(length, dw);
    for (const auto& e : list) {
      const uint32_t first = e->GetFirst();
      for (uint32_t j = 0; j < e->GetCount() && first + j < length; ++j)
        widthTable[first + j] = e->IsList() ? e->GetWidth(j) : e->GetUniformWidth();
    }
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}

double CIDFontImport::CodeWidth(uint32_t code) const {
  return code < widthTable.size() ? widthTable[code] : defaultWidth;
}

double CIDFontImport::GetTextWidth(const uint8_t* bytes, int32_t length, const CMapCodes& codes) const {
  double sum = 0;
  codes.ForEachCode(bytes, length, [&](uint32_t, uint32_t cid) { sum += CodeWidth(cid); });
  return sum;
}

EngineResult CIDFontImport::TranslateText(const uint8_t* bytes, int32_t length, double* width, std::u16string* out,
                                          const CodeMap& map, const CMapCodes& codes) const {
  *width = GetTextWidth(bytes, length, codes);
  try {
    codes.ForEachCode(bytes, length, [&](uint32_t code, uint32_t) {
      if (const CodeMapEntry* e = map.FindByCode(code))
        out->append(e->text);
      else if (!codes.AppendCodeText(code, out))
        out->push_back(0);
    });
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 1;
}

EngineResult CIDFontImport::SetCIDSetBit(uint32_t cid) {
  const uint32_t index = (cid & 0xFFFF) / 8;
  try {
    if (cidSet.size() <= index) cidSet.resize(index + 1, 0);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  cidSet[index] |= static_cast<uint8_t>(0x80u >> (cid % 8));
  return 0;
}

namespace {

// Neighbouring codes from start on whose value equals v.
template <class T>
uint32_t CountEqual(const std::vector<T>& table, uint32_t start, const T& v) {
  uint32_t k = 0;
  while (start + k < table.size() && table[start + k] == v) ++k;
  return k;
}

}  // namespace

uint32_t CountEqualWidths(const std::vector<float>& table, uint32_t start, float width) {
  return CountEqual(table, start, width);
}

namespace {

// One table over every code, the first entry covering a code setting it;
// then ranges of neighbouring equal values and lists of the others.
template <class T, class Get, class MakeRange, class MakeList>
EngineResult Rebuild(CIDWidthList& list, const T& unset, Get get, MakeRange makeRange, MakeList makeList) {
  try {
    uint32_t n = 0;
    for (const auto& e : list) n = std::max(n, e->GetEnd());
    std::vector<T> table(n, unset);
    for (const auto& e : list)
      for (uint32_t j = 0; j < e->GetCount(); ++j) {
        T& slot = table[e->GetFirst() + j];
        if (slot == unset) slot = get(*e, j);
      }
    CIDWidthList rebuilt;
    const auto set = [&](uint32_t c) { return c < n && !(table[c] == unset); };
    for (uint32_t a = 0; a < n;) {
      if (!set(a)) {
        ++a;
        continue;
      }
      const uint32_t k = CountEqual(table, a + 1, table[a]);
      if (k >= 1) {
        rebuilt.push_back(makeRange(a, a + k, table[a]));
        a += k + 1;
        continue;
      }
      std::vector<T> run{table[a]};
      uint32_t c = a + 1;
      while (set(c) && !(set(c + 1) && table[c] == table[c + 1])) run.push_back(table[c++]);
      rebuilt.push_back(makeList(a, std::move(run)));
      a = c;
    }
    list = std::move(rebuilt);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}

}  // namespace

EngineResult BuildWidthsW(CIDWidthList& list) {
  return Rebuild<float>(
      list, kUnsetWidth, [](const CIDWidthEntry& e, uint32_t j) { return e.GetWidth(j); },
      [](uint32_t a, uint32_t b, float w) { return std::make_unique<CCIDWidthRange>(a, b, w); },
      [](uint32_t a, std::vector<float> w) { return std::make_unique<CCIDWidthList>(a, std::move(w)); });
}

EngineResult BuildWidthsW2(CIDWidthList& list) {
  return Rebuild<VerticalMetric>(
      list, VerticalMetric{0, 0, kUnsetVy},
      [](const CIDWidthEntry& e, uint32_t j) { return VerticalMetric{e.GetWidth(j), e.GetVx(j), e.GetVy(j)}; },
      [](uint32_t a, uint32_t b, VerticalMetric m) { return std::make_unique<CCIDWidthRange2>(a, b, m); },
      [](uint32_t a, std::vector<VerticalMetric> m) { return std::make_unique<CCIDWidthList2>(a, std::move(m)); });
}

EngineResult CheckWidths(CIDWidthList& list, bool vertical) {
  for (size_t i = 1; i < list.size(); ++i)
    if (list[i]->GetFirst() < list[i - 1]->GetEnd()) return vertical ? BuildWidthsW2(list) : BuildWidthsW(list);
  return 0;
}

}  // namespace ZADADU
