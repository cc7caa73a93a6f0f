/*
 * Turns a graphics state into the entries of a PDF ExtGState dictionary and numbers the objects
 * those entries refer to. A caller's record starts from InitExtGStateRecord, and SetFromUserRecord
 * copies it into a state, while EqualsUserRecord tells whether an existing state already holds the
 * same values. Numbers have to be assigned before WriteDictionary runs, because references are
 * written from the numbers kept in the referred objects. Unset is encoded by kind of field:
 * kUnsetInt for integers, a negative value for floats, 0 for the record's blend mode and
 * kDefaultIntent for the rendering intent.
 */
#include "output/ext_gstate.h"

#include "foundation/stream.h"
#include "output/halftone.h"
#include "output/pdf_function.h"
#include "output/soft_mask.h"

namespace ZADADU {

namespace {

// Code n sits at index n - 1, so the order of this table fixes what each code means: code 12 reads
// index 11, /Multiply.
const char* const kBlendModes[] = {"/Normal",     "/Color",      "/ColorBurn", "/ColorDodge", "/Darken",
                                   "/Difference", "/Exclusion",  "/HardLight", "/Hue",        "/Lighten",
                                   "/Luminosity", "/Multiply",   "/Overlay",   "/Saturation", "/Screen",
                                   "/SoftLight"};
// Indexed by the intent itself, 0 to 3. The key /RI is part of each string, so an element is
// printed as a whole entry.
const char* const kIntents[] = {"/RI/AbsoluteColorimetric", "/RI/Perceptual", "/RI/RelativeColorimetric",
                                "/RI/Saturation"};

// Only 1 gives true. kUnsetInt would come out as false, so callers test for it first and leave the
// entry out.
const char* Bool(int32_t value) { return value == 1 ? "true" : "false"; }

// The object is a void pointer, so this cast is right only for holders that carry a CPDFFunction.
// The 0 for a holder without an object never reaches the output, since WriteEntry then writes the
// name or nothing.
int32_t FunctionNumber(const NameHolder& holder) {
  return holder.object != nullptr ? static_cast<CPDFFunction*>(holder.object)->id.Number() : 0;
}

// Hands back the next number to use, unchanged when the holder needs none. A holder with a name is
// passed by even if it also has an object, because WriteEntry prefers the name and makes no
// reference.
int32_t NumberFunction(const NameHolder* holder, int32_t next, bool mark, bool assign) {
  if (holder == nullptr || holder->HasName() || holder->object == nullptr) return next;
  return static_cast<CPDFFunction*>(holder->object)->AssignNumbers(next, mark, assign);
}

void WriteFunctionEntry(CStream& out, const char* key, const NameHolder* holder) {
  if (holder != nullptr) holder->WriteEntry(out, key, FunctionNumber(*holder));
}

// /TR and /TR2: one entry plain, several as an array; entries with neither
// a name nor an object are skipped.
void WriteTransferList(CStream& out, const char* key, const CObjList<NameHolder>& list) {
  if (list.GetCount() == 0) return;
  if (list.GetCount() == 1) {
    // A lone entry with neither name nor object writes nothing, not even the key.
    WriteFunctionEntry(out, key, list[0]);
    return;
  }
  out.Printf("%s[", key);
  bool first = true;
  for (const NameHolder* entry : list) {
    if (entry->HasName()) {
      entry->name.Write(out);
    } else if (entry->object != nullptr) {
      // Without the space two references would run together, as in "5 0 R6 0 R".
      out.Printf(first ? "%d 0 R" : " %d 0 R", FunctionNumber(*entry));
    } else {
      continue;
    }
    // Reached only after an entry was written, so skipped entries at the front do not cause a
    // leading space.
    first = false;
  }
  out.Write("]", 1);
}

}  // namespace

const char* BlendModeName(int32_t code) noexcept {
  return code >= 1 && code <= 16 ? kBlendModes[code - 1] : nullptr;
}

void InitExtGStateRecord(::ExtGStateRecord& record) noexcept {
  // Zeroing leaves BlendMode at 0, its unset value. The fields below need another marker because 0
  // means something for them, such as alpha 0 or intent 0, /AbsoluteColorimetric.
  record = ::ExtGStateRecord{};
  record.AutoStrokeAdjust = kUnsetInt;
  record.FlatnessTol = -1.0f;
  record.OverPrintFill = kUnsetInt;
  record.OverPrintStroke = kUnsetInt;
  record.OverPrintMode = kUnsetInt;
  record.RenderingIntent = kDefaultIntent;
  record.SmoothnessTol = -1.0f;
  record.FillAlpha = -1.0f;
  record.StrokeAlpha = -1.0f;
  record.AlphaIsShape = kUnsetInt;
  record.TextKnockout = kUnsetInt;
}

bool ExtGStateRecordEmpty(const ::ExtGStateRecord& r) noexcept {
  // Any negative float counts as unset, not just the -1 that InitExtGStateRecord stores.
  return r.AutoStrokeAdjust == kUnsetInt && r.BlendMode == 0 && r.FlatnessTol < 0 && r.OverPrintFill == kUnsetInt &&
         r.OverPrintStroke == kUnsetInt && r.OverPrintMode == kUnsetInt && r.RenderingIntent == kDefaultIntent &&
         r.SmoothnessTol < 0 && r.FillAlpha < 0 && r.StrokeAlpha < 0 && r.AlphaIsShape == kUnsetInt &&
         r.TextKnockout == kUnsetInt;
}

// The caller passes the number because the holder does not know the type behind its void pointer.
int32_t NameHolder::WriteEntry(CStream& out, const char* key, int32_t number) const {
  if (HasName()) return name.WriteKeyed(key, out);
  if (object == nullptr) return 0;
  return out.Printf("%s %d 0 R", key, number);
}

EngineResult CExtGState::AddBlendMode(int32_t code) { return blendModes.Push(code); }

EngineResult CExtGState::SetFromUserRecord(const ::ExtGStateRecord& r) {
  strokeAdjustment = r.AutoStrokeAdjust;
  if (r.BlendMode != 0) {
    // The mode is added to the list, not put in place of an earlier one, so this belongs on a
    // fresh state: a second call with a mode would turn /BM into an array. If adding fails, the
    // fields below keep their earlier values.
    if (const EngineResult e = AddBlendMode(r.BlendMode); e < 0) return e;
  }
  flatness = r.FlatnessTol;
  fillOverprint = r.OverPrintFill;
  strokeOverprint = r.OverPrintStroke;
  overprintMode = r.OverPrintMode;
  renderingIntent = r.RenderingIntent;
  smoothness = r.SmoothnessTol;
  fillAlpha = r.FillAlpha;
  strokeAlpha = r.StrokeAlpha;
  alphaIsShape = r.AlphaIsShape;
  textKnockout = r.TextKnockout;
  return 0;
}

bool CExtGState::EqualsUserRecord(const ::ExtGStateRecord& r) const {
  // Entries the record cannot carry, and text knockout on either side,
  // never match.
  if (blackGeneration || blackGeneration2 || softMask || transfer.GetCount() > 0 || transfer2.GetCount() > 0 ||
      underColorRemoval || underColorRemoval2 || halftone || dash.GetCount() > 0)
    return false;
  if (textKnockout != kUnsetInt || r.TextKnockout != kUnsetInt) return false;
  if (lineCap != kUnsetInt || lineJoin != kUnsetInt || lineWidth >= 0 || miterLimit >= 0) return false;
  // Mode 0 matches only an empty list; any other mode needs a list of exactly that one code, so a
  // state with two modes matches no record.
  if (r.BlendMode == 0 ? blendModes.GetCount() != 0 : blendModes.GetCount() != 1 || blendModes[0] != r.BlendMode)
    return false;
  return strokeAdjustment == r.AutoStrokeAdjust && flatness == r.FlatnessTol && fillOverprint == r.OverPrintFill &&
         strokeOverprint == r.OverPrintStroke && overprintMode == r.OverPrintMode &&
         renderingIntent == r.RenderingIntent && smoothness == r.SmoothnessTol && fillAlpha == r.FillAlpha &&
         strokeAlpha == r.StrokeAlpha && alphaIsShape == r.AlphaIsShape;
}

EngineResult CExtGState::WriteDictionary(CStream& out) const {
  out.Write("/Type/ExtGState", 15);
  if (alphaIsShape != kUnsetInt) out.Printf("/AIS %s", Bool(alphaIsShape));
  WriteFunctionEntry(out, "/BG", blackGeneration.get());
  WriteFunctionEntry(out, "/BG2", blackGeneration2.get());
  if (font != nullptr) out.Printf("/Font[%d 0 R %f]", font->GetObjectNumber(), static_cast<double>(fontSize));
  int32_t modes = 0;
  // Codes without a name are skipped, so the named ones are counted before the form is chosen:
  // codes 12 and 99 give /BM/Multiply, codes 12 and 15 give /BM[/Multiply/Screen].
  for (int32_t code : blendModes) modes += BlendModeName(code) != nullptr ? 1 : 0;
  if (modes == 1) {
    for (int32_t code : blendModes)
      if (const char* name = BlendModeName(code)) out.Printf("/BM%s", name);
  } else if (modes > 1) {
    out.Write("/BM[", 4);
    for (int32_t code : blendModes)
      if (const char* name = BlendModeName(code)) out.Printf("%s", name);
    out.Write("]", 1);
  }
  // Alpha 0 is fully transparent and must be written, hence the test against 0 inclusive.
  if (strokeAlpha >= 0) out.Printf("/CA %f", static_cast<double>(strokeAlpha));
  if (fillAlpha >= 0) out.Printf("/ca %f", static_cast<double>(fillAlpha));
  if (dash.GetCount() > 0) {
    // The inner array holds the dash lengths and the number after it the phase: lengths 3 and 2
    // with an unset phase give an array of 3 and 2 followed by 0.
    out.Write("/D[[", 4);
    for (float v : dash) out.Printf("%f ", static_cast<double>(v));
    out.Printf("]%d]", dashPhase != kUnsetInt ? dashPhase : 0);
  }
  if (flatness > 0) out.Printf("/FL %f", static_cast<double>(flatness));
  if (halftone)
    halftone->WriteEntry(out, "/HT",
                         halftone->object != nullptr ? static_cast<CHalftone*>(halftone->object)->id.Number() : 0);
  if (lineCap != kUnsetInt) out.Printf("/LC %d", lineCap);
  if (lineJoin != kUnsetInt) out.Printf("/LJ %d", lineJoin);
  if (lineWidth >= 0) out.Printf("/LW %f", static_cast<double>(lineWidth));
  if (miterLimit > 0) out.Printf("/ML %f", static_cast<double>(miterLimit));
  if (overprintMode != kUnsetInt) out.Printf("/OPM %d", overprintMode);
  if (strokeOverprint != kUnsetInt) out.Printf("/OP %s", Bool(strokeOverprint));
  if (fillOverprint != kUnsetInt) out.Printf("/op %s", Bool(fillOverprint));
  // kDefaultIntent is 4, just past the table, so an unset intent writes nothing.
  if (renderingIntent >= 0 && renderingIntent <= 3) out.Printf("%s", kIntents[renderingIntent]);
  if (strokeAdjustment != kUnsetInt) out.Printf("/SA %s", Bool(strokeAdjustment));
  if (smoothness > 0) out.Printf("/SM %f", static_cast<double>(smoothness));
  if (softMask)
    softMask->WriteEntry(out, "/SMask",
                         softMask->object != nullptr ? static_cast<CSoftMask*>(softMask->object)->id.Number() : 0);
  if (textKnockout != kUnsetInt) out.Printf("/TK %s", Bool(textKnockout));
  WriteTransferList(out, "/TR", transfer);
  WriteTransferList(out, "/TR2", transfer2);
  WriteFunctionEntry(out, "/UCR", underColorRemoval.get());
  WriteFunctionEntry(out, "/UCR2", underColorRemoval2.get());
  // The results of the single writes are dropped above; the stream's own error state answers for
  // them here.
  return out.GetError();
}

int32_t CExtGState::AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) {
  if (!header.InUse()) return next;
  // The state is numbered before the objects it refers to, and each step passes its result on as
  // the starting number of the following one.
  next = header.AssignNumber(next, mark, assign);
  if (font != nullptr && next >= 0) next = font->AssignNumbers(document, next, mark, assign);
  next = NumberFunction(blackGeneration.get(), next, mark, assign);
  next = NumberFunction(blackGeneration2.get(), next, mark, assign);
  if (halftone && !halftone->HasName() && halftone->object != nullptr && next >= 0)
    next = static_cast<CHalftone*>(halftone->object)->AssignNumbers(document, next, mark, assign);
  if (softMask && !softMask->HasName() && softMask->object != nullptr && next >= 0)
    next = static_cast<CSoftMask*>(softMask->object)->AssignNumbers(document, next, mark, assign);
  for (const NameHolder* entry : transfer) next = NumberFunction(entry, next, mark, assign);
  for (const NameHolder* entry : transfer2) next = NumberFunction(entry, next, mark, assign);
  next = NumberFunction(underColorRemoval.get(), next, mark, assign);
  return NumberFunction(underColorRemoval2.get(), next, mark, assign);
}

}  // namespace ZADADU
