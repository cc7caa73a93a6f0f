// Certificate and CRL extensions: the list and each kind's fields. Every
// nested list is bounded by its element; fixed areas stop at their room.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "security/toolkit.h"
#include "security/toolkit/der_header.h"

namespace ZADADU {

namespace {

// Turns an extension list into linked records: ParseList splits each entry into OID, critical flag
// and value, and Read decodes the value by the OID's numeric code. Both work through Cursor, a
// bounded position in the input; a function that takes it by value leaves the caller's position
// alone, one that takes a reference moves it. Lists are linked into their record before they are
// filled, so FreeExtension can release a partial result. An extension request holds a list of its
// own, so ParseList and Read can call each other, with a depth count as the limit.
enum Function : uint32_t { kFnList = 50, kFnValue = 51 };

constexpr uint32_t kErrNullExpected = 8;

// Returns false so that callers can post the error and leave in one statement. Code 0 keeps
// whatever error is already set.
bool Fail(uint32_t code) {
  if (code) ToolkitSetError(code, kModExtension, kFnValue, nullptr);
  return false;
}

// A cursor over the elements of [p, end).
struct Cursor {
  const uint8_t* p;
  const uint8_t* end;
  bool More() const { return p < end; }
  // Gives 0 at the end of the range, so optional fields can be tested by tag without asking More()
  // first.
  uint8_t Tag() const { return p < end ? p[0] : 0; }
  // Enters the constructed element at p: a cursor over its content; this
  // cursor moves behind it.
  bool Enter(Cursor* inner, uint8_t tag = 0) {
    DERHeader h;
    if (!ReadDERHeader(p, end, &h, kFnValue)) return false;
    // With tag 0 any constructed element will do; bit 0x20 marks those. On failure the cursor has
    // not moved.
    if ((tag && h.tag != tag) || !(h.tag & 0x20) || h.indefinite) return Fail(kErrStructure);
    // For 30 06 at p the inner cursor covers p + 2 to p + 8 and this one continues at p + 8, even
    // if the caller reads only part of the content.
    inner->p = p + h.headerSize;
    inner->end = inner->p + h.length;
    p = inner->end;
    return true;
  }
  // The primitive content at p; the cursor moves behind it.
  bool Content(const uint8_t** c, int32_t* n, uint8_t tag = 0) {
    DERHeader h;
    if (!ReadDERHeader(p, end, &h, kFnValue)) return false;
    if ((tag && h.tag != tag) || h.indefinite) return Fail(kErrStructure);
    *c = p + h.headerSize;
    *n = h.length;
    // *c points into the input and is no copy, so it is usable only while that buffer lives.
    p = *c + *n;
    return true;
  }
  bool Skip() {
    const uint8_t* next = DERSkip(p, end, nullptr);
    if (!next) return false;
    p = next;
    return true;
  }
  // The tag parameter serves implicitly tagged integers, such as 0x80 for [0], whose content is
  // encoded like a plain INTEGER.
  bool Integer(int32_t* v, uint8_t tag = 0x02) {
    if (Tag() != tag) return Fail(kErrInteger);
    int32_t size = 0;
    *v = DERReadInteger(p, end, &size, 1);
    p += size;
    return true;
  }
};

char* CopyText(const uint8_t* c, int32_t n) {
  // The zeroed extra byte terminates the text; n == 0 gives an empty string, so null means that
  // memory ran out.
  char* t = static_cast<char*>(calloc(size_t(n) + 1, 1));
  if (t) std::memcpy(t, c, size_t(n));
  return t;
}

uint8_t* CopyBytes(const uint8_t* c, int32_t n) {
  // The extra byte avoids malloc(0), which may return null; callers can thus take null as out of
  // memory even for empty content.
  auto* b = static_cast<uint8_t*>(malloc(size_t(n) + 1));
  if (b) std::memcpy(b, c, size_t(n));
  return b;
}

// The dotted text of the OBJECT IDENTIFIER at the cursor.
char* DottedAt(Cursor& c) {
  char text[256];
  // The text is made before Skip, because Skip moves the cursor off the identifier.
  if (OIDToText(c.p, c.end, text, sizeof text) < 0 || !c.Skip()) return nullptr;
  return CopyText(reinterpret_cast<const uint8_t*>(text), int32_t(strlen(text)));
}

// The whole element at the cursor as a GeneralNames list (it must be a
// SEQUENCE) or, with `implicitTag`, the element's content under that tag.
GeneralName* NamesAt(Cursor& c, uint8_t implicitTag = 0) {
  DERHeader h;
  if (!ReadDERHeader(c.p, c.end, &h, kFnValue)) return nullptr;
  const uint8_t* start = c.p;
  int32_t total = h.headerSize + h.length;
  // The cursor moves on before the names are parsed, so it is behind the element even when parsing
  // them fails.
  c.p += total;
  if (!implicitTag) return ParseGeneralNames(start, start + total);
  // Re-read the content as a SEQUENCE.
  uint8_t* copy = static_cast<uint8_t*>(malloc(size_t(total)));
  if (!copy) return nullptr;
  std::memcpy(copy, start, size_t(total));
  copy[0] = 0x30;
  GeneralName* names = ParseGeneralNames(copy, copy + total);
  // The copy goes away at once, so the returned names must not point into it.
  free(copy);
  return names;
}

// A single GeneralName at the cursor (a [n] element).
GeneralName* OneNameAt(Cursor& c) {
  DERHeader h;
  if (!ReadDERHeader(c.p, c.end, &h, kFnValue)) return nullptr;
  int32_t total = h.headerSize + h.length;
  // ParseGeneralNames expects a SEQUENCE, so the lone name gets one; the 6 spare bytes are room
  // for its header. 82 02 61 62 turns into 30 04 82 02 61 62, and size into 6.
  uint8_t* wrapped = static_cast<uint8_t*>(malloc(size_t(total) + 6));
  if (!wrapped) return nullptr;
  std::memcpy(wrapped, c.p, size_t(total));
  int32_t size = 0;
  DERWrapSequence(total, wrapped, &size);
  GeneralName* name = ParseGeneralNames(wrapped, wrapped + size);
  free(wrapped);
  c.p += total;
  return name;
}

void FreeQualifiers(PolicyQualifier* q) {
  while (q) {
    PolicyQualifier* next = q->next;
    // A qualifier fills only the fields of its kind; the others are null from calloc and free()
    // ignores them.
    free(q->text);
    free(q->organization);
    free(q->copy);
    free(q);
    q = next;
  }
}

void FreePolicies(PolicyInformation* p) {
  while (p) {
    PolicyInformation* next = p->next;
    free(p->identifier);
    FreeQualifiers(p->qualifiers);
    free(p);
    p = next;
  }
}

void FreeSubtrees(GeneralSubtree* s) {
  while (s) {
    GeneralSubtree* next = s->next;
    FreeGeneralNames(s->base);
    free(s);
    s = next;
  }
}

bool ReadUserNotice(Cursor notice, PolicyQualifier* q) {
  if (notice.Tag() == 0x30) {
    // NoticeReference { organization, noticeNumbers }
    Cursor ref;
    if (!notice.Enter(&ref)) return false;
    q->organization = DirectoryStringToText(ref.p, ref.end);
    if (!q->organization || !ref.Skip()) return false;
    Cursor numbers;
    if (!ref.Enter(&numbers, 0x30)) return false;
    // -1 marks unused slots, since 0 could be a real notice number. The numbers 1 and 2 give 1, 2,
    // -1, -1 with a count of 2; numbers after the fourth are ignored.
    for (int i = 0; i < 4; ++i) q->notices[i] = -1;
    while (numbers.More() && q->noticeCount < 4)
      if (!numbers.Integer(&q->notices[q->noticeCount++])) return false;
  }
  uint8_t tag = notice.Tag();
  // Explicit text is taken as UTF8String, VisibleString or BMPString. With another tag text stays
  // null and the notice still counts as read.
  if (tag == 0x0C || tag == 0x1A || tag == 0x1E) {
    q->text = DirectoryStringToText(notice.p, notice.end);
    if (!q->text) return false;
  }
  return true;
}

bool ReadPolicies(Cursor c, PolicyInformation** out) {
  Cursor list;
  if (!c.Enter(&list, 0x30)) return false;
  PolicyInformation** tail = out;
  while (list.More()) {
    Cursor info;
    if (!list.Enter(&info, 0x30)) return false;
    auto* policy = static_cast<PolicyInformation*>(calloc(1, sizeof(PolicyInformation)));
    if (!policy) return Fail(kErrNoMemory);
    *tail = policy;
    // The policy is in the list before its fields are read, so a failure below leaves it to be
    // freed with the extension.
    tail = &policy->next;
    if (!(policy->identifier = DottedAt(info))) return false;
    // Qualifiers are optional; a policy that ends after its identifier is complete.
    if (!info.More()) continue;
    Cursor qualifiers;
    if (!info.Enter(&qualifiers, 0x30)) return false;
    PolicyQualifier** qTail = &policy->qualifiers;
    while (qualifiers.More()) {
      Cursor qi;
      // Kept from before Enter, because a qualifier of another kind is stored as its whole
      // element, tag and length included.
      const uint8_t* start = qualifiers.p;
      if (!qualifiers.Enter(&qi, 0x30)) return false;
      auto* q = static_cast<PolicyQualifier*>(calloc(1, sizeof(PolicyQualifier)));
      if (!q) return Fail(kErrNoMemory);
      *qTail = q;
      qTail = &q->next;
      q->code = OIDToCode(qi.p, qi.end);
      if (q->code < 0 || !qi.Skip()) return false;
      if (q->code == 8121) {  // id-qt-cps
        const uint8_t* t;
        int32_t n;
        if (!qi.Content(&t, &n, 0x16) || !(q->text = CopyText(t, n))) return false;
      } else if (q->code == 8122) {  // id-qt-unotice
        Cursor notice;
        if (qi.More() && (!qi.Enter(&notice, 0x30) || !ReadUserNotice(notice, q))) return false;
      } else {
        // Enter has moved qualifiers.p behind this element, so the difference is its full size.
        q->copyLength = int32_t(qualifiers.p - start);
        if (!(q->copy = CopyBytes(start, q->copyLength))) return false;
      }
    }
  }
  return true;
}

bool ReadSubtrees(Cursor c, GeneralSubtree** out) {
  GeneralSubtree** tail = out;
  // Unlike ReadPolicies, this gets a cursor already inside the list, as the [0] or [1] tag stands
  // in place of the SEQUENCE tag.
  while (c.More()) {
    Cursor s;
    if (!c.Enter(&s, 0x30)) return false;
    auto* tree = static_cast<GeneralSubtree*>(calloc(1, sizeof(GeneralSubtree)));
    if (!tree) return Fail(kErrNoMemory);
    *tail = tree;
    tail = &tree->next;
    // -1 means no maximum was given; an absent minimum keeps the 0 from calloc, which is its
    // default.
    tree->maximum = -1;
    if (!(tree->base = OneNameAt(s))) return false;
    if (s.Tag() == 0x80 && !s.Integer(&tree->minimum, 0x80)) return false;
    if (s.Tag() == 0x81 && !s.Integer(&tree->maximum, 0x81)) return false;
  }
  return true;
}

// Up to 4 content octets after the unused-bits octet of a BIT STRING.
bool ReasonBits(Cursor& c, uint8_t tag, uint8_t* reasons, int32_t* length) {
  const uint8_t* t;
  int32_t n;
  // The first octet holds the count of unused bits, so content without it is malformed. With n ==
  // 3 two octets are kept, with n == 8 only four.
  if (!c.Content(&t, &n, tag) || n < 1) return Fail(kErrStructure);
  *length = n - 1 > 4 ? 4 : n - 1;
  std::memcpy(reasons, t + 1, size_t(*length));
  return true;
}

bool ReadDistributionPoints(Cursor c, X509Extension* x) {
  Cursor list;
  if (!c.Enter(&list, 0x30)) return false;
  // The record has room for 8 points; any further ones are ignored without an error.
  while (list.More() && x->pointCount < 8) {
    Cursor point;
    if (!list.Enter(&point, 0x30)) return false;
    // The slot is counted before it is filled. That loses nothing on failure, because
    // FreeExtension goes through the whole array.
    DistributionPoint& d = x->points[x->pointCount++];
    if (point.Tag() == 0xA0) {
      Cursor name;
      if (!point.Enter(&name)) return false;
      if (name.Tag() == 0xA0) {
        if (!(d.fullName = NamesAt(name, 0xA0))) return false;
      } else if (name.Tag() == 0xA1) {
        // A name relative to the CRL issuer is only noted as present; its content is not kept.
        d.relativeName = 1;
      } else {
        return Fail(kErrRange);
      }
    }
    if (point.Tag() == 0x81 && !ReasonBits(point, 0x81, d.reasons, &d.reasonsLength)) return false;
    if (point.Tag() == 0xA2 && !(d.crlIssuer = NamesAt(point, 0xA2))) return false;
  }
  return true;
}

bool Triples(Cursor& list, X509Extension* x) {
  while (list.More() && x->count < 4) {
    Cursor triple;
    if (!list.Enter(&triple, 0x30)) return false;
    for (int i = 0; i < 3; ++i) {
      int32_t code = OIDToCode(triple.p, triple.end);
      if (code < 0 || !triple.Skip()) return false;
      x->triples[x->count][i] = code;
    }
    // Counted only when all three codes are in, so count never includes a partial triple. Entries
    // after the fourth are ignored.
    ++x->count;
  }
  return true;
}

bool Read(int32_t code, Cursor c, X509Extension* x, int32_t depth);

// Declared ahead because Read calls it, while its definition needs ParseList, which in turn calls
// Read.
bool ReadNestedExtensions(Cursor c, X509Extension* x, int32_t depth);

// Expects c over the content of the value's OCTET STRING and x zeroed: counters start from what x
// holds, and absent fields are left untouched. On false, x may own some fields already, and
// releasing them is up to the caller.
bool Read(int32_t code, Cursor c, X509Extension* x, int32_t depth) {
  const uint8_t* t;
  int32_t n;
  switch (code) {
    case 3014:  // subjectKeyIdentifier
      if (!c.Content(&t, &n, 0x04) || !(x->keyId = CopyBytes(t, n))) return false;
      x->keyIdLength = n;
      return true;
    case 3015:    // keyUsage
    case 9051: {  // Netscape certificate type
      if (!c.Content(&t, &n, 0x03)) return false;
      // t[0] is the count of unused bits, so the flags start at t[1]. The content 05 A0 gives bits
      // 0xA0; a second octet of flags is not read, and an empty string gives 0.
      x->bits = n > 1 ? t[1] : 0;
      return true;
    }
    case 3016: {  // privateKeyUsagePeriod
      Cursor period;
      if (!c.Enter(&period, 0x30)) return false;
      // Each pair joins a tag with the field it fills. The pairs stand in encoding order, and an
      // absent time is passed over.
      for (auto [tag, time] : {std::pair{uint8_t(0x80), &x->notBefore}, {uint8_t(0x81), &x->notAfter}}) {
        if (period.Tag() != tag) continue;
        uint8_t element[64];
        // The content lacks its own time tag, so a GeneralizedTime element is rebuilt for
        // ParseTime. At most 60 bytes keeps the length in one byte and the whole at 62, inside the
        // 64-byte buffer.
        if (!period.Content(&t, &n) || n > 60) return Fail(kErrStructure);
        element[0] = 0x18;
        element[1] = uint8_t(n);
        std::memcpy(element + 2, t, size_t(n));
        if (ParseTime(element, element + 2 + n, time) < 0) return false;
      }
      return true;
    }
    case 3017:  // subjectAltName
    case 3018:  // issuerAltName
      return (x->names = NamesAt(c)) != nullptr;
    case 3019: {  // basicConstraints
      Cursor b;
      if (!c.Enter(&b, 0x30)) return false;
      // Set before the optional fields are read: -1 means no path limit, whereas 0 is a real limit
      // that allows no further CA below.
      x->pathLength = -1;
      if (b.Tag() == 0x01) {
        if (!b.Content(&t, &n) || n < 1) return Fail(kErrStructure);
        // Any nonzero octet counts as true. If the flag is left out, cA keeps its default of 0.
        x->cA = t[0] ? 1 : 0;
      }
      if (b.Tag() == 0x02 && !b.Integer(&x->pathLength)) return false;
      return true;
    }
    case 3020:  // cRLNumber
      return c.Integer(&x->number);
    case 3021:  // reasonCode
      // The reason is an ENUMERATED, tag 0x0A, with integer content, and it shares the number
      // field with the CRL number.
      return c.Integer(&x->number, 0x0A);
    case 3028: {  // issuingDistributionPoint
      Cursor idp;
      if (!c.Enter(&idp, 0x30)) return false;
      if (idp.Tag() == 0xA0) {
        Cursor name;
        if (!idp.Enter(&name)) return false;
        // Only a full name is kept; for a relative one names stays null and the rest is still
        // read.
        if (name.Tag() == 0xA0 && !(x->names = NamesAt(name, 0xA0))) return false;
      }
      // The two flags are tested in encoding order, so each may be missing without disturbing the
      // next.
      for (auto [tag, flag] : {std::pair{uint8_t(0x81), &x->onlyUser}, {uint8_t(0x82), &x->onlyCA}}) {
        if (idp.Tag() != tag) continue;
        if (!idp.Content(&t, &n) || n < 1) return Fail(kErrStructure);
        *flag = t[0] ? 1 : 0;
      }
      if (idp.Tag() == 0x83 && !ReasonBits(idp, 0x83, x->reasons, &x->reasonsLength)) return false;
      if (idp.Tag() == 0x84) {
        if (!idp.Content(&t, &n) || n < 1) return Fail(kErrStructure);
        x->indirect = t[0] ? 1 : 0;
      }
      return true;
    }
    case 3030: {  // nameConstraints
      Cursor nc;
      if (!c.Enter(&nc, 0x30)) return false;
      for (auto [tag, list] : {std::pair{uint8_t(0xA0), &x->permitted}, {uint8_t(0xA1), &x->excluded}}) {
        if (nc.Tag() != tag) continue;
        Cursor trees;
        // The tag was matched above, so Enter needs none, and the cursor it yields covers the
        // subtrees directly.
        if (!nc.Enter(&trees) || !ReadSubtrees(trees, list)) return false;
      }
      return true;
    }
    case 3031:  // cRLDistributionPoints
      return ReadDistributionPoints(c, x);
    case 3032:  // certificatePolicies
    case 9071:
      return ReadPolicies(c, &x->policies);
    case 3033: {  // policyMappings: pairs of identifiers
      Cursor list;
      if (!c.Enter(&list, 0x30)) return false;
      // count grows by two from 0, so one test per pair is enough: the last pair starts at 30 and
      // ends at 32. Even indexes hold the first identifier of a pair, odd ones the second.
      while (list.More() && x->count < 32) {
        Cursor pair;
        if (!list.Enter(&pair, 0x30)) return false;
        for (int i = 0; i < 2; ++i)
          if (!(x->texts[x->count++] = DottedAt(pair))) return false;
      }
      return true;
    }
    case 3035: {  // authorityKeyIdentifier
      Cursor a;
      if (!c.Enter(&a, 0x30)) return false;
      if (a.Tag() == 0x80) {
        if (!a.Content(&t, &n) || !(x->keyId = CopyBytes(t, n))) return false;
        x->keyIdLength = n;
      }
      if (a.Tag() == 0xA1 && !(x->names = NamesAt(a, 0xA1))) return false;
      if (a.Tag() == 0x82) {
        const uint8_t* start = a.p;
        if (!a.Integer(&x->number, 0x82)) return false;
        // 7 bytes are tag, length and at least 5 content bytes, more than number can hold, so the
        // whole element is copied. ReadSerial draws the same line.
        if (a.p - start >= 7) {
          x->serialLength = int32_t(a.p - start);
          if (!(x->serial = CopyBytes(start, x->serialLength))) return false;
          // The tag 0x82 becomes that of a plain INTEGER, which gives the copy the same form as
          // the serial copy kept with a certificate.
          x->serial[0] = 0x02;
        }
      }
      return true;
    }
    case 3036: {  // policyConstraints
      Cursor pc;
      if (!c.Enter(&pc, 0x30)) return false;
      // -1 marks an absent constraint, since 0 is meaningful: it takes effect at once.
      x->requireExplicit = x->inhibitMapping = -1;
      if (pc.Tag() == 0x80 && !pc.Integer(&x->requireExplicit, 0x80)) return false;
      if (pc.Tag() == 0x81 && !pc.Integer(&x->inhibitMapping, 0x81)) return false;
      return true;
    }
    case 3037: {  // extKeyUsage
      Cursor list;
      if (!c.Enter(&list, 0x30)) return false;
      // Up to 16 purposes are kept as dotted text, and later ones are dropped silently.
      while (list.More() && x->count < 16)
        if (!(x->texts[x->count++] = DottedAt(list))) return false;
      return true;
    }
    case 8111: {  // authorityInfoAccess
      Cursor list;
      if (!c.Enter(&list, 0x30)) return false;
      while (list.More() && x->accessCount < 4) {
        Cursor ad;
        if (!list.Enter(&ad, 0x30)) return false;
        AccessDescription& a = x->access[x->accessCount++];
        a.method = OIDToCode(ad.p, ad.end);
        if (a.method < 0) return false;
        // Number and text come from the same identifier, so both are read before Skip moves past
        // it.
        OIDToText(ad.p, ad.end, a.methodText, 63);
        if (!ad.Skip() || !(a.location = OneNameAt(ad))) return false;
      }
      return true;
    }
    case 9105:  // id-pkix-ocsp-nocheck
      // The value must be exactly the two bytes of a DER NULL, 05 00.
      if (c.end - c.p != 2 || c.p[0] != 0x05 || c.p[1] != 0x00) return Fail(kErrNullExpected);
      return true;
    case 9034:  // extensionRequest
      return ReadNestedExtensions(c, x, depth);
    case 9022:  // unstructuredName
    case 9027:  // challengePassword
    case 9054:  // Netscape CA revocation URL
    case 9058:  // Netscape comment
    case 9072:
      return (x->text = DirectoryStringToText(c.p, c.end)) != nullptr;
    case 9073: {  // up to 7 texts under [0] to [6], in tag order
      Cursor list;
      if (!c.Enter(&list, 0x30)) return false;
      for (int32_t i = 0; i < 7 && list.More(); ++i) {
        // A text that is missing uses up its index without moving the cursor. With [0] and [2]
        // present, slots 0 and 2 are filled, slot 1 stays null and count ends at 3, the last index
        // plus one.
        if ((list.Tag() & 0x1F) != i) continue;
        DERHeader h;
        if (!ReadDERHeader(list.p, list.end, &h, kFnValue)) return false;
        const uint8_t* inner = list.p + h.headerSize;
        // A constructed element wraps a string with a tag of its own, which is decoded by that
        // tag; a primitive one holds the bare characters.
        x->texts[i] = (h.tag & 0x20) ? DirectoryStringToText(inner, inner + h.length) : CopyText(inner, h.length);
        if (!x->texts[i]) return false;
        list.p = inner + h.length;
        x->count = i + 1;
      }
      return true;
    }
    case 9085: {  // 1.2.392.100300.1.2.1
      Cursor outer, first;
      if (!c.Enter(&outer, 0x30) || !outer.Enter(&first, 0x30)) return false;
      while (first.More()) {
        uint8_t tag = first.Tag();
        if (tag == 0xA1 || tag == 0x81) {
          const uint8_t* start = first.p;
          if (!first.Skip()) return false;
          x->copyLength = int32_t(first.p - start);
          if (!(x->copy = CopyBytes(start, x->copyLength))) return false;
          x->copy[0] = 0x02;
        } else if (tag == 0xA3 && !x->name) {
          Cursor inner;
          if (!first.Enter(&inner)) return false;
          x->name = static_cast<X509Name*>(calloc(1, sizeof(X509Name)));
          char* text = x->name ? ParseName(inner.p, inner.end, x->name) : nullptr;
          if (!text) return false;
          // Only the entries stored in x->name are wanted here; the text form comes with them and
          // is dropped.
          free(text);
        } else if (!first.Skip()) {
          return false;
        }
      }
      if (outer.Tag() == 0x03) {
        if (!outer.Content(&t, &n)) return false;
        // Skips the unused-bits octet just as for the key usage.
        x->bits = n > 1 ? t[1] : 0;
      }
      if (outer.Tag() == 0x02 && !outer.Integer(&x->number)) return false;
      if (outer.Tag() == 0xA3) {
        Cursor inner;
        if (!outer.Enter(&inner)) return false;
        x->algorithm = OIDToCode(inner.p, inner.end);
        // Walks over the algorithm and its parameters until the BIT STRING, tag 0x03; if there is
        // none, keyId stays null.
        while (inner.More() && inner.Tag() != 0x03)
          if (!inner.Skip()) return false;
        if (inner.More()) {
          // The unused-bits octet is left out, so content of 5 bytes gives a keyId of 4.
          if (!inner.Content(&t, &n) || n < 1 || !(x->keyId = CopyBytes(t + 1, n - 1))) return false;
          x->keyIdLength = n - 1;
        }
      }
      return true;
    }
    case 9086: {  // 1.2.392.100300.1.2.2
      Cursor s;
      if (!c.Enter(&s, 0x30) || !s.Integer(&x->number)) return false;
      if (s.Tag() == 0xA4) {
        Cursor inner;
        if (!s.Enter(&inner)) return false;
        x->name = static_cast<X509Name*>(calloc(1, sizeof(X509Name)));
        char* text = x->name ? ParseName(inner.p, inner.end, x->name) : nullptr;
        if (!text) return false;
        free(text);
      }
      if (s.More()) {
        // Whatever element follows is kept undecoded, with its tag and length.
        const uint8_t* start = s.p;
        if (!s.Skip()) return false;
        x->copyLength = int32_t(s.p - start);
        if (!(x->copy = CopyBytes(start, x->copyLength))) return false;
      }
      return true;
    }
    case 9083: {  // 1.2.392.100300.1.2.21
      Cursor list;
      return c.Enter(&list, 0x30) && Triples(list, x);
    }
    case 9084: {  // 1.2.392.100300.1.2.22
      Cursor s;
      // The number stands ahead of the triples and is required; Triples goes on from where Integer
      // left the cursor.
      return c.Enter(&s, 0x30) && s.Integer(&x->number) && Triples(s, x);
    }
    case 9082:  // 1.2.392.100300.1.2.104
      if (!c.Content(&t, &n, 0x04) || !(x->keyId = CopyBytes(t, n))) return false;
      x->keyIdLength = n;
      return true;
    case 9081: {  // 1.2.392.100300.1.2.105
      Cursor s;
      if (!c.Enter(&s, 0x30)) return false;
      x->algorithm = OIDToCode(s.p, s.end);
      if (x->algorithm < 0 || !s.Skip() || !s.Content(&t, &n, 0x04)) return false;
      // At most 32 octets are kept, and octetCount tells how many are stored, not how many were
      // encoded.
      x->octetCount = n > 32 ? 32 : n;
      std::memcpy(x->octets, t, size_t(x->octetCount));
      return true;
    }
    // An unknown kind is no error: ParseList has already stored its OID and raw value for callers
    // to inspect.
    default:
      return true;
  }
}

X509Extension* ParseList(const uint8_t* p, const uint8_t* end, int32_t depth) {
  // ParseExtensions starts at depth 1 and each nested request adds one, so deeply nested input is
  // refused before it can exhaust the stack.
  if (depth > kDERMaxDepth) {
    ToolkitSetError(kErrStructure, kModExtension, kFnList, nullptr);
    return nullptr;
  }
  Cursor outer{p, end}, list;
  if (!outer.Enter(&list, 0x30)) return nullptr;
  // An empty list leaves this null, which callers cannot tell from a failure; ParseCertificate
  // rejects it like one.
  X509Extension* first = nullptr;
  X509Extension** tail = &first;
  while (list.More()) {
    Cursor e;
    auto* x = static_cast<X509Extension*>(calloc(1, sizeof(X509Extension)));
    if (!x) {
      ToolkitSetError(kErrNoMemory, kModExtension, kFnList, nullptr);
      FreeExtension(first);
      return nullptr;
    }
    *tail = x;
    // Linked before parsing, so FreeExtension(first) also covers the entry that fails.
    tail = &x->next;
    const uint8_t* oid = nullptr;
    const uint8_t* value = nullptr;
    int32_t oidSize = 0, length = 0;
    bool ok = list.Enter(&e, 0x30);
    if (ok) {
      oid = e.p;
      x->code = OIDToCode(e.p, e.end);
      ok = x->code >= 0 && DERSkip(e.p, e.end, &oidSize);
    }
    if (ok) {
      e.p += oidSize;
      // The critical flag is a BOOLEAN and may be omitted, in which case critical stays 0 and the
      // next element is the value.
      if ((e.Tag() & 0x1F) == 1) {
        const uint8_t* t;
        int32_t n;
        ok = e.Content(&t, &n) && n >= 1;
        if (ok) x->critical = t[0] ? 1 : 0;
      }
    }
    ok = ok && e.Content(&value, &length, 0x04);
    if (ok) {
      x->oid = CopyBytes(oid, oidSize);
      x->value = CopyBytes(value, length);
      x->oidLength = oidSize;
      x->valueLength = length;
      // Read works on the input, not on the copy just made, and runs only when both copies
      // succeeded.
      ok = x->oid && x->value && Read(x->code, Cursor{value, value + length}, x, depth);
    }
    if (!ok) {
      FreeExtension(first);
      return nullptr;
    }
  }
  return first;
}

bool ReadNestedExtensions(Cursor c, X509Extension* x, int32_t depth) {
  x->nested = ParseList(c.p, c.end, depth + 1);
  // A null list passes only when there was nothing to read, so an empty request is accepted and a
  // malformed one is not.
  return x->nested != nullptr || c.p == c.end;
}

}  // namespace

X509Extension* ParseExtensions(const uint8_t* p, const uint8_t* end) { return ParseList(p, end, 1); }

// Decodes a single value into a record the caller supplies zeroed. Returns 0 or -1, and on -1 the
// fields already filled stay in out, since nothing is released here.
int32_t ParseExtension(int32_t code, const uint8_t* value, int32_t length, X509Extension* out) {
  if (!value || !out || length < 0) {
    ToolkitSetError(kErrMissing, kModExtension, kFnValue, nullptr);
    return -1;
  }
  return Read(code, Cursor{value, value + length}, out, 1) ? 0 : -1;
}

void FreeExtension(X509Extension* list) {
  // Goes along the list in a loop and recurses only into nested lists, whose depth was limited
  // when they were parsed.
  while (list) {
    X509Extension* next = list->next;
    free(list->oid);
    free(list->value);
    free(list->keyId);
    FreeGeneralNames(list->names);
    free(list->serial);
    FreeSubtrees(list->permitted);
    FreeSubtrees(list->excluded);
    // The arrays are walked in full rather than up to their counts, which also catches slots
    // filled just before a failure; unused ones hold null.
    for (DistributionPoint& d : list->points) {
      FreeGeneralNames(d.fullName);
      FreeGeneralNames(d.crlIssuer);
    }
    FreePolicies(list->policies);
    for (char* t : list->texts) free(t);
    for (AccessDescription& a : list->access) FreeGeneralNames(a.location);
    FreeExtension(list->nested);
    free(list->text);
    free(list->copy);
    // FreeNameEntries releases what the name holds, and the name record was allocated separately,
    // so it needs its own free().
    if (list->name) FreeNameEntries(list->name);
    free(list->name);
    free(list);
    list = next;
  }
}

}  // namespace ZADADU
