// The filters of one stream, in the order they are applied, each with the
// parameters read from its /DecodeParms entry.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "output/document_dictionaries.h"

namespace ZADADU {

class FilterList {
 public:
  void Add(int32_t type) { entries.push_back(FilterEntry{type, nullptr}); }
  // New default parameters of the kind for entry i.
  FilterParams* NewParams(size_t i, FilterParams::Kind kind) {
    owned.push_back(std::make_unique<FilterParams>());
    FilterParams* params = owned.back().get();
    params->kind = kind;
    if (kind == FilterParams::kDCT) params->colorTransform = 1;
    entries[i].params = params;
    return params;
  }
  void RemoveFirst() { entries.erase(entries.begin()); }
  int32_t Count() const { return static_cast<int32_t>(entries.size()); }

  std::vector<FilterEntry> entries;  // params point into owned

 private:
  std::vector<std::unique_ptr<FilterParams>> owned;
};

}  // namespace ZADADU
