// Quick sort in place with the middle element as pivot. The recursion goes
// into the smaller part only, so its depth stays logarithmic whatever the
// input.
#pragma once

#include <cstdint>
#include <utility>

namespace ZADADU {

template <class T, class Less>
void QuickSort(T* items, int32_t first, int32_t last, Less less) {
  while (first < last) {
    const T pivot = items[first + (last - first) / 2];
    int32_t i = first, j = last;
    while (i <= j) {
      while (less(items[i], pivot)) ++i;
      while (less(pivot, items[j])) --j;
      if (i <= j) std::swap(items[i++], items[j--]);
    }
    if (j - first < last - i) {
      QuickSort(items, first, j, less);
      first = i;
    } else {
      QuickSort(items, i, last, less);
      last = j;
    }
  }
}

}  // namespace ZADADU
