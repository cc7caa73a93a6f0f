// The scanbeam polygon clipper: local minima, scanbeams, an active edge
// table with edge bundles, and output polygons grown at both ends.
// The scanbeam table, the local minima and each scanbeam's intersections
// are gathered first and sorted once, so that contours of tens of
// thousands of vertices (flattened curves) cost n log n, not n squared.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "metafile/gpc_polygon.h"

namespace ZADADU {

namespace {

enum { kClip = 0, kSubj = 1 };
enum { kAbove = 0, kBelow = 1 };
enum { kLeft = 0, kRight = 1 };
enum BundleState { kUnbundled = 0, kBundleHead = 1, kBundleTail = 2 };
enum HorizState { kNoHoriz = 0, kBottomHoriz = 1, kTopHoriz = 2 };

// Next horizontal state by (state, (exists - 1) * 2 + parity).
constexpr int kNextHorizState[3][6] = {
    {kBottomHoriz, kTopHoriz, kTopHoriz, kBottomHoriz, kNoHoriz, kNoHoriz},
    {kNoHoriz, kNoHoriz, kNoHoriz, kNoHoriz, kTopHoriz, kTopHoriz},
    {kNoHoriz, kNoHoriz, kNoHoriz, kNoHoriz, kBottomHoriz, kBottomHoriz},
};

// Vertex classes: tr + 2 tl + 4 br + 8 bl.
enum VertexClass {
  kExtMax = 1,       // external maximum
  kExtLeft = 2,      // external left intermediate
  kExtRight = 4,     // external right intermediate
  kRightEdge = 5,    // right edge
  kIntMaxMin = 6,    // internal maximum and minimum
  kIntMin = 7,       // internal minimum
  kExtMin = 8,       // external minimum
  kExtMaxMin = 9,    // external maximum and minimum
  kLeftEdge = 10,    // left edge
  kIntLeft = 11,     // internal left intermediate
  kIntRight = 13,    // internal right intermediate
  kIntMax = 14,      // internal maximum
};

struct VertexNode {
  double x, y;
  VertexNode* next;
};

struct PolygonNode {
  int32_t active;  // a flag, later the vertex count
  bool hole;       // kept, never output
  VertexNode* v[2];
  PolygonNode* next;
  PolygonNode* proxy;
};

struct EdgeNode {
  GpcVertex vertex;
  GpcVertex bot, top;
  double xb, xt, dx;
  int type;
  int bundle[2][2];  // [above/below][clip/subject]
  int bside[2];      // [clip/subject]
  int bstate[2];     // [above/below]
  PolygonNode* outp[2];
  EdgeNode *prev, *next, *pred, *succ, *nextBound;
};

struct LmtNode {
  double y;
  EdgeNode* firstBound;
  LmtNode* next;
};

struct ItNode {
  EdgeNode* ie[2];
  GpcVertex point;
  ItNode* next;
};

struct StNode {
  EdgeNode* edge;
  double xb, xt, dx;
  StNode* prev;
};

struct BBox {
  double xmin, ymin, xmax, ymax;
};

bool Eq(double a, double b) { return std::fabs(a - b) <= DBL_EPSILON; }

// Units of GpcBudget: a vertex taken in and a crossing cost as much as
// four vertices put out, or 32 edges passed in a scanbeam (each is passed
// five times, and the edges of a table that keeps reordering lie scattered
// in memory: a pass may cost a cache miss an edge). Spent in batches of
// kBatch units.
constexpr uint64_t kVertexUnits = 16;
constexpr uint64_t kCrossingUnits = 16;
constexpr uint64_t kEdgesPerUnit = 2;
constexpr uint64_t kOutputUnits = 4;
constexpr uint64_t kBatch = 4096;

thread_local GpcBudget* activeBudget = nullptr;

class Clipper {
 public:
  Clipper(CArena& arena, int32_t op) : arena_(arena), op_(op), budget_(GpcActiveBudget()) {}

  void Run(const GpcPolygon& subject, const GpcPolygon& clip, GpcPolygon& result);

 private:
  template <class T>
  T* New() {
    T* p = static_cast<T*>(arena_.Alloc(sizeof(T)));
    std::memset(static_cast<void*>(p), 0, sizeof(T));
    return p;
  }
  template <class T>
  T* NewArray(int64_t n) {
    if (n <= 0) return nullptr;
    T* p = static_cast<T*>(arena_.Alloc(sizeof(T) * static_cast<size_t>(n)));
    std::memset(static_cast<void*>(p), 0, sizeof(T) * static_cast<size_t>(n));
    return p;
  }

  static bool Usable(const GpcContour& c);
  bool* ContributingContours(const GpcPolygon& p, const GpcPolygon& other, bool testThis);
  static int64_t VertexCount(const GpcPolygon& p, const bool* enabled);
  void BuildLmt(const GpcPolygon& p, const bool* enabled, int type);
  void SortLocalMinima();
  void SortScanbeams();
  void BuildBound(EdgeNode* e, const EdgeNode* table, int n, int min, int numEdges, int type,
                  bool forward);
  EdgeNode* AddEdgeToAet(EdgeNode* edge, EdgeNode* after);
  void BuildIntersectionTable(double dy);
  void AddStEdge(EdgeNode* edge, double dy);
  void AddIntersection(EdgeNode* e0, EdgeNode* e1, double x, double y);
  void AddLocalMin(EdgeNode* edge, double x, double y);
  void AddLeft(PolygonNode* p, double x, double y);
  void AddRight(PolygonNode* p, double x, double y);
  void MergeLeft(PolygonNode* p, PolygonNode* q);
  void MergeRight(PolygonNode* p, PolygonNode* q);
  static PolygonNode* Root(PolygonNode* p);
  static void Redirect(PolygonNode* from, PolygonNode* to);
  void ScanbeamBoundary(double yb);
  void ScanbeamInterior(double yb, double dy);
  void SwapInAet(EdgeNode* e0, EdgeNode* e1);
  void Output(GpcPolygon& result);
  // Work about to be done, spent from the budget a batch at a time.
  void Owe(uint64_t units) {
    if (!budget_) return;
    owed_ += units;
    if (owed_ >= kBatch) PayOwed();
  }
  void PayOwed() {
    if (!budget_ || owed_ == 0) return;
    const uint64_t units = owed_;
    owed_ = 0;
    budget_->Spend(units);
  }

  CArena& arena_;
  int32_t op_;
  GpcBudget* budget_;
  uint64_t owed_ = 0;
  uint64_t edgesPassed_ = 0;
  LmtNode* lmt_ = nullptr;
  // Every kept vertex y, then the distinct ones in ascending order.
  double* sbt_ = nullptr;
  int64_t sbEntries_ = 0;
  // The first edge of every bound, in the order the bounds were made.
  EdgeNode** bounds_ = nullptr;
  int64_t boundCount_ = 0;
  EdgeNode* aet_ = nullptr;
  ItNode* it_ = nullptr;
  ItNode* itLast_ = nullptr;
  int64_t itCount_ = 0;
  StNode* st_ = nullptr;
  // The nodes and the sort array of the last scanbeam serve the next one,
  // so their storage follows the largest scanbeam, not the sum of all.
  ItNode* freeIt_ = nullptr;
  StNode* freeSt_ = nullptr;
  ItNode** order_ = nullptr;
  int64_t orderCapacity_ = 0;
  PolygonNode* outPoly_ = nullptr;
  int parity_[2] = {kLeft, kLeft};
};

bool Clipper::Usable(const GpcContour& c) {
  if (c.count < 1 || !c.vertices) return false;
  for (int32_t i = 0; i < c.count; ++i)
    if (!std::isfinite(c.vertices[i].x) || !std::isfinite(c.vertices[i].y)) return false;
  return true;
}

// Per contour of p: whether it may contribute. With testThis, a contour
// whose box overlaps no box of `other` is left out.
bool* Clipper::ContributingContours(const GpcPolygon& p, const GpcPolygon& other, bool testThis) {
  bool* enabled = NewArray<bool>(p.count);
  if (!enabled) return nullptr;
  BBox* boxes = NewArray<BBox>(other.count);
  for (int32_t c = 0; c < other.count; ++c) {
    const GpcContour& oc = other.contours[c];
    BBox& b = boxes[c];
    b = {DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
    if (!Usable(oc)) continue;
    for (int32_t i = 0; i < oc.count; ++i) {
      b.xmin = std::fmin(b.xmin, oc.vertices[i].x);
      b.xmax = std::fmax(b.xmax, oc.vertices[i].x);
      b.ymin = std::fmin(b.ymin, oc.vertices[i].y);
      b.ymax = std::fmax(b.ymax, oc.vertices[i].y);
    }
  }
  for (int32_t s = 0; s < p.count; ++s) {
    const GpcContour& sc = p.contours[s];
    enabled[s] = Usable(sc);
    if (!enabled[s] || !testThis) continue;
    BBox a = {DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (int32_t i = 0; i < sc.count; ++i) {
      a.xmin = std::fmin(a.xmin, sc.vertices[i].x);
      a.xmax = std::fmax(a.xmax, sc.vertices[i].x);
      a.ymin = std::fmin(a.ymin, sc.vertices[i].y);
      a.ymax = std::fmax(a.ymax, sc.vertices[i].y);
    }
    bool overlap = false;
    for (int32_t c = 0; c < other.count && !overlap; ++c) {
      const BBox& b = boxes[c];
      overlap = !(a.xmax < b.xmin || a.xmin > b.xmax) && !(a.ymax < b.ymin || a.ymin > b.ymax);
    }
    enabled[s] = overlap;
  }
  return enabled;
}

int64_t Clipper::VertexCount(const GpcPolygon& p, const bool* enabled) {
  int64_t n = 0;
  for (int32_t c = 0; c < p.count; ++c)
    if (enabled[c]) n += p.contours[c].count;
  return n;
}

// dx as a sort key: a NaN (only from coordinates near the double range)
// sorts after every number, so that the orders below stay strict weak ones.
bool DxLess(double a, double b) {
  if (std::isnan(a)) return false;
  return std::isnan(b) || a < b;
}

// The local minima table: a node per distinct bottom y in ascending order,
// its bounds sorted by bottom x, then dx, a later bound after equal ones.
void Clipper::SortLocalMinima() {
  std::stable_sort(bounds_, bounds_ + boundCount_, [](const EdgeNode* a, const EdgeNode* b) {
    if (a->bot.y != b->bot.y) return a->bot.y < b->bot.y;
    if (a->bot.x != b->bot.x) return a->bot.x < b->bot.x;
    return DxLess(a->dx, b->dx);
  });
  LmtNode** tail = &lmt_;
  LmtNode* node = nullptr;
  EdgeNode** boundTail = nullptr;
  for (int64_t i = 0; i < boundCount_; ++i) {
    EdgeNode* e = bounds_[i];
    if (!node || node->y != e->bot.y) {
      node = New<LmtNode>();
      node->y = e->bot.y;
      *tail = node;
      tail = &node->next;
      boundTail = &node->firstBound;
    }
    *boundTail = e;
    boundTail = &e->nextBound;
  }
}

// Distinct values keep the first of equal ones (0 and -0), as entered.
void Clipper::SortScanbeams() {
  std::stable_sort(sbt_, sbt_ + sbEntries_);
  sbEntries_ = std::unique(sbt_, sbt_ + sbEntries_) - sbt_;
}

void Clipper::BuildBound(EdgeNode* e, const EdgeNode* table, int n, int min, int numEdges, int type,
                         bool forward) {
  e[0].bstate[kBelow] = kUnbundled;
  e[0].bundle[kBelow][kClip] = 0;
  e[0].bundle[kBelow][kSubj] = 0;
  int v = min;
  for (int i = 0; i < numEdges; ++i) {
    e[i].xb = table[v].vertex.x;
    e[i].bot = table[v].vertex;
    v = forward ? (v + 1) % n : (v + n - 1) % n;
    e[i].top = table[v].vertex;
    e[i].dx = (e[i].top.x - e[i].bot.x) / (e[i].top.y - e[i].bot.y);
    e[i].type = type;
    e[i].outp[kAbove] = nullptr;
    e[i].outp[kBelow] = nullptr;
    e[i].next = nullptr;
    e[i].prev = nullptr;
    e[i].succ = (numEdges > 1 && i < numEdges - 1) ? &e[i + 1] : nullptr;
    e[i].pred = (numEdges > 1 && i > 0) ? &e[i - 1] : nullptr;
    e[i].nextBound = nullptr;
    e[i].bside[kClip] = op_ == kGpcDifference ? kRight : kLeft;
    e[i].bside[kSubj] = kLeft;
  }
}

void Clipper::BuildLmt(const GpcPolygon& p, const bool* enabled, int type) {
  for (int32_t c = 0; c < p.count; ++c) {
    if (!enabled[c]) continue;
    const GpcContour& contour = p.contours[c];
    const int32_t total = contour.count;
    // Only vertices that are not in the middle of a horizontal run.
    EdgeNode* table = NewArray<EdgeNode>(total);
    int n = 0;
    for (int32_t i = 0; i < total; ++i) {
      const double y = contour.vertices[i].y;
      const double prevY = contour.vertices[(i + total - 1) % total].y;
      const double nextY = contour.vertices[(i + 1) % total].y;
      if (prevY != y || nextY != y) {
        table[n].vertex = contour.vertices[i];
        sbt_[sbEntries_++] = y;
        ++n;
      }
    }
    int used = 0;
    auto y = [&](int i) { return table[i].vertex.y; };
    // Bounds running forward from each local minimum.
    for (int min = 0; min < n; ++min) {
      if (!(y((min + n - 1) % n) >= y(min) && y((min + 1) % n) > y(min))) continue;
      int numEdges = 1;
      int max = (min + 1) % n;
      while (y((max + 1) % n) > y(max)) {
        ++numEdges;
        max = (max + 1) % n;
      }
      EdgeNode* e = &table[used];
      used += numEdges;
      BuildBound(e, table, n, min, numEdges, type, true);
      bounds_[boundCount_++] = e;
    }
    // And backwards.
    for (int min = 0; min < n; ++min) {
      if (!(y((min + n - 1) % n) > y(min) && y((min + 1) % n) >= y(min))) continue;
      int numEdges = 1;
      int max = (min + n - 1) % n;
      while (y((max + n - 1) % n) > y(max)) {
        ++numEdges;
        max = (max + n - 1) % n;
      }
      EdgeNode* e = &table[used];
      used += numEdges;
      BuildBound(e, table, n, min, numEdges, type, false);
      bounds_[boundCount_++] = e;
    }
  }
}

// Places the edge before the first edge with a larger xb, or an equal xb and
// a larger dx, searching from after `after` (null: the table's start); the
// bounds of one local minimum come sorted, so each search starts where the
// one before it ended. Returns the edge.
EdgeNode* Clipper::AddEdgeToAet(EdgeNode* edge, EdgeNode* after) {
  EdgeNode** node = after ? &after->next : &aet_;
  EdgeNode* prev = after;
  while (*node && (edge->xb > (*node)->xb || (edge->xb == (*node)->xb && edge->dx >= (*node)->dx))) {
    prev = *node;
    node = &(*node)->next;
  }
  edge->prev = prev;
  edge->next = *node;
  if (*node) (*node)->prev = edge;
  *node = edge;
  return edge;
}

// Entered in the order found; BuildIntersectionTable sorts them.
void Clipper::AddIntersection(EdgeNode* e0, EdgeNode* e1, double x, double y) {
  // Two edges may cross at every scanbeam: the crossings, not the vertices,
  // are what grows past any size of the input.
  Owe(kCrossingUnits);
  ItNode* fresh = freeIt_;
  if (fresh != nullptr)
    freeIt_ = fresh->next;
  else
    fresh = New<ItNode>();
  fresh->next = nullptr;
  fresh->ie[0] = e0;
  fresh->ie[1] = e1;
  fresh->point = {x, y};
  if (itLast_)
    itLast_->next = fresh;
  else
    it_ = fresh;
  itLast_ = fresh;
  ++itCount_;
}

void Clipper::AddStEdge(EdgeNode* edge, double dy) {
  StNode** node = &st_;
  while (*node) {
    StNode* s = *node;
    const double den = (s->xt - s->xb) - (edge->xt - edge->xb);
    // No crossing: the edge goes in here.
    if (edge->xt >= s->xt || edge->dx == s->dx || std::fabs(den) <= DBL_EPSILON) break;
    const double r = (edge->xb - s->xb) / den;
    AddIntersection(s->edge, edge, s->xb + r * (s->xt - s->xb), r * dy);
    node = &s->prev;
  }
  StNode* fresh = freeSt_;
  if (fresh != nullptr)
    freeSt_ = fresh->prev;
  else
    fresh = New<StNode>();
  fresh->edge = edge;
  fresh->xb = edge->xb;
  fresh->xt = edge->xt;
  fresh->dx = edge->dx;
  fresh->prev = *node;
  *node = fresh;
}

void Clipper::BuildIntersectionTable(double dy) {
  // The last scanbeam is done with its tables: their nodes go back.
  while (it_ != nullptr) {
    ItNode* next = it_->next;
    it_->next = freeIt_;
    freeIt_ = it_;
    it_ = next;
  }
  while (st_ != nullptr) {
    StNode* below = st_->prev;
    st_->prev = freeSt_;
    freeSt_ = st_;
    st_ = below;
  }
  itLast_ = nullptr;
  itCount_ = 0;
  for (EdgeNode* edge = aet_; edge; edge = edge->next) {
    if (edge->bstate[kAbove] == kBundleHead || edge->bundle[kAbove][kClip] ||
        edge->bundle[kAbove][kSubj])
      AddStEdge(edge, dy);
  }
  if (itCount_ < 2) return;
  // Ascending y; equal ones (and NaNs, first) keep the order they were found in.
  if (itCount_ > orderCapacity_) {
    orderCapacity_ = std::max(itCount_, 2 * orderCapacity_);
    order_ = NewArray<ItNode*>(orderCapacity_);
  }
  ItNode** order = order_;
  int64_t n = 0;
  for (ItNode* in = it_; in; in = in->next) order[n++] = in;
  std::stable_sort(order, order + n, [](const ItNode* a, const ItNode* b) {
    if (std::isnan(b->point.y)) return false;
    return std::isnan(a->point.y) || a->point.y < b->point.y;
  });
  for (int64_t i = 0; i + 1 < n; ++i) order[i]->next = order[i + 1];
  order[n - 1]->next = nullptr;
  it_ = order[0];
}

void Clipper::AddLocalMin(EdgeNode* edge, double x, double y) {
  Owe(kVertexUnits);
  PolygonNode* p = New<PolygonNode>();
  VertexNode* nv = New<VertexNode>();
  nv->x = x;
  nv->y = y;
  p->proxy = p;
  p->active = 1;
  p->next = outPoly_;
  p->v[kLeft] = p->v[kRight] = nv;
  outPoly_ = p;
  edge->outp[kAbove] = p;
}

void Clipper::AddLeft(PolygonNode* p, double x, double y) {
  if (!p) return;
  Owe(kOutputUnits);
  p = Root(p);
  VertexNode* nv = New<VertexNode>();
  nv->x = x;
  nv->y = y;
  nv->next = p->v[kLeft];
  p->v[kLeft] = nv;
}

void Clipper::AddRight(PolygonNode* p, double x, double y) {
  if (!p) return;
  Owe(kOutputUnits);
  p = Root(p);
  VertexNode* nv = New<VertexNode>();
  nv->x = x;
  nv->y = y;
  p->v[kRight]->next = nv;
  p->v[kRight] = nv;
}

// The polygon that holds p's vertices. Merged polygons chain through their
// proxies; the chains are shortened on the way, so that a result of many
// merged pieces costs no walk over every polygon per merge.
PolygonNode* Clipper::Root(PolygonNode* p) {
  PolygonNode* root = p;
  while (root->proxy != root) root = root->proxy;
  while (p->proxy != root) {
    PolygonNode* next = p->proxy;
    p->proxy = root;
    p = next;
  }
  return root;
}

// Only roots are active: they are the polygons that are output.
void Clipper::Redirect(PolygonNode* from, PolygonNode* to) {
  from->active = 0;
  from->proxy = to;
}

void Clipper::MergeLeft(PolygonNode* p, PolygonNode* q) {
  if (!p || !q) return;
  p = Root(p);
  q = Root(q);
  q->hole = true;
  if (p == q) return;
  // p's list goes in front of q's.
  p->v[kRight]->next = q->v[kLeft];
  q->v[kLeft] = p->v[kLeft];
  Redirect(p, q);
}

void Clipper::MergeRight(PolygonNode* p, PolygonNode* q) {
  if (!p || !q) return;
  p = Root(p);
  q = Root(q);
  q->hole = false;
  if (p == q) return;
  // p's list goes behind q's.
  q->v[kRight]->next = p->v[kLeft];
  q->v[kRight] = p->v[kRight];
  Redirect(p, q);
}

void Clipper::ScanbeamBoundary(double yb) {
  // Bundle coinciding edges above the boundary.
  EdgeNode* e0 = aet_;
  aet_->bundle[kAbove][aet_->type] = aet_->top.y != yb;
  aet_->bundle[kAbove][!aet_->type] = 0;
  aet_->bstate[kAbove] = kUnbundled;
  for (EdgeNode* next = aet_->next; next; next = next->next) {
    const int t = next->type;
    next->bundle[kAbove][t] = next->top.y != yb;
    next->bundle[kAbove][!t] = 0;
    next->bstate[kAbove] = kUnbundled;
    if (!next->bundle[kAbove][t]) continue;
    if (Eq(e0->xb, next->xb) && Eq(e0->dx, next->dx) && e0->top.y != yb) {
      next->bundle[kAbove][t] ^= e0->bundle[kAbove][t];
      next->bundle[kAbove][!t] = e0->bundle[kAbove][!t];
      next->bstate[kAbove] = kBundleHead;
      e0->bundle[kAbove][kClip] = 0;
      e0->bundle[kAbove][kSubj] = 0;
      e0->bstate[kAbove] = kBundleTail;
    }
    e0 = next;
  }

  int horiz[2] = {kNoHoriz, kNoHoriz};
  double px = -DBL_MAX;
  PolygonNode* cf = nullptr;
  for (EdgeNode* edge = aet_; edge; edge = edge->next) {
    int exists[2];
    exists[kClip] = edge->bundle[kAbove][kClip] + (edge->bundle[kBelow][kClip] << 1);
    exists[kSubj] = edge->bundle[kAbove][kSubj] + (edge->bundle[kBelow][kSubj] << 1);
    if (!exists[kClip] && !exists[kSubj]) continue;

    edge->bside[kClip] = parity_[kClip];
    edge->bside[kSubj] = parity_[kSubj];

    const int pc = parity_[kClip], ps = parity_[kSubj];
    const int hc = horiz[kClip] != kNoHoriz, hs = horiz[kSubj] != kNoHoriz;
    const int ac = edge->bundle[kAbove][kClip], as = edge->bundle[kAbove][kSubj];
    const int bc = edge->bundle[kBelow][kClip], bs = edge->bundle[kBelow][kSubj];
    const int ec = exists[kClip], es = exists[kSubj];
    bool contributing = false;
    int br = 0, bl = 0, tr = 0, tl = 0;
    switch (op_) {
      case kGpcDifference:
      case kGpcIntersection:
        contributing = (ec && (ps || hs)) || (es && (pc || hc)) || (ec && es && pc == ps);
        br = pc && ps;
        bl = (pc ^ ac) && (ps ^ as);
        tr = (pc ^ hc) && (ps ^ hs);
        tl = (pc ^ hc ^ bc) && (ps ^ hs ^ bs);
        break;
      case kGpcXor:
        contributing = ec || es;
        br = pc ^ ps;
        bl = (pc ^ ac) ^ (ps ^ as);
        tr = (pc ^ hc) ^ (ps ^ hs);
        tl = (pc ^ hc ^ bc) ^ (ps ^ hs ^ bs);
        break;
      default:  // union
        contributing = (ec && (!ps || hs)) || (es && (!pc || hc)) || (ec && es && pc == ps);
        br = pc || ps;
        bl = (pc ^ ac) || (ps ^ as);
        tr = (pc ^ hc) || (ps ^ hs);
        tl = (pc ^ hc ^ bc) || (ps ^ hs ^ bs);
        break;
    }

    parity_[kClip] ^= ac;
    parity_[kSubj] ^= as;
    if (ec) horiz[kClip] = kNextHorizState[horiz[kClip]][((ec - 1) << 1) + parity_[kClip]];
    if (es) horiz[kSubj] = kNextHorizState[horiz[kSubj]][((es - 1) << 1) + parity_[kSubj]];

    if (!contributing) continue;
    const double xb = edge->xb;
    switch (tr + (tl << 1) + (br << 2) + (bl << 3)) {
      case kExtMin:
      case kIntMin:
        AddLocalMin(edge, xb, yb);
        px = xb;
        cf = edge->outp[kAbove];
        break;
      case kExtRight:
        if (xb != px) {
          AddRight(cf, xb, yb);
          px = xb;
        }
        edge->outp[kAbove] = cf;
        cf = nullptr;
        break;
      case kExtLeft:
        AddLeft(edge->outp[kBelow], xb, yb);
        px = xb;
        cf = edge->outp[kBelow];
        break;
      case kExtMax:
        if (xb != px) {
          AddLeft(cf, xb, yb);
          px = xb;
        }
        MergeRight(cf, edge->outp[kBelow]);
        cf = nullptr;
        break;
      case kIntLeft:
        if (xb != px) {
          AddLeft(cf, xb, yb);
          px = xb;
        }
        edge->outp[kAbove] = cf;
        cf = nullptr;
        break;
      case kIntRight:
        AddRight(edge->outp[kBelow], xb, yb);
        px = xb;
        cf = edge->outp[kBelow];
        edge->outp[kBelow] = nullptr;
        break;
      case kIntMax:
        if (xb != px) {
          AddRight(cf, xb, yb);
          px = xb;
        }
        MergeLeft(cf, edge->outp[kBelow]);
        cf = nullptr;
        edge->outp[kBelow] = nullptr;
        break;
      case kIntMaxMin:
        if (xb != px) {
          AddRight(cf, xb, yb);
          px = xb;
        }
        MergeLeft(cf, edge->outp[kBelow]);
        edge->outp[kBelow] = nullptr;
        AddLocalMin(edge, xb, yb);
        cf = edge->outp[kAbove];
        break;
      case kExtMaxMin:
        if (xb != px) {
          AddLeft(cf, xb, yb);
          px = xb;
        }
        MergeRight(cf, edge->outp[kBelow]);
        edge->outp[kBelow] = nullptr;
        AddLocalMin(edge, xb, yb);
        cf = edge->outp[kAbove];
        break;
      case kLeftEdge:
        if (edge->bot.y == yb) AddLeft(edge->outp[kBelow], xb, yb);
        edge->outp[kAbove] = edge->outp[kBelow];
        px = xb;
        break;
      case kRightEdge:
        if (edge->bot.y == yb) AddRight(edge->outp[kBelow], xb, yb);
        edge->outp[kAbove] = edge->outp[kBelow];
        px = xb;
        break;
      default:
        break;
    }
  }
}

// Exchanges the bundle ending in e0 (head with its tails) and e1 in the AET.
void Clipper::SwapInAet(EdgeNode* e0, EdgeNode* e1) {
  EdgeNode* prev = e0->prev;
  EdgeNode* next = e1->next;
  if (!e0->next) return;  // e1 must follow e0; anything else is left alone
  if (next) next->prev = e0;
  if (e0->bstate[kAbove] == kBundleHead) {
    while (prev && prev->bstate[kAbove] == kBundleTail) prev = prev->prev;
  }
  if (!prev) {
    aet_->prev = e1;
    e1->next = aet_;
    aet_ = e0->next;
  } else {
    prev->next->prev = e1;
    e1->next = prev->next;
    prev->next = e0->next;
  }
  e0->next->prev = prev;
  e1->next->prev = e1;
  e0->next = next;
}

void Clipper::ScanbeamInterior(double yb, double dy) {
  BuildIntersectionTable(dy);
  for (ItNode* in = it_; in; in = in->next) {
    EdgeNode* e0 = in->ie[0];
    EdgeNode* e1 = in->ie[1];
    if ((e0->bundle[kAbove][kClip] || e0->bundle[kAbove][kSubj]) &&
        (e1->bundle[kAbove][kClip] || e1->bundle[kAbove][kSubj])) {
      PolygonNode* p = e0->outp[kAbove];
      PolygonNode* q = e1->outp[kAbove];
      const double ix = in->point.x;
      const double iy = in->point.y + yb;
      int inside[2];
      for (int t = 0; t < 2; ++t) {
        inside[t] = (e0->bundle[kAbove][t] && !e0->bside[t]) ||
                    (e1->bundle[kAbove][t] && e1->bside[t]) ||
                    (!e0->bundle[kAbove][t] && !e1->bundle[kAbove][t] && e0->bside[t] &&
                     e1->bside[t]);
      }
      const int ic = inside[kClip], is = inside[kSubj];
      const int a0c = e0->bundle[kAbove][kClip], a0s = e0->bundle[kAbove][kSubj];
      const int a1c = e1->bundle[kAbove][kClip], a1s = e1->bundle[kAbove][kSubj];
      int tr, tl, br, bl;
      switch (op_) {
        case kGpcDifference:
        case kGpcIntersection:
          tr = ic && is;
          tl = (ic ^ a1c) && (is ^ a1s);
          br = (ic ^ a0c) && (is ^ a0s);
          bl = (ic ^ a1c ^ a0c) && (is ^ a1s ^ a0s);
          break;
        case kGpcXor:
          tr = ic ^ is;
          tl = (ic ^ a1c) ^ (is ^ a1s);
          br = (ic ^ a0c) ^ (is ^ a0s);
          bl = (ic ^ a1c ^ a0c) ^ (is ^ a1s ^ a0s);
          break;
        default:
          tr = ic || is;
          tl = (ic ^ a1c) || (is ^ a1s);
          br = (ic ^ a0c) || (is ^ a0s);
          bl = (ic ^ a1c ^ a0c) || (is ^ a1s ^ a0s);
          break;
      }
      switch (tr + (tl << 1) + (br << 2) + (bl << 3)) {
        case kExtMin:
        case kIntMin:
          AddLocalMin(e0, ix, iy);
          e1->outp[kAbove] = e0->outp[kAbove];
          break;
        case kExtRight:
          if (p) {
            AddRight(p, ix, iy);
            e1->outp[kAbove] = p;
            e0->outp[kAbove] = nullptr;
          }
          break;
        case kExtLeft:
          if (q) {
            AddLeft(q, ix, iy);
            e0->outp[kAbove] = q;
            e1->outp[kAbove] = nullptr;
          }
          break;
        case kExtMax:
          if (p && q) {
            AddLeft(p, ix, iy);
            MergeRight(p, q);
            e0->outp[kAbove] = nullptr;
            e1->outp[kAbove] = nullptr;
          }
          break;
        case kIntLeft:
          if (p) {
            AddLeft(p, ix, iy);
            e1->outp[kAbove] = p;
            e0->outp[kAbove] = nullptr;
          }
          break;
        case kIntRight:
          if (q) {
            AddRight(q, ix, iy);
            e0->outp[kAbove] = q;
            e1->outp[kAbove] = nullptr;
          }
          break;
        case kIntMax:
          if (p && q) {
            AddRight(p, ix, iy);
            MergeLeft(p, q);
            e0->outp[kAbove] = nullptr;
            e1->outp[kAbove] = nullptr;
          }
          break;
        case kIntMaxMin:
          if (p && q) {
            AddRight(p, ix, iy);
            MergeLeft(p, q);
            AddLocalMin(e0, ix, iy);
            e1->outp[kAbove] = e0->outp[kAbove];
          }
          break;
        case kExtMaxMin:
          if (p && q) {
            AddLeft(p, ix, iy);
            MergeRight(p, q);
            AddLocalMin(e0, ix, iy);
            e1->outp[kAbove] = e0->outp[kAbove];
          }
          break;
        default:
          break;
      }
    }

    // The crossing swaps the bundle sides and the bundles' places.
    if (e0->bundle[kAbove][kClip]) e1->bside[kClip] = !e1->bside[kClip];
    if (e1->bundle[kAbove][kClip]) e0->bside[kClip] = !e0->bside[kClip];
    if (e0->bundle[kAbove][kSubj]) e1->bside[kSubj] = !e1->bside[kSubj];
    if (e1->bundle[kAbove][kSubj]) e0->bside[kSubj] = !e0->bside[kSubj];
    SwapInAet(e0, e1);
  }
}

void Clipper::Output(GpcPolygon& result) {
  int32_t count = 0;
  for (PolygonNode* poly = outPoly_; poly; poly = poly->next) {
    if (!poly->active) continue;
    int32_t nv = 0;
    for (VertexNode* v = poly->proxy->v[kLeft]; v; v = v->next) ++nv;
    poly->active = nv > 2 ? nv : 0;
    if (nv > 2) ++count;
  }
  result.count = 0;
  result.contours = nullptr;
  if (count == 0) return;
  GpcContour* contours = NewArray<GpcContour>(count);
  int32_t c = 0;
  for (PolygonNode* poly = outPoly_; poly; poly = poly->next) {
    if (!poly->active) continue;
    GpcContour& out = contours[c++];
    out.count = poly->active;
    out.vertices = NewArray<GpcVertex>(out.count);
    int32_t i = out.count - 1;
    for (VertexNode* v = poly->proxy->v[kLeft]; v && i >= 0; v = v->next, --i)
      out.vertices[i] = {v->x, v->y};
  }
  result.count = count;
  result.contours = contours;
}

void Clipper::Run(const GpcPolygon& subject, const GpcPolygon& clip, GpcPolygon& result) {
  const GpcPolygon emptyPolygon{0, nullptr};
  const GpcPolygon& subj = subject.count > 0 && subject.contours ? subject : emptyPolygon;
  const GpcPolygon& clp = clip.count > 0 && clip.contours ? clip : emptyPolygon;
  const bool intersect = op_ == kGpcIntersection;
  const bool narrowing = intersect || op_ == kGpcDifference;
  if ((subj.count == 0 && clp.count == 0) || (subj.count == 0 && narrowing) ||
      (clp.count == 0 && intersect)) {
    result = emptyPolygon;
    return;
  }
  // Contours whose boxes cannot meet contribute nothing to a narrowing
  // operation; the inputs themselves stay untouched.
  const bool both = subj.count > 0 && clp.count > 0;
  const bool* subjOn = ContributingContours(subj, clp, narrowing && both && intersect);
  const bool* clipOn = ContributingContours(clp, subj, narrowing && both);
  // A contour has at most one bound per kept vertex.
  const int64_t vertices = VertexCount(subj, subjOn) + VertexCount(clp, clipOn);
  Owe(kVertexUnits * static_cast<uint64_t>(vertices));
  PayOwed();
  sbt_ = NewArray<double>(vertices);
  bounds_ = NewArray<EdgeNode*>(vertices);
  if (subj.count > 0) BuildLmt(subj, subjOn, kSubj);
  if (clp.count > 0) BuildLmt(clp, clipOn, kClip);
  if (boundCount_ == 0) {
    result = emptyPolygon;
    return;
  }
  SortLocalMinima();
  SortScanbeams();
  const double* sbt = sbt_;

  if (op_ == kGpcDifference) parity_[kClip] = kRight;
  LmtNode* localMin = lmt_;
  int64_t scanbeam = 0;
  while (scanbeam < sbEntries_) {
    const double yb = sbt[scanbeam++];
    const bool hasTop = scanbeam < sbEntries_;
    const double yt = hasTop ? sbt[scanbeam] : yb;
    if (localMin && localMin->y == yb) {
      EdgeNode* after = nullptr;
      const EdgeNode* last = nullptr;
      for (EdgeNode* edge = localMin->firstBound; edge; edge = edge->nextBound) {
        // Resuming is exact only while the bounds' dx are ordered numbers.
        if (!last || std::isnan(last->dx) || std::isnan(edge->dx)) after = nullptr;
        after = AddEdgeToAet(edge, after);
        last = edge;
      }
      localMin = localMin->next;
    }
    if (!aet_) continue;
    ScanbeamBoundary(yb);

    // Edges ending here leave the table; the others get their top x.
    for (EdgeNode* edge = aet_; edge; edge = edge->next) {
      ++edgesPassed_;
      if (edge->top.y == yb) {
        EdgeNode* prev = edge->prev;
        EdgeNode* next = edge->next;
        if (prev)
          prev->next = next;
        else
          aet_ = next;
        if (next) next->prev = prev;
        if (edge->bstate[kBelow] == kBundleHead && prev && prev->bstate[kBelow] == kBundleTail) {
          prev->outp[kBelow] = edge->outp[kBelow];
          prev->bstate[kBelow] = kUnbundled;
          if (prev->prev && prev->prev->bstate[kBelow] == kBundleTail)
            prev->bstate[kBelow] = kBundleHead;
        }
      } else if (edge->top.y == yt) {
        edge->xt = edge->top.x;
      } else {
        edge->xt = edge->bot.x + edge->dx * (yt - edge->bot.y);
      }
    }
    // Every pass of the scanbeam walks the table: paid before the next.
    Owe(edgesPassed_ / kEdgesPerUnit);
    edgesPassed_ %= kEdgesPerUnit;
    if (!hasTop) continue;

    ScanbeamInterior(yb, yt - yb);

    // Prepare the next scanbeam.
    EdgeNode* next = nullptr;
    for (EdgeNode* edge = aet_; edge; edge = next) {
      next = edge->next;
      EdgeNode* succ = edge->succ;
      if (edge->top.y == yt && succ) {
        succ->outp[kBelow] = edge->outp[kAbove];
        succ->bstate[kBelow] = edge->bstate[kAbove];
        succ->bundle[kBelow][kClip] = edge->bundle[kAbove][kClip];
        succ->bundle[kBelow][kSubj] = edge->bundle[kAbove][kSubj];
        EdgeNode* prev = edge->prev;
        if (prev)
          prev->next = succ;
        else
          aet_ = succ;
        if (next) next->prev = succ;
        succ->prev = prev;
        succ->next = next;
      } else {
        edge->outp[kBelow] = edge->outp[kAbove];
        edge->bstate[kBelow] = edge->bstate[kAbove];
        edge->bundle[kBelow][kClip] = edge->bundle[kAbove][kClip];
        edge->bundle[kBelow][kSubj] = edge->bundle[kAbove][kSubj];
        edge->xb = edge->xt;
      }
      edge->outp[kAbove] = nullptr;
    }
  }
  PayOwed();
  Output(result);
}

}  // namespace

void GpcBudget::Spend(uint64_t units) {
  spent_ += units;
  if (spent_ > limit_) throw CDrvException(refusal_);
}

GpcBudgetScope::GpcBudgetScope(GpcBudget& budget) noexcept : previous_(activeBudget) { activeBudget = &budget; }

GpcBudgetScope::~GpcBudgetScope() { activeBudget = previous_; }

GpcBudget* GpcActiveBudget() noexcept { return activeBudget; }

void GpcAddContours(CArena& arena, GpcPolygon& polygon, const GpcContour* list, int32_t n) {
  if (n <= 0 || !list) return;
  const int32_t old = polygon.count > 0 && polygon.contours ? polygon.count : 0;
  if (n > INT32_MAX - old) throw CDrvException(kOutOfMemory);
  auto* contours = static_cast<GpcContour*>(
      arena.Alloc(sizeof(GpcContour) * (static_cast<size_t>(old) + static_cast<size_t>(n))));
  if (old > 0) std::memcpy(contours, polygon.contours, sizeof(GpcContour) * static_cast<size_t>(old));
  for (int32_t i = 0; i < n; ++i) {
    const GpcContour& c = list[i];
    const int32_t count = c.count > 0 && c.vertices ? c.count : 0;
    GpcVertex* vertices = nullptr;
    if (count > 0) {
      vertices = static_cast<GpcVertex*>(arena.Alloc(sizeof(GpcVertex) * static_cast<size_t>(count)));
      std::memcpy(vertices, c.vertices, sizeof(GpcVertex) * static_cast<size_t>(count));
    }
    contours[old + i] = {count, vertices};
  }
  polygon.contours = contours;
  polygon.count = old + n;
}

void GpcAddContour(CArena& arena, GpcPolygon& polygon, const GpcContour& contour) {
  GpcAddContours(arena, polygon, &contour, 1);
}

void GpcClipPolygons(CArena& arena, int32_t operation, const GpcPolygon& subject,
                     const GpcPolygon& clip, GpcPolygon& result) {
  GpcPolygon out{0, nullptr};
  Clipper(arena, operation).Run(subject, clip, out);
  result = out;
}

}  // namespace ZADADU
