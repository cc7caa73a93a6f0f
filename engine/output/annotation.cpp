// Construction of annotations by type.
#include "output/annotation.h"

#include <new>

#include "output/embedded_file.h"

namespace ZADADU {

// Turns a type number into a new annotation object of the class that holds that type's fields, and
// gives the destructors their bodies. Some classes serve several types, so those take the type in
// their constructor, and the writing code later casts by the stored value.
CAnnotation::~CAnnotation() = default;
CFileAttachAnnot::CFileAttachAnnot() noexcept : CMarkupAnnot(kAnnotFileAttach) {}
CFileAttachAnnot::~CFileAttachAnnot() = default;

// Null comes back in two cases: no memory, or a type without a case here, such as kAnnotWidget.
// The caller has to test for it before use.
CAnnotation* NewAnnotation(int32_t type) {
  switch (type) {
    case kAnnotCaret: return new (std::nothrow) CCaretAnnot();
    case kAnnotCircle:
    case kAnnotSquare: return new (std::nothrow) CCircleSquareAnnot(type);
    case kAnnotFileLink:
    case kAnnotPageLink:
    case kAnnotWebLink: return new (std::nothrow) CLinkAnnot(type);
    case kAnnotFreeText: return new (std::nothrow) CFreeTextAnnot();
    case kAnnotHighlight:
    case kAnnotSquiggly:
    case kAnnotStrikeOut:
    case kAnnotUnderline: return new (std::nothrow) CTextMarkupAnnot(type);
    case kAnnotInk: return new (std::nothrow) CInkAnnot();
    case kAnnotLine: return new (std::nothrow) CLineAnnot();
    case kAnnotPolygon:
    case kAnnotPolyLine: return new (std::nothrow) CPolygonAnnot(type);
    case kAnnotPopup: return new (std::nothrow) CMarkupAnnot(type);
    case kAnnotStamp: return new (std::nothrow) CStampAnnot();
    case kAnnotText: return new (std::nothrow) CTextAnnot();
    case kAnnot3D: return new (std::nothrow) C3DAnnot();
    case kAnnotSound: return new (std::nothrow) CSoundAnnot();
    case kAnnotFileAttach: return new (std::nothrow) CFileAttachAnnot();
    default: return nullptr;
  }
}

}  // namespace ZADADU
