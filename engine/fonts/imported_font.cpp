// The records of imported fonts: the standard-font match, encodings, the
// CID width tables and their rebuild, and the code map.
#include "fonts/imported_font.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <set>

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

void CodeMap::AddRange(uint32_t low, uint32_t high, const std::u16string& text) {
  // A repeat of the range before it changes no code's text: the first of
  // equal pieces wins.
  if (!pieces_.empty() && pieces_.back().low == low && pieces_.back().high == high && pieces_.back().text == text)
    return;
  pieces_.push_back({low, high, text});
}

bool CodeMap::Wins(uint32_t a, uint32_t b) const noexcept {
  const Piece& p = pieces_[a];
  const Piece& q = pieces_[b];
  if (p.text.size() != q.text.size()) return p.text.size() > q.text.size();
  if (p.text.size() == 1) {
    // Single units count up with the codes: their difference is the same
    // at every code both pieces hold.
    const int64_t x = int64_t{p.text[0]} - p.low, y = int64_t{q.text[0]} - q.low;
    if (x != y) return x > y;
  } else if (!p.text.empty() && p.text[0] != q.text[0]) {
    return p.text[0] > q.text[0];
  }
  return a < b;
}

void CodeMap::Sort() {
  segments_.clear();
  bool ordered = true;
  for (size_t i = 1; i < pieces_.size() && ordered; ++i) ordered = pieces_[i].low > pieces_[i - 1].high;
  if (ordered) {
    segments_.reserve(pieces_.size());
    for (uint32_t i = 0; i < pieces_.size(); ++i) segments_.push_back({pieces_[i].low, pieces_[i].high, i});
    return;
  }
  // A sweep over the pieces' ends: between two neighbouring ends, the best
  // of the pieces holding the codes gives them their text. The work grows
  // with the pieces, never with the codes they cover.
  struct Edge {
    uint64_t at;
    uint32_t piece;
    bool starts;
  };
  std::vector<Edge> edges;
  edges.reserve(2 * pieces_.size());
  for (uint32_t i = 0; i < pieces_.size(); ++i) {
    edges.push_back({pieces_[i].low, i, true});
    edges.push_back({uint64_t{pieces_[i].high} + 1, i, false});
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) { return x.at < y.at; });
  const auto better = [this](uint32_t x, uint32_t y) { return Wins(x, y); };
  std::set<uint32_t, decltype(better)> held(better);
  for (size_t i = 0; i < edges.size();) {
    const uint64_t at = edges[i].at;
    for (; i < edges.size() && edges[i].at == at; ++i) {
      if (edges[i].starts)
        held.insert(edges[i].piece);
      else
        held.erase(edges[i].piece);
    }
    if (held.empty() || i == edges.size()) continue;
    const uint32_t best = *held.begin();
    const uint32_t low = static_cast<uint32_t>(at), high = static_cast<uint32_t>(edges[i].at - 1);
    if (!segments_.empty() && segments_.back().piece == best && uint64_t{segments_.back().high} + 1 == at)
      segments_.back().high = high;
    else
      segments_.push_back({low, high, best});
  }
}

void CodeMap::TextAt(const Segment& s, uint32_t code, std::u16string& text) const {
  const Piece& p = pieces_[s.piece];
  text = p.text;
  if (!text.empty()) text.back() = static_cast<char16_t>(text.back() + (code - p.low));
}

bool CodeMap::FindText(uint32_t code, std::u16string& text) const {
  auto at = std::upper_bound(segments_.begin(), segments_.end(), code,
                             [](uint32_t c, const Segment& s) { return c < s.low; });
  if (at == segments_.begin() || (--at)->high < code) return false;
  TextAt(*at, code, text);
  return true;
}

bool CodeMap::FindFirstUnit(char16_t unit, uint32_t* code) const noexcept {
  for (const Segment& s : segments_) {
    const Piece& p = pieces_[s.piece];
    if (p.text.empty()) continue;
    if (p.text.size() > 1) {
      if (p.text[0] != unit) continue;
      *code = s.low;
      return true;
    }
    // The first code from s.low on whose unit, counted up, is unit.
    const uint32_t wanted = (unit - p.text[0] + p.low) & 0xFFFFu;
    const uint64_t c = uint64_t{s.low} + ((wanted - s.low) & 0xFFFFu);
    if (c <= s.high) {
      *code = static_cast<uint32_t>(c);
      return true;
    }
  }
  return false;
}

uint64_t CodeMap::GetCount() const noexcept {
  uint64_t n = 0;
  for (const Segment& s : segments_) n += uint64_t{s.high} - s.low + 1;
  return n;
}

bool CodeMap::OneTextServesMost() const {
  // A segment of two codes or more gives any one text to at most half of
  // them (its last unit counts up), so a text serving most codes serves most
  // of the single ones: only that text is counted in the others.
  std::map<std::u16string, uint64_t> uses;
  std::u16string text, best;
  uint64_t singles = 0, most = 0;
  for (const Segment& s : segments_) {
    if (s.low != s.high) continue;
    ++singles;
    TextAt(s, s.low, text);
    if (text.empty()) continue;
    if (const uint64_t n = ++uses[text]; n > most) {
      most = n;
      best = text;
    }
  }
  if (2 * most <= singles) return false;
  for (const Segment& s : segments_) {
    const Piece& p = pieces_[s.piece];
    if (s.low == s.high || p.text.size() != best.size() ||
        !std::equal(p.text.begin(), p.text.end() - 1, best.begin()))
      continue;
    // The codes c with p's last unit + (c - p.low) == best's last unit,
    // all 65536 apart.
    const uint64_t r = (best.back() - p.text.back() + p.low) & 0xFFFFu;
    const auto upTo = [r](uint64_t n) { return n >= r ? (n - r) / 65536 + 1 : 0; };
    most += upTo(s.high) - (s.low > 0 ? upTo(s.low - 1) : 0);
  }
  return 2 * most > GetCount();
}

void CodeMap::Clear() noexcept {
  pieces_.clear();
  segments_.clear();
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
    // Horizontal widths come from /W and /DW alone; /W2 and /DW2 hold the
    // vertical advances (VerticalAdvance).
    defaultWidth = dw;
    widthsBuilt = true;
    const CIDWidthList& list = w;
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

double CIDFontImport::VerticalAdvance(uint32_t cid) const noexcept {
  // /W2 entries are ordered and apart once read.
  auto at = std::upper_bound(w2.begin(), w2.end(), cid,
                             [](uint32_t c, const std::unique_ptr<CIDWidthEntry>& e) { return c < e->GetFirst(); });
  if (at != w2.begin() && cid < (*--at)->GetEnd())
    return (*at)->IsList() ? (*at)->GetWidth(cid - (*at)->GetFirst()) : (*at)->GetUniformWidth();
  return dw2.size() == 2 ? dw2[1] : -1000;
}

bool CMapHolder::IsVertical() const noexcept {
  if (cmap != nullptr) return cmap->wMode == 1;
  return cmapName.size() > 2 && cmapName.compare(cmapName.size() - 2, 2, "-V") == 0;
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
    std::u16string text;
    codes.ForEachCode(bytes, length, [&](uint32_t code, uint32_t) {
      // A code neither the map nor the CMap gives text reads as nothing.
      if (map.FindText(code, text))
        out->append(text);
      else
        codes.AppendCodeText(code, out);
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
