// Helpers of the page tests: resources with fixed names and numbers, and a
// page's dictionary as text.
#pragma once

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "foundation/alloc.h"
#include "foundation/stream.h"
#include "output/page.h"
#include "security/security_handler.h"
#include "support/stream_text.h"

namespace page_test {

// A resource with a fixed name and number.
struct NamedResource : ZADADU::CResource {
  NamedResource(int32_t kind, const char* name, int32_t number) : ZADADU::CResource(kind) {
    header.name = static_cast<char*>(ZADADU::MemAlloc(std::strlen(name) + 1));
    std::strcpy(header.name, name);
    header.number = number;
  }
};

// The page's dictionary written without encryption.
inline std::string Dictionary(ZADADU::CPage& page) {
  ZADADU::CStream out(128);
  ZADADU::CSecurityHandler plain;
  EXPECT_GE(page.WriteDictionary(out, plain), 0);
  return zizi_test::StreamText(out);
}

}  // namespace page_test
