// Exports of annotations: creation, appearances, queries and changes.
#include "capi/capi.h"

using namespace ZADADU;

namespace {

// Only the pointer's type changes: no terminator is looked for and no byte order is swapped, so
// the text must already be in the machine's own 16-bit order. Each wide export below passes its
// strings through here, and optional ones may be null as far as this cast is concerned.
const char16_t* Units(const uint16_t* text) { return reinterpret_cast<const char16_t*>(text); }

}  // namespace

extern "C" {

ZIZI_API int32_t pdfTextAnnotA(PPDF pdf, double x, double y, double width, double height, const char* author,
                               const char* text, int32_t icon, int32_t open) {
  // The A and W forms share one operation name, so error reports read the same for both. This goes
  // for the creating functions here that come in pairs; the paired Change and Set functions
  // further down keep their suffix.
  return capi::Value(pdf, "TextAnnot", [&](CPDF& d) {
    // An open value of 2 or -1 reaches the engine as true, and only 0 as false.
    return d.TextAnnotA(x, y, width, height, author, text, icon, capi::Bool(open) != 0);
  });
}

ZIZI_API int32_t pdfTextAnnotW(PPDF pdf, double x, double y, double width, double height, const uint16_t* author,
                               const uint16_t* text, int32_t icon, int32_t open) {
  return capi::Value(pdf, "TextAnnot", [&](CPDF& d) {
    return d.TextAnnotW(x, y, width, height, Units(author), Units(text), icon, capi::Bool(open) != 0);
  });
}

// The align number is handed on as it is; this layer neither checks its range nor replaces an
// unknown value.
ZIZI_API int32_t pdfFreeTextAnnotA(PPDF pdf, double x, double y, double width, double height, const char* author,
                                   const char* text, int32_t align) {
  return capi::Value(pdf, "FreeTextAnnot",
                     [&](CPDF& d) { return d.FreeTextAnnotA(x, y, width, height, author, text, align); });
}

ZIZI_API int32_t pdfFreeTextAnnotW(PPDF pdf, double x, double y, double width, double height,
                                   const uint16_t* author, const uint16_t* text, int32_t align) {
  return capi::Value(pdf, "FreeTextAnnot", [&](CPDF& d) {
    return d.FreeTextAnnotW(x, y, width, height, Units(author), Units(text), align);
  });
}

// The four strings are all char pointers and there is no wide form, so swapping, say, u3dFile and
// imageFile compiles without a warning.
ZIZI_API int32_t pdfCreate3DAnnot(PPDF pdf, double x, double y, double width, double height, const char* author,
                                  const char* name, const char* u3dFile, const char* imageFile) {
  return capi::Value(pdf, "Create3DAnnot", [&](CPDF& d) {
    return d.Create3DAnnot(x, y, width, height, author, name, u3dFile, imageFile);
  });
}

// The result is a view handle and not a number, so an engine exception gives its zero value
// instead of an error code. The code itself goes only to the error report.
ZIZI_API P3DVIEW pdfCreate3DView(PPDF pdf, int32_t annot, const char* name, int32_t isDefault, const double* c2w,
                                 double centerOfOrbit, int32_t renderMode, int32_t lighting) {
  return capi::Value(pdf, "Create3DView", [&](CPDF& d) {
    // The cast sits inside the lambda so that the wrapper sees P3DVIEW as the result type and
    // returns that type's zero value on failure. c2w is passed as a bare pointer with no element
    // count, so its length cannot be checked here.
    return reinterpret_cast<P3DVIEW>(
        d.Create3DView(annot, name, capi::Bool(isDefault) != 0, c2w, centerOfOrbit, renderMode, lighting));
  });
}

// The view must be one that pdfCreate3DView returned: the cast back to View3D* is unchecked, and a
// handle of another kind would be read as a view.
ZIZI_API int32_t pdfCreate3DProjection(PPDF pdf, P3DVIEW view, int32_t type, int32_t scaleType, double scale,
                                       double fovOrScale) {
  return capi::Succeeds(pdf, "Create3DProjection", [&](CPDF& d) {
    return d.Create3DProjection(reinterpret_cast<View3D*>(view), type, scaleType, scale, fovOrScale);
  });
}

ZIZI_API int32_t pdfCreate3DBackground(PPDF pdf, P3DVIEW view, uint32_t color) {
  return capi::Succeeds(pdf, "Create3DBackground",
                        [&](CPDF& d) { return d.Create3DBackground(reinterpret_cast<View3D*>(view), color); });
}

// Returns the engine's number, unlike the projection and background calls, which return 1 or 0.
// The annotation and the view are passed separately; nothing here checks that the view belongs to
// that annotation.
ZIZI_API int32_t pdfCreate3DGotoViewAction(PPDF pdf, int32_t annot, P3DVIEW view, int32_t namedView) {
  return capi::Value(pdf, "Create3DGotoViewAction", [&](CPDF& d) {
    return d.Create3DGotoViewAction(annot, reinterpret_cast<View3D*>(view), namedView);
  });
}

// The icon comes before the position here, but after the text in pdfTextAnnotA and after x and y
// in pdfFileAttachAnnotA. An icon passed in the wrong place converts silently to a double, so
// check the order when copying a call.
ZIZI_API int32_t pdfStampAnnotA(PPDF pdf, int32_t icon, double x, double y, double width, double height,
                                const char* author, const char* subject, const char* comment) {
  return capi::Value(pdf, "StampAnnot",
                     [&](CPDF& d) { return d.StampAnnotA(icon, x, y, width, height, author, subject, comment); });
}

ZIZI_API int32_t pdfStampAnnotW(PPDF pdf, int32_t icon, double x, double y, double width, double height,
                                const uint16_t* author, const uint16_t* subject, const uint16_t* comment) {
  return capi::Value(pdf, "StampAnnot", [&](CPDF& d) {
    return d.StampAnnotW(icon, x, y, width, height, Units(author), Units(subject), Units(comment));
  });
}

// The subtype leads the arguments and the colour stands between the rectangle and the strings;
// both go to the engine unchecked.
ZIZI_API int32_t pdfHighlightAnnotA(PPDF pdf, int32_t subtype, double x, double y, double width, double height,
                                    uint32_t color, const char* author, const char* subject, const char* comment) {
  return capi::Value(pdf, "HighlightAnnot", [&](CPDF& d) {
    return d.HighlightAnnotA(subtype, x, y, width, height, color, author, subject, comment);
  });
}

ZIZI_API int32_t pdfHighlightAnnotW(PPDF pdf, int32_t subtype, double x, double y, double width, double height,
                                    uint32_t color, const uint16_t* author, const uint16_t* subject,
                                    const uint16_t* comment) {
  return capi::Value(pdf, "HighlightAnnot", [&](CPDF& d) {
    return d.HighlightAnnotW(subtype, x, y, width, height, color, Units(author), Units(subject), Units(comment));
  });
}

// Takes a position but no width or height, unlike the other annotations created here.
ZIZI_API int32_t pdfFileAttachAnnotA(PPDF pdf, double x, double y, int32_t icon, const char* author,
                                     const char* description, const char* fileName, int32_t compress) {
  return capi::Value(pdf, "FileAttachAnnot", [&](CPDF& d) {
    return d.FileAttachAnnotA(x, y, icon, author, description, fileName, capi::Bool(compress) != 0);
  });
}

ZIZI_API int32_t pdfFileAttachAnnotW(PPDF pdf, double x, double y, int32_t icon, const uint16_t* author,
                                     const uint16_t* description, const uint16_t* fileName, int32_t compress) {
  return capi::Value(pdf, "FileAttachAnnot", [&](CPDF& d) {
    // All three strings are converted, the file name included, whereas pdfCreate3DAnnot accepts
    // char file names only.
    return d.FileAttachAnnotW(x, y, icon, Units(author), Units(description), Units(fileName),
                              capi::Bool(compress) != 0);
  });
}

ZIZI_API int32_t pdfPageLink(PPDF pdf, double x, double y, double width, double height, int32_t destPage) {
  return capi::Value(pdf, "PageLink", [&](CPDF& d) { return d.PageLink(x, y, width, height, destPage); });
}

// Has the same parameter types as pdfPageLink, but the last number is a named destination and not
// a page. Calling the wrong one of the two compiles and hands the engine a number with another
// meaning.
ZIZI_API int32_t pdfPageLink2(PPDF pdf, double x, double y, double width, double height, int32_t namedDest) {
  return capi::Value(pdf, "PageLink2", [&](CPDF& d) { return d.PageLink2(x, y, width, height, namedDest); });
}

// The fourth destination number is called dv so that the lambda can keep d for the document;
// pdfCreateGoToAction solves the same clash by renaming the document instead.
ZIZI_API int32_t pdfPageLinkEx(PPDF pdf, double x, double y, double width, double height, int32_t destType,
                               int32_t destPage, double a, double b, double c, double dv) {
  return capi::Value(pdf, "PageLinkEx",
                     [&](CPDF& d) { return d.PageLinkEx(x, y, width, height, destType, destPage, a, b, c, dv); });
}

ZIZI_API int32_t pdfWebLinkA(PPDF pdf, double x, double y, double width, double height, const char* url) {
  return capi::Value(pdf, "WebLink", [&](CPDF& d) { return d.WebLinkA(x, y, width, height, url); });
}

ZIZI_API int32_t pdfWebLinkW(PPDF pdf, double x, double y, double width, double height, const uint16_t* url) {
  return capi::Value(pdf, "WebLink", [&](CPDF& d) { return d.WebLinkW(x, y, width, height, Units(url)); });
}

ZIZI_API int32_t pdfFileLinkA(PPDF pdf, double x, double y, double width, double height, const char* fileName) {
  return capi::Value(pdf, "FileLink", [&](CPDF& d) { return d.FileLinkA(x, y, width, height, fileName); });
}

// The file name goes on as 16-bit units; it is not narrowed to char in this layer.
ZIZI_API int32_t pdfFileLinkW(PPDF pdf, double x, double y, double width, double height, const uint16_t* fileName) {
  return capi::Value(pdf, "FileLink", [&](CPDF& d) { return d.FileLinkW(x, y, width, height, Units(fileName)); });
}

// Hands back the engine's own number, so a result other than 1 is not by itself a failure here.
ZIZI_API int32_t pdfCreateAnnotAP(PPDF pdf, int32_t handle) {
  return capi::Value(pdf, "CreateAnnotAP", [&](CPDF& d) { return d.CreateAnnotAP(handle); });
}

ZIZI_API int32_t pdfGetAnnotCount(PPDF pdf) {
  return capi::Value(pdf, "GetAnnotCount", [](CPDF& d) { return d.GetAnnotCount(); });
}

// Read the structure only after a result of 1. With a null document it is not touched, and an
// engine failure also gives 0, whatever was written before it.
ZIZI_API int32_t pdfGetAnnot(PPDF pdf, int32_t handle, AnnotationInfo* annot) {
  return capi::Succeeds(pdf, "GetAnnot", [&](CPDF& d) { return d.GetAnnot(handle, annot); });
}

// Fills AnnotationInfoEx, a different type from the one above, so the two calls cannot share a
// variable.
ZIZI_API int32_t pdfGetAnnotEx(PPDF pdf, int32_t handle, AnnotationInfoEx* annot) {
  return capi::Succeeds(pdf, "GetAnnotEx", [&](CPDF& d) { return d.GetAnnotEx(handle, annot); });
}

ZIZI_API int32_t pdfGetPageAnnotCount(PPDF pdf) {
  return capi::Value(pdf, "GetPageAnnotCount", [](CPDF& d) { return d.GetPageAnnotCount(); });
}

// Counts by index on a page, while pdfGetAnnot takes a handle. Both are plain int32_t values, so
// one can be passed for the other unnoticed.
ZIZI_API int32_t pdfGetPageAnnot(PPDF pdf, int32_t index, AnnotationInfo* annot) {
  return capi::Succeeds(pdf, "GetPageAnnot", [&](CPDF& d) { return d.GetPageAnnot(index, annot); });
}

ZIZI_API int32_t pdfGetPageAnnotEx(PPDF pdf, int32_t index, AnnotationInfoEx* annot) {
  return capi::Succeeds(pdf, "GetPageAnnotEx", [&](CPDF& d) { return d.GetPageAnnotEx(index, annot); });
}

ZIZI_API int32_t pdfGetAnnotBBox(PPDF pdf, int32_t handle, TPDFRect* bbox) {
  return capi::Succeeds(pdf, "GetAnnotBBox", [&](CPDF& d) { return d.GetAnnotBBox(handle, bbox); });
}

ZIZI_API int32_t pdfGetAnnotType(PPDF pdf, int32_t handle) {
  return capi::Value(pdf, "GetAnnotType", [&](CPDF& d) { return d.GetAnnotType(handle); });
}

// Null stands for a null document and for an engine exception alike; the error report is what
// tells them apart.
ZIZI_API const char* pdfGetAnnotLink(PPDF pdf, int32_t handle) {
  return capi::Value(pdf, "GetAnnotLink", [&](CPDF& d) { return d.GetAnnotLink(handle); });
}

// The search result comes back as the engine gives it, and a null document gives 0, so check the
// document first if 0 can be a real result.
ZIZI_API int32_t pdfFindLinkAnnot(PPDF pdf, const char* url) {
  return capi::Value(pdf, "FindLinkAnnot", [&](CPDF& d) { return d.FindLinkAnnot(url); });
}

// The new link is a char string only; there is no wide form, although pdfWebLinkW can create a
// link from wide text.
ZIZI_API int32_t pdfChangeLinkAnnot(PPDF pdf, int32_t handle, const char* url) {
  return capi::Succeeds(pdf, "ChangeLinkAnnot", [&](CPDF& d) { return d.ChangeLinkAnnot(handle, url); });
}

ZIZI_API int32_t pdfChangeAnnotNameA(PPDF pdf, int32_t handle, const char* name) {
  return capi::Succeeds(pdf, "ChangeAnnotNameA", [&](CPDF& d) { return d.ChangeAnnotNameA(handle, name); });
}

ZIZI_API int32_t pdfChangeAnnotNameW(PPDF pdf, int32_t handle, const uint16_t* name) {
  return capi::Succeeds(pdf, "ChangeAnnotNameW", [&](CPDF& d) { return d.ChangeAnnotNameW(handle, Units(name)); });
}

// Takes the rectangle in the same order as the creating functions: x, y, width, height, not two
// corners.
ZIZI_API int32_t pdfChangeAnnotPos(PPDF pdf, int32_t handle, double x, double y, double width, double height) {
  return capi::Succeeds(pdf, "ChangeAnnotPos",
                        [&](CPDF& d) { return d.ChangeAnnotPos(handle, x, y, width, height); });
}

ZIZI_API int32_t pdfSetAnnotSubjectA(PPDF pdf, int32_t handle, const char* subject) {
  return capi::Succeeds(pdf, "SetAnnotSubjectA", [&](CPDF& d) { return d.SetAnnotSubjectA(handle, subject); });
}

ZIZI_API int32_t pdfSetAnnotSubjectW(PPDF pdf, int32_t handle, const uint16_t* subject) {
  return capi::Succeeds(pdf, "SetAnnotSubjectW",
                        [&](CPDF& d) { return d.SetAnnotSubjectW(handle, Units(subject)); });
}

ZIZI_API int32_t pdfGetAnnotFlags(PPDF pdf) {
  return capi::Value(pdf, "GetAnnotFlags", [](CPDF& d) { return d.GetAnnotFlags(); });
}

// Takes no annotation handle, so the flags are set on the document object as a whole and not on
// one chosen annotation; pdfGetAnnotFlags reads them the same way.
ZIZI_API int32_t pdfSetAnnotFlags(PPDF pdf, int32_t flags) {
  return capi::Succeeds(pdf, "SetAnnotFlags", [&](CPDF& d) { return d.SetAnnotFlags(flags); });
}

// Gives 1 only when the engine returns 0. A swap write that failed during the call also turns the
// result into 0, so 0 does not prove that the annotation is still there.
ZIZI_API int32_t pdfDeleteAnnotation(PPDF pdf, int32_t handle) {
  return capi::Succeeds(pdf, "DeleteAnnotation", [&](CPDF& d) { return d.DeleteAnnotation(handle); });
}

}  // extern "C"
