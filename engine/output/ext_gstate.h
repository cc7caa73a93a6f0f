// CExtGState: an extended graphics state, made from the caller's record
// (equal records share one state) or filled by the importer, selected by
// name in content, and written with the objects it refers to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/obj_list.h"
#include "foundation/pdf_name.h"
#include "foundation/value_array.h"
#include "kestrova.h"
#include "output/resource.h"

namespace ZADADU {

class CStream;

// An entry that is either a predefined name (written as the name) or an
// object (written as a reference): a PDF function, halftone or soft mask.
// Functions belong to the document's function list; other objects are
// freed with the holder when their creator gave a deleter.
struct NameHolder {
  NameHolder() noexcept = default;
  ~NameHolder() {
    if (destroy != nullptr && object != nullptr) destroy(object);
  }
  NameHolder(const NameHolder&) = delete;
  NameHolder& operator=(const NameHolder&) = delete;

  bool HasName() const noexcept { return !name.IsEmpty(); }
  // "key" and the name, or "key %d 0 R" with the object's number.
  int32_t WriteEntry(CStream& out, const char* key, int32_t number) const;

  void* object = nullptr;
  PDFName name;
  void (*destroy)(void*) = nullptr;
};

constexpr int32_t kUnsetInt = 0x7FFFFFFF;
constexpr int32_t kDefaultIntent = 4;

// The blend-mode name of codes 1-16 (with '/'), else null.
const char* BlendModeName(int32_t code) noexcept;
// Every field of the record unset.
void InitExtGStateRecord(::ExtGStateRecord& record) noexcept;
// True when no field of the record is set.
bool ExtGStateRecordEmpty(const ::ExtGStateRecord& record) noexcept;

class CExtGState : public CResource {
 public:
  CExtGState() noexcept : CResource(kResExtGState) {}
  ~CExtGState() override = default;

  // The record's set fields into the state; 0 or kOutOfMemory.
  EngineResult SetFromUserRecord(const ::ExtGStateRecord& record);
  // True when this state, which has no entry the record cannot carry,
  // holds exactly the record's values.
  bool EqualsUserRecord(const ::ExtGStateRecord& record) const;
  EngineResult AddBlendMode(int32_t code);

  // The entries between "<<" and ">>" (without the referred objects).
  EngineResult WriteDictionary(CStream& out) const;
  int32_t AssignNumbers(CPDF& document, int32_t next, bool mark, bool assign) override;

  int32_t alphaIsShape = kUnsetInt;
  int32_t strokeAdjustment = kUnsetInt;
  std::unique_ptr<NameHolder> blackGeneration, blackGeneration2;
  CValueArray<int32_t> blendModes{1};
  float fillAlpha = -1.0f;
  float flatness = -1.0f;
  std::unique_ptr<NameHolder> halftone;
  int32_t lineCap = kUnsetInt;
  CValueArray<float> dash{4};
  int32_t dashPhase = kUnsetInt;
  int32_t lineJoin = kUnsetInt;
  float lineWidth = -1.0f;
  float miterLimit = -1.0f;
  int32_t fillOverprint = kUnsetInt;
  int32_t overprintMode = kUnsetInt;
  int32_t strokeOverprint = kUnsetInt;
  int32_t renderingIntent = kDefaultIntent;
  float smoothness = -1.0f;
  std::unique_ptr<NameHolder> softMask;
  float strokeAlpha = -1.0f;
  int32_t textKnockout = kUnsetInt;
  CObjList<NameHolder> transfer{1}, transfer2{1};
  std::unique_ptr<NameHolder> underColorRemoval, underColorRemoval2;
  // /Font of an imported state: the font (a CFont) and its size, and the
  // face the file names when an engine font stands in for it.
  CResource* font = nullptr;
  float fontSize = 0;
  std::string fileFace;
  int32_t fileFaceStyle = 0;
  int32_t index = -1;
};

}  // namespace ZADADU
