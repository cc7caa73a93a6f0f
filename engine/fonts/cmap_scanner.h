// The tokens of a CMap stream (ToUnicode maps and embedded CMaps): hex
// strings as their digits, array brackets, and words; strings and other
// tokens are passed over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ZADADU {

struct CMapScanner {
  const uint8_t* p;
  const uint8_t* end;
  std::vector<uint8_t> digits;  // of the last hex string, one value 0-15 each

  void SkipSpace();
  // The next token's kind: '<' hex (in digits), '[' array start, ']' array
  // end, 'w' word (in word), 'x' a token passed over, 0 at the end. May
  // throw std::bad_alloc.
  int Next(std::string& word);

  // Calls section() at each word up to "endcmap" or the end of the stream,
  // the word in word; section reads on with Next and gives the kind of the
  // token it stopped at (0 ends the walk).
  template <class Section>
  void ForEachWord(std::string& word, Section section) {
    for (;;) {
      const int t = Next(word);
      if (t == 0 || (t == 'w' && word == "endcmap")) return;
      if (t == 'w' && section() == 0) return;
    }
  }
};

}  // namespace ZADADU
