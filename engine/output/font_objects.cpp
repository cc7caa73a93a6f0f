// The fonts a page uses, written right after the page: each font's objects
// once, with the first page that uses it.
#include "document/imported_objects.h"
#include "document/pdf.h"
#include "fonts/font.h"
#include "output/page.h"

namespace ZADADU {

// Writes the font's parts in sequence, each under its own object number; r carries the first
// failure past the later blocks.
EngineResult CPDF::WriteFont(CFont* font) {
  // Marks the font as written on the first call, so a later page that uses it writes nothing. A
  // second copy would repeat its number in the cross-reference entries and fail the pass.
  if (font->header.TestAndSetWritten()) return 0;
  // An imported font's objects are the file's, renumbered.
  if (ImportedFontRecord* record = font->GetImported())
    return WriteRawObject(static_cast<ImportedFont*>(record)->dict, false);
  CStream& out = *outputStream;
  BeginObject(font->header.number);
  EngineResult r = font->WriteFontObject(out);
  // A part's number above 0 means that the part gets an object of its own.
  if (r >= 0 && font->GetEncodingNumber() > 0) {
    BeginObject(font->GetEncodingNumber());
    r = font->WriteEncodingDifferences(out);
  }
  if (r >= 0 && font->GetDescriptorNumber() > 0) {
    BeginObject(font->GetDescriptorNumber());
    r = font->WriteFontDescriptor(out, security);
  }
  const bool type0 = font->IsType0() && font->GetDescendantNumber() > 0;
  if (r >= 0 && type0) {
    BeginObject(font->GetDescendantNumber());
    r = font->WriteCIDFont(out, security);
  }
  if (r >= 0 && font->GetToUnicodeNumber() > 0) {
    CStream cmap(4096);
    // The CMap is built in memory before BeginObject, so a failed build leaves neither an open
    // object nor a cross-reference entry behind.
    if ((r = font->BuildToUnicode(cmap)) < 0) return r;
    BeginObject(font->GetToUnicodeNumber());
    r = WriteEncryptedStream(&cmap, font->GetToUnicodeNumber());
  }
  if (r >= 0 && type0) {
    CStream set(128);
    if ((r = font->BuildCIDSet(set)) < 0) return r;
    BeginObject(font->GetCIDSetNumber());
    r = WriteEncryptedStream(&set, font->GetCIDSetNumber());
  }
  if (r >= 0 && font->IsEmbedded() && font->GetFontFileNumber() > 0) {
    BeginObject(font->GetFontFileNumber());
    // BeginObject has already opened the dictionary, so these entries must precede the stream
    // writer, which completes the object.
    if ((r = font->WriteFontFileEntries(out)) < 0) return r;
    r = WriteEncryptedStream(&font->GetProgram(), font->GetFontFileNumber());
  }
  return r < 0 ? r : 0;
}

EngineResult CPDF::WritePageFonts() {
  if (!openPage->UsesFonts()) return outputStream->GetError();
  // A negative result from WriteFont comes back through the visit and ends the page's fonts.
  const EngineResult r = openPage->VisitResourcesOfKind<CFont>(kResFont, [&](CFont* font) { return WriteFont(font); });
  if (r < 0) return r;
  return outputStream->GetError();
}

}  // namespace ZADADU
