// Annotations other than form-field widgets: the base record every type
// shares, the markup record of notes and their popups, and one class per
// type with what that type writes. The document's list owns them; a page's
// list holds the same pointers in page order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/dual_string.h"
#include "foundation/obj_list.h"
#include "foundation/pdf_name.h"
#include "foundation/stream.h"
#include "output/dest_record.h"
#include "output/object_id.h"

namespace ZADADU {

class CPage;
class OCGroup;
struct CAction;
struct FileSpec;
struct NamedDest;

enum AnnotType : int32_t {
  kAnnotCaret = 0,
  kAnnotCircle = 1,
  kAnnotFileLink = 2,
  kAnnotFreeText = 3,
  kAnnotHighlight = 4,
  kAnnotInk = 5,
  kAnnotLine = 6,
  kAnnotPageLink = 7,
  kAnnotPolygon = 8,
  kAnnotPolyLine = 9,
  kAnnotPopup = 10,
  kAnnotSquare = 11,
  kAnnotSquiggly = 12,
  kAnnotStamp = 13,
  kAnnotStrikeOut = 14,
  kAnnotText = 15,
  kAnnotUnderline = 16,
  kAnnotWebLink = 17,
  kAnnotWidget = 18,
  kAnnot3D = 19,
  kAnnotSound = 20,
  kAnnotFileAttach = 21,
};

// No colour: /C, /IC and the back colour are left out.
constexpr int32_t kNoAnnotColor = -15;

inline bool IsLinkType(int32_t type) noexcept {
  return type == kAnnotFileLink || type == kAnnotPageLink || type == kAnnotWebLink;
}
inline bool IsMarkupType(int32_t type) noexcept {
  return !IsLinkType(type) && type != kAnnotWidget;
}

class CAnnotation {
 public:
  explicit CAnnotation(int32_t annotType) noexcept : type(annotType) {}
  virtual ~CAnnotation();
  CAnnotation(const CAnnotation&) = delete;
  CAnnotation& operator=(const CAnnotation&) = delete;

  // The annotation is written (and may be referred to) only when numbered.
  bool IsWritten() const noexcept { return id.InUse() && id.IsNumbered(); }

  ObjectId id;
  CAction* actions = nullptr;  // not owned; links write /A, other kinds /AA/U
  CPage* appearance = nullptr;  // a template of the document's list
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int32_t color = kNoAnnotColor;
  int32_t borderStyle = 0;  // 0 solid, 1 beveled, 2 inset, 3 underline, 4 dashed
  int32_t flags = 0;
  int32_t handle = -1;
  int32_t highlightMode = 0;  // 0 none, 1 invert, 2 outline, 3 push, 4 toggle
  float borderWidth = 1.0f;
  std::unique_ptr<DualString> modDate;
  std::unique_ptr<DualString> uniqueName;
  OCGroup* ocg = nullptr;  // owned by the document's optional content
  float opacity = 1.0f;
  CPage* page = nullptr;
  int32_t structParent = -1;
  int32_t type;
  std::vector<float> dash;  // empty: no dash pattern
};

// Notes and every other markup type; Popup annotations use it as it is.
class CMarkupAnnot : public CAnnotation {
 public:
  explicit CMarkupAnnot(int32_t annotType) noexcept : CAnnotation(annotType) {}

  std::unique_ptr<DualString> author;
  int32_t backColor = kNoAnnotColor;
  std::unique_ptr<DualString> contents;
  std::unique_ptr<DualString> creationDate;
  CAnnotation* inReplyTo = nullptr;
  uint8_t replyGroup = 0;
  uint8_t open = 0;
  CMarkupAnnot* popup = nullptr;
  CAnnotation* parent = nullptr;
  std::unique_ptr<DualString> richContents;
  std::unique_ptr<DualString> subject;
};

class CCaretAnnot : public CMarkupAnnot {
 public:
  CCaretAnnot() noexcept : CMarkupAnnot(kAnnotCaret) {}
  int32_t symbolP = 0;
  double rd[4] = {0, 0, 0, 0};
};

class CCircleSquareAnnot : public CMarkupAnnot {
 public:
  explicit CCircleSquareAnnot(int32_t annotType) noexcept : CMarkupAnnot(annotType) {}
  int32_t borderEffect = 0;  // 1 cloudy
  double intensity = 0;
  int32_t interiorColor = kNoAnnotColor;
  double rd[4] = {0, 0, 0, 0};
};

class CFreeTextAnnot : public CMarkupAnnot {
 public:
  CFreeTextAnnot() noexcept : CMarkupAnnot(kAnnotFreeText) {}
  int32_t borderEffect = 0;
  double intensity = 0;
  CStream defaultAppearance{64};
  double rd[4] = {0, 0, 0, 0};
  int32_t quadding = 0;  // 0 left, 1 centred, 2 right; 3 written as 0
};

class CTextMarkupAnnot : public CMarkupAnnot {
 public:
  explicit CTextMarkupAnnot(int32_t annotType) noexcept : CMarkupAnnot(annotType) {}
  std::vector<float> quadPoints;  // 8 per quadrilateral
};

class CInkAnnot : public CMarkupAnnot {
 public:
  CInkAnnot() noexcept : CMarkupAnnot(kAnnotInk) {}
  std::vector<std::vector<float>> paths;  // x, y pairs per stroke
};

class CLineAnnot : public CMarkupAnnot {
 public:
  CLineAnnot() noexcept : CMarkupAnnot(kAnnotLine) {}
  double x1L = 0, y1L = 0, x2L = 0, y2L = 0;
  int32_t interiorColor = kNoAnnotColor;
  std::unique_ptr<PDFName> lineEndStart, lineEndEnd;
};

class CPolygonAnnot : public CMarkupAnnot {
 public:
  explicit CPolygonAnnot(int32_t annotType) noexcept : CMarkupAnnot(annotType) {}
  int32_t interiorColor = kNoAnnotColor;
  int32_t borderEffect = 0;
  double intensity = 0;
  std::vector<float> vertices;
};

class CStampAnnot : public CMarkupAnnot {
 public:
  CStampAnnot() noexcept : CMarkupAnnot(kAnnotStamp) {}
  int32_t icon = 0;  // 0-13
  std::unique_ptr<PDFName> customName;  // replaces the icon when set
};

class CTextAnnot : public CMarkupAnnot {
 public:
  CTextAnnot() noexcept : CMarkupAnnot(kAnnotText) {}
  int32_t icon = 0;  // 0-6
  std::unique_ptr<DualString> state, stateModel;
};

class CSoundAnnot : public CMarkupAnnot {
 public:
  CSoundAnnot() noexcept : CMarkupAnnot(kAnnotSound) {}
  std::unique_ptr<PDFName> iconName;
  CStream sound{1024};
  ObjectId soundId;
  int32_t bitsPerSample = 8;
  int32_t channels = 1;
  std::unique_ptr<PDFName> compression, encoding;
  double rate = 0;
};

class CFileAttachAnnot : public CMarkupAnnot {
 public:
  CFileAttachAnnot() noexcept;
  ~CFileAttachAnnot() override;
  // The attached file, written once with the first annotation or the
  // EmbeddedFiles entry holding it; annotations and the entry imported from
  // one /FS dictionary object share it.
  std::shared_ptr<FileSpec> file;
  int32_t icon = 1;  // 0 Graph, 1 Paperclip, 2 PushPin, 3 Tag
};

// ---- 3D artwork ----

struct View3D;

// How an annotation or a stream names a view.
struct ViewSelector {
  int32_t kind = 0;  // 0 a view object, 1 a name string, 2 a one-letter name
  View3D* view = nullptr;  // not owned
  std::unique_ptr<DualString> name;
  char letter[4] = {};
};

struct Projection3D {
  struct Scaling {
    int32_t kind = 0;  // 0 value, 1 width, 2 height, 3 min, 4 max
    double value = 0;
  };
  int32_t perspective = 0;
  int32_t clipping = 0;  // 1 explicit near and far
  double farPlane = 0, nearPlane = 0;
  double fov = 0;
  std::unique_ptr<Scaling> scaling;
  double orthoScale = 0;
};

struct Background3D {
  int32_t colorKind = 0;  // 0 RGB, 1 CMYK, 2 gray
  uint32_t color = 0xFFFFFF;
  uint8_t entireAnnot = 0;
};

struct Activation3D {
  int32_t activate = 0, activeState = 0, deactivate = 0, deactiveState = 0;
};

struct View3D {
  ObjectId id;
  DualString externalName;
  std::unique_ptr<DualString> internalName;
  int32_t matrixSource = 0;  // 0 none, 1 matrix, 2 U3D
  std::unique_ptr<double[]> c2w;  // 12 values
  CObjList<DualString> u3dPath{1};
  double centerOfOrbit = 0;
  std::unique_ptr<Projection3D> projection;
  CPage* overlay = nullptr;  // a template of the document's list
  std::unique_ptr<Background3D> background;
  int32_t renderMode = 15;  // 15: none
  int32_t lighting = 12;    // 12: none
};

struct C3DStream {
  ObjectId id;
  CStream data{4096};
  CObjList<View3D> views{2};
  // Views another artwork owns that this one's /VA lists too, each with the
  // count of own views listed ahead of it: /VA keeps the file's order.
  std::vector<std::pair<int32_t, View3D*>> sharedViews;
  // Views this artwork brought that its /VA does not list (a view of
  // another artwork named by /DV, a view an annotation or an action gives
  // in place or by reference): written with it, never listed, so indices
  // and first, last, next and previous keep counting the /VA alone.
  CObjList<View3D> unlisted{1};
  std::unique_ptr<ViewSelector> defaultView;
  CPage* resources = nullptr;
  struct Script {
    ObjectId id;
    CStream data{256};
  };
  std::unique_ptr<Script> onInstantiate;
};

class C3DAnnot : public CMarkupAnnot {
 public:
  C3DAnnot() noexcept : CMarkupAnnot(kAnnot3D) {}
  C3DStream* stream = nullptr;  // owned by the document's 3D stream list
  uint8_t refDict = 0;
  std::unique_ptr<ViewSelector> view;
  std::unique_ptr<Activation3D> activation;
  uint8_t interactive = 1;
  std::unique_ptr<double[]> box;  // 4 values
};

class CLinkAnnot : public CAnnotation {
 public:
  explicit CLinkAnnot(int32_t annotType) noexcept : CAnnotation(annotType) {}
  CAction* paAction = nullptr;  // not owned
  DestRecord dest;
  std::string target;  // the URI of a web link, the path of a file link
  NamedDest* namedDest = nullptr;  // not owned
  bool leftOut = false;  // a page link the close found no destination for
  bool noDest = false;   // an imported link whose file gave no readable destination: written without one
};

// A new annotation of the type in its class; null for a type without one.
CAnnotation* NewAnnotation(int32_t type);

}  // namespace ZADADU
