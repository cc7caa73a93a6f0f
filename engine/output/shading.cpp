/*
 * Writes a shading's dictionary entries and numbers the shading with what it refers to. The
 * entries common to the types come first, then a switch adds those of the type. References are
 * printed from the numbers the colour space and functions hold, so AssignNumbers has to assign
 * these before Write runs.
 */
#include "output/shading.h"

#include "output/color_space.h"
#include "output/pdf_function.h"

namespace ZADADU {

namespace {

// Exact comparison: a matrix that is off by any rounding is still written.
bool IsIdentity(const double* m) {
  return m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1 && m[4] == 0 && m[5] == 0;
}

// "/Function" with the function or the array of per-component functions;
// nothing when there is none.
void WriteFunctionEntry(CStream& out, const CPDFFunction* function, const CValueArray<CPDFFunction*>& functions) {
  // A single function takes precedence over the array. Two array functions numbered 7 and 8 give
  // "/Function[7 0 R 8 0 R]".
  if (function != nullptr) {
    out.Printf("/Function %d 0 R", function->id.Number());
    return;
  }
  if (functions.GetCount() == 0) return;
  out.Write("/Function[", 10);
  for (int32_t i = 0; i < functions.GetCount(); ++i)
    out.Printf(i == 0 ? "%d 0 R" : " %d 0 R", functions[i]->id.Number());
  out.Write("]", 1);
}

}  // namespace

EngineResult CShading::Write(CStream& out) {
  out.Printf("/Type/Shading/ShadingType %d", shadingType);
  if (antiAlias) out.Write("/AntiAlias true", 15);
  if (bbox) out.Printf("/BBox[%f %f %f %f]", bbox[0], bbox[1], bbox[2], bbox[3]);
  WriteFloatArray(out, "/Background[", background);
  if (colorSpace != nullptr) {
    out.Write("/ColorSpace", 11);
    colorSpace->WriteReference(out);
  }
  switch (shadingType) {
    case 1:
      // A function is required here and for types 2 and 3; mesh types go without one.
      if (function == nullptr && functions.GetCount() == 0) return kShadingIncomplete;
      WriteFloatArray(out, "/Domain[", domain);
      WriteFunctionEntry(out, function, functions);
      if (matrix && !IsIdentity(matrix.get()))
        out.Printf("/Matrix[%.2f %.2f %.2f %.2f %.2f %.2f]", matrix[0], matrix[1], matrix[2], matrix[3], matrix[4],
                   matrix[5]);
      break;
    case 2:
    case 3:
      if (function == nullptr && functions.GetCount() == 0) return kShadingIncomplete;
      WriteFloatArray(out, "/Coords[", coords);
      WriteFloatArray(out, "/Domain[", domain);
      // With extend 0 the entry is left out; 2 gives "/Extend[false true]".
      if (extend != 0) {
        out.Write((extend & 1) ? "/Extend[true" : "/Extend[false", (extend & 1) ? 12 : 13);
        out.Write((extend & 2) ? " true]" : " false]", (extend & 2) ? 6 : 7);
      }
      WriteFunctionEntry(out, function, functions);
      break;
    case 4:
    case 5:
    case 6:
    case 7:
      // The mesh data must exist, though only the dictionary entries are written here.
      if (!meshData) return kShadingIncomplete;
      out.Printf("/BitsPerCoordinate %d/BitsPerComponent %d", bitsPerCoordinate, bitsPerComponent);
      out.Printf(shadingType == 5 ? "/VerticesPerRow %d" : "/BitsPerFlag %d", bitsPerFlag);
      WriteFloatArray(out, "/Decode[", domain);
      WriteFunctionEntry(out, function, functions);
      // Returns before the shared ending, which would close the object ahead of its stream.
      return out.GetError();
    default:
      return kShadingIncomplete;
  }
  out.Write(">>\rendobj\r", 10);
  return out.GetError();
}

int32_t CShading::AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) {
  // A shading not in use takes no number and passes none on to its colour space or functions.
  if (!header.InUse()) return next;
  next = header.AssignNumber(next, mark, assign);
  // Device spaces are skipped; others are marked in use before they are numbered.
  if (colorSpace != nullptr && !colorSpace->IsDeviceSpace() && next >= 0) {
    colorSpace->MarkInUse();
    next = colorSpace->AssignNumbers(document, next, mark, assign);
  }
  if (function != nullptr) next = function->AssignNumbers(next, mark, assign);
  for (int32_t i = 0; i < functions.GetCount(); ++i) next = functions[i]->AssignNumbers(next, mark, assign);
  return next;
}

}  // namespace ZADADU
