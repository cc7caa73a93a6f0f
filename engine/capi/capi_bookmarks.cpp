// Exports of bookmarks, named destinations, article threads, file comments
// and page labels.
#include "capi/capi.h"

using namespace ZADADU;

namespace {

// Carries C calls on a PPDF handle through to bookmark, named destination, article, comment and
// page label methods of CPDF. An export hands capi a label and a lambda; capi::Value is used where
// the method's own number goes back to the caller, capi::Succeeds where the caller is told whether
// the call worked. The lambdas capture parameters by reference, so they must run before the export
// returns. Units reinterprets 16-bit text for the W exports, because char16_t is a distinct type
// in C++; it neither copies nor converts, and null stays null.
const char16_t* Units(const uint16_t* text) { return reinterpret_cast<const char16_t*>(text); }

}  // namespace

extern "C" {

// Takes the integer namedDest, as the pdfAddBookmarkEx exports do, and returns the method's
// integer unchanged in meaning.
ZIZI_API int32_t pdfCreateGoToActionEx(PPDF pdf, int32_t namedDest) {
  return capi::Value(pdf, "CreateGoToActionEx", [&](CPDF& d) { return d.CreateGoToActionEx(namedDest); });
}

// C linkage rules out overloading, so the char and 16-bit variants need separate names ending in A
// and W. The int32_t open goes through capi::Bool first and only then becomes a C++ bool, which
// keeps bool out of the C signature.
ZIZI_API int32_t pdfAddBookmarkA(PPDF pdf, const char* title, int32_t parent, int32_t destPage, int32_t open) {
  return capi::Value(pdf, "AddBookmarkA",
                     [&](CPDF& d) { return d.AddBookmarkA(title, parent, destPage, capi::Bool(open) != 0); });
}

ZIZI_API int32_t pdfAddBookmarkW(PPDF pdf, const uint16_t* title, int32_t parent, int32_t destPage, int32_t open) {
  return capi::Value(pdf, "AddBookmarkW",
                     [&](CPDF& d) { return d.AddBookmarkW(Units(title), parent, destPage, capi::Bool(open) != 0); });
}

// Differs from pdfAddBookmarkA in its fourth argument: namedDest stands where that export has
// destPage. Both are int32_t, so the compiler will not notice if a caller mixes them up.
ZIZI_API int32_t pdfAddBookmarkExA(PPDF pdf, const char* title, int32_t parent, int32_t namedDest, int32_t open) {
  return capi::Value(pdf, "AddBookmarkEx",
                     [&](CPDF& d) { return d.AddBookmarkExA(title, parent, namedDest, capi::Bool(open) != 0); });
}

// Shares the label "AddBookmarkEx" with the A variant, whereas the plain pdfAddBookmark exports
// pass labels that keep their A or W.
ZIZI_API int32_t pdfAddBookmarkExW(PPDF pdf, const uint16_t* title, int32_t parent, int32_t namedDest,
                                   int32_t open) {
  return capi::Value(pdf, "AddBookmarkEx", [&](CPDF& d) {
    return d.AddBookmarkExW(Units(title), parent, namedDest, capi::Bool(open) != 0);
  });
}

// Uses capi::Succeeds, since the caller already holds the handle and needs only the outcome, while
// pdfAddBookmarkA has a new number to hand back.
ZIZI_API int32_t pdfChangeBookmarkA(PPDF pdf, int32_t handle, const char* title, int32_t parent, int32_t destPage,
                                    int32_t open) {
  return capi::Succeeds(pdf, "ChangeBookmarkA", [&](CPDF& d) {
    return d.ChangeBookmarkA(handle, title, parent, destPage, capi::Bool(open) != 0);
  });
}

ZIZI_API int32_t pdfChangeBookmarkW(PPDF pdf, int32_t handle, const uint16_t* title, int32_t parent,
                                    int32_t destPage, int32_t open) {
  return capi::Succeeds(pdf, "ChangeBookmarkW", [&](CPDF& d) {
    return d.ChangeBookmarkW(handle, Units(title), parent, destPage, capi::Bool(open) != 0);
  });
}

// Goes through capi::Value, so the caller gets the number DeleteBookmark produces and not a plain
// success flag like the one from pdfExchangeBookmarks.
ZIZI_API int32_t pdfDeleteBookmark(PPDF pdf, int32_t handle) {
  return capi::Value(pdf, "DeleteBookmark", [&](CPDF& d) { return d.DeleteBookmark(handle); });
}

ZIZI_API int32_t pdfExchangeBookmarks(PPDF pdf, int32_t handle1, int32_t handle2) {
  return capi::Succeeds(pdf, "ExchangeBookmarks", [&](CPDF& d) { return d.ExchangeBookmarks(handle1, handle2); });
}

// Both search exports call the same FindBookmark; its last argument is false for char text and
// true for 16-bit text. Flag and pointer type must change together.
ZIZI_API int32_t pdfFindBookmarkA(PPDF pdf, int32_t destPage, const char* text) {
  return capi::Value(pdf, "FindBookmark", [&](CPDF& d) { return d.FindBookmark(destPage, text, false); });
}

ZIZI_API int32_t pdfFindBookmarkW(PPDF pdf, int32_t destPage, const uint16_t* text) {
  return capi::Value(pdf, "FindBookmark", [&](CPDF& d) { return d.FindBookmark(destPage, Units(text), true); });
}

// Has no page or text argument, so what to look for and where to go on must come from state the
// document object already holds.
ZIZI_API int32_t pdfFindNextBookmark(PPDF pdf) {
  return capi::Value(pdf, "FindNextBookmark", [](CPDF& d) { return d.FindNextBookmark(); });
}

ZIZI_API int32_t pdfGetBookmark(PPDF pdf, int32_t handle, BookmarkInfo* info) {
  return capi::Succeeds(pdf, "GetBookmark", [&](CPDF& d) { return d.GetBookmark(handle, info); });
}

ZIZI_API int32_t pdfGetBookmarkCount(PPDF pdf) {
  return capi::Value(pdf, "GetBookmarkCount", [](CPDF& d) { return d.GetBookmarkCount(); });
}

// The lambda's parameter is called doc here because d is already the fourth coordinate. Named d,
// it would hide that double, and the call would pass the document in its place.
ZIZI_API int32_t pdfSetBookmarkDest(PPDF pdf, int32_t handle, int32_t destType, double a, double b, double c,
                                    double d) {
  return capi::Succeeds(pdf, "SetBookmarkDest",
                        [&](CPDF& doc) { return doc.SetBookmarkDest(handle, destType, a, b, c, d); });
}

ZIZI_API int32_t pdfSetBookmarkStyle(PPDF pdf, int32_t handle, int32_t style, uint32_t color) {
  return capi::Succeeds(pdf, "SetBookmarkStyle", [&](CPDF& d) { return d.SetBookmarkStyle(handle, style, color); });
}

// Returns the method's integer through capi::Value. As in pdfSetBookmarkDest, the document is doc
// so that the double d stays reachable inside the lambda.
ZIZI_API int32_t pdfCreateNamedDestA(PPDF pdf, const char* name, int32_t destPage, int32_t destType, double a,
                                     double b, double c, double d) {
  return capi::Value(pdf, "CreateNamedDest",
                     [&](CPDF& doc) { return doc.CreateNamedDestA(name, destPage, destType, a, b, c, d); });
}

ZIZI_API int32_t pdfCreateNamedDestW(PPDF pdf, const uint16_t* name, int32_t destPage, int32_t destType, double a,
                                     double b, double c, double d) {
  return capi::Value(pdf, "CreateNamedDest",
                     [&](CPDF& doc) { return doc.CreateNamedDestW(Units(name), destPage, destType, a, b, c, d); });
}

ZIZI_API int32_t pdfCreateArticleThreadA(PPDF pdf, const char* title) {
  return capi::Value(pdf, "CreateArticleThread", [&](CPDF& d) { return d.CreateArticleThreadA(title); });
}

ZIZI_API int32_t pdfCreateArticleThreadW(PPDF pdf, const uint16_t* title) {
  return capi::Value(pdf, "CreateArticleThread", [&](CPDF& d) { return d.CreateArticleThreadW(Units(title)); });
}

ZIZI_API int32_t pdfAddArticle(PPDF pdf, double x, double y, double width, double height) {
  return capi::Value(pdf, "AddArticle", [&](CPDF& d) { return d.AddArticle(x, y, width, height); });
}

// Reports only whether the comment was added; no handle comes back, unlike pdfCreateArticleThreadA
// or pdfAddArticle.
ZIZI_API int32_t pdfAddFileCommentA(PPDF pdf, const char* text) {
  return capi::Succeeds(pdf, "AddFileComment", [&](CPDF& d) { return d.AddFileCommentA(text); });
}

ZIZI_API int32_t pdfAddFileCommentW(PPDF pdf, const uint16_t* text) {
  return capi::Succeeds(pdf, "AddFileComment", [&](CPDF& d) { return d.AddFileCommentW(Units(text)); });
}

// startRange is unsigned while firstPageNum is signed, so a caller's -1 for startRange would
// arrive as 4294967295.
ZIZI_API int32_t pdfAddPageLabelA(PPDF pdf, uint32_t startRange, int32_t format, const char* prefix,
                                  int32_t firstPageNum) {
  return capi::Value(pdf, "AddPageLabel",
                     [&](CPDF& d) { return d.AddPageLabelA(startRange, format, prefix, firstPageNum); });
}

ZIZI_API int32_t pdfAddPageLabelW(PPDF pdf, uint32_t startRange, int32_t format, const uint16_t* prefix,
                                  int32_t firstPageNum) {
  return capi::Value(pdf, "AddPageLabel",
                     [&](CPDF& d) { return d.AddPageLabelW(startRange, format, Units(prefix), firstPageNum); });
}

// The lambda returns a literal 0 only to give capi::Value a result to carry. The export is void
// and drops it, so the caller gets no sign of how the call went.
ZIZI_API void pdfDeletePageLabels(PPDF pdf) {
  capi::Value(pdf, "DeletePageLabels", [](CPDF& d) {
    d.DeletePageLabels();
    return 0;
  });
}

ZIZI_API int32_t pdfGetPageLabel(PPDF pdf, int32_t index, PageLabelInfo* info) {
  return capi::Succeeds(pdf, "GetPageLabel", [&](CPDF& d) { return d.GetPageLabel(index, info); });
}

ZIZI_API int32_t pdfGetPageLabelCount(PPDF pdf) {
  return capi::Value(pdf, "GetPageLabelCount", [](CPDF& d) { return d.GetPageLabelCount(); });
}

}  // extern "C"
