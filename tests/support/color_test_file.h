// A one-page PDF file around given content and colour spaces, written with
// the engine's own object writers (the page lists each space under its
// resource name), for tests of colour-space objects and content.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/pdf.h"
#include "support/stream_text.h"

namespace zizi_test {

// Objects 1-4 are the catalog, the pages, the page (media box 0 0 width
// height) and its content; the spaces are numbered from 5 on and written
// after them. pdf gets a fresh memory output. Header-only: it needs the
// engine, which the support library does not link.
inline std::string MakeColorFile(ZADADU::CPDF& pdf, const std::vector<ZADADU::CColorSpace*>& spaces,
                                 const std::string& content, int width, int height) {
  pdf.outputStream = std::make_unique<ZADADU::CStream>(8192);
  pdf.writer.xref.Clear();
  ZADADU::CStream& out = *pdf.outputStream;
  out.Write("%PDF-1.4\r", 9);
  int32_t next = 5;
  for (ZADADU::CColorSpace* space : spaces) {
    space->MarkInUse();
    next = space->AssignNumbers(pdf, next, false, true);
  }
  pdf.BeginObject(1);
  out.Printf("/Type/Catalog/Pages 2 0 R>>\rendobj\r");
  pdf.BeginObject(2);
  out.Printf("/Type/Pages/Kids[3 0 R]/Count 1>>\rendobj\r");
  pdf.BeginObject(3);
  out.Printf("/Type/Page/Parent 2 0 R/MediaBox[0 0 %d %d]/Contents 4 0 R/Resources<</ColorSpace<<", width, height);
  for (ZADADU::CColorSpace* space : spaces) {
    out.Printf("%s", space->GetResourceName());
    space->WriteReference(out);
  }
  out.Printf(">>>>>>\rendobj\r");
  ZADADU::CStream data(1024);
  data.Write(content.data(), static_cast<uint32_t>(content.size()));
  pdf.BeginObject(4);
  EXPECT_GE(pdf.WriteEncryptedStream(&data, 4), 0);
  for (ZADADU::CColorSpace* space : spaces) EXPECT_EQ(pdf.WriteColorSpace(space), 0);
  std::map<int32_t, int32_t> offsets;
  for (const ZADADU::XrefEntry& e : pdf.writer.xref) offsets[e.number] = e.offset;
  const int64_t xref = out.Tell();
  out.Printf("xref\r0 %d\r0000000000 65535 f\r\n", next);
  for (int32_t n = 1; n < next; ++n) {
    char line[24];
    std::snprintf(line, sizeof line, "%010d 00000 n\r\n", offsets.count(n) ? offsets[n] : 0);
    out.Write(line, 20);
  }
  out.Printf("trailer\r<</Size %d/Root 1 0 R>>\rstartxref\r%d\r%%%%EOF\r", next, static_cast<int32_t>(xref));
  return zizi_test::StreamText(out);
}


}  // namespace zizi_test
